/*
 * Tracks each notification in entries_, keyed by its page id, from show until it is removed. show
 * records the entry and spawns display, which asks the platform to show it and stores the server's
 * id. cancel marks pending entries, which display then drops or closes. Server reports are posted
 * to the UI thread and become page events. The mutex is never held across a platform call, so each
 * step after a call looks the entry up again, because it may have been erased meanwhile.
 */
#include "shell/plugins/notification/notification_state.h"

#include <limits>

#include "shell/app/app_handle.h"
#include "shell/detail/app_state.h"
#include "shell/app/event_bus.h"

namespace shell {

void NotificationState::listen_to_server(const AppHandle& app) {
  // Weak: the platform that keeps the listener belongs to the application.
  std::weak_ptr<NotificationState> self = weak_from_this();
  std::weak_ptr<detail::AppState> application = app.raw();
  app.platform().set_notification_listener([self, application](const backend::NotificationEvent& event) {
    auto state = application.lock();
    if (!state) return;
    AppHandle handle(state);
    // Pages are reached from the UI thread.
    (void)handle.post([self, handle, event] {
      if (auto notifications = self.lock()) notifications->server_reported(handle, event);
    });
  });
}

base::Status NotificationState::show(const AppHandle& app, Notification notification) {
  std::int32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (notification.id) {
      id = *notification.id;
      if (entries_.count(id)) return base::make_error("a notification with the id " + std::to_string(id) + " is shown");
    } else {
      // Skips ids in use and wraps from INT32_MAX to 1, so 0 and negative ids only come from
      // pages. For example, with 1 and 2 in use and next_id_ at 1, this picks 3 and leaves
      // next_id_ at 4.
      while (entries_.count(next_id_))
        next_id_ = next_id_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_id_ + 1;
      id = next_id_;
      next_id_ = next_id_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_id_ + 1;
    }
    // The entry exists before display runs, which is what makes the notification pending and
    // cancellable.
    entries_[id].record = NotificationRecord{id, notification.title, notification.body};
  }
  backend::NotificationSpec spec{app_id_, std::move(notification.title), std::move(notification.body), app_name_,
                                 std::move(notification.actions)};
  auto self = shared_from_this();
  AppHandle handle = app;
  // The spawned task holds a shared_ptr, so the state lives until display finishes.
  app.spawn([self, handle, id, spec = std::move(spec)] { self->display(handle, id, spec); });
  return {};
}

void NotificationState::display(const AppHandle& app, std::int32_t id, backend::NotificationSpec spec) {
  {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(id);
    if (entry == entries_.end()) return;
    // Cancelled before the server was asked, so the entry is dropped without any platform call.
    if (entry->second.cancelled) {
      entries_.erase(entry);
      return;
    }
  }
  auto shown = app.platform().show_notification(spec);
  std::optional<backend::NotificationId> cancelled_meanwhile;
  {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(id);
    if (entry == entries_.end()) return;
    if (!shown || !shown->has_value()) {
      // Not shown, or shown without an id to follow it by: nothing the page could still change.
      entries_.erase(entry);
      return;
    }
    if (entry->second.cancelled) {
      // Cancelled while the server was showing it: the entry goes, and the notification is closed
      // outside the lock.
      cancelled_meanwhile = **shown;
      entries_.erase(entry);
    } else {
      entry->second.shown = true;
      entry->second.server_id = **shown;
    }
  }
  if (cancelled_meanwhile) (void)app.platform().close_notification(*cancelled_meanwhile);
}

void NotificationState::server_reported(const AppHandle& app, const backend::NotificationEvent& event) {
  std::optional<std::int32_t> id;
  {
    std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      // Matches by the server's id. An action keeps the entry, while a close erases it before the
      // event goes out.
      if (entry->second.server_id != event.id) continue;
      id = entry->first;
      if (event.kind == backend::NotificationEvent::Kind::kClosed) entries_.erase(entry);
      break;
    }
  }
  // Other programs' notifications are reported too.
  if (!id) return;
  if (event.kind == backend::NotificationEvent::Kind::kActionInvoked) {
    emit_to_pages(app, notification_bus_event(kNotificationActionEvent), {{"id", *id}, {"actionId", event.action}});
  } else {
    emit_to_pages(app, notification_bus_event(kNotificationClosedEvent), {{"id", *id}});
  }
}

std::vector<NotificationRecord> NotificationState::records(bool shown) const {
  std::lock_guard lock(mutex_);
  std::vector<NotificationRecord> found;
  for (const auto& [id, entry] : entries_) {
    // Cancelled entries are hidden from both lists even before display has dropped them.
    if (entry.shown == shown && !entry.cancelled) found.push_back(entry.record);
  }
  return found;
}

std::vector<NotificationRecord> NotificationState::pending() const { return records(false); }

std::vector<NotificationRecord> NotificationState::active() const { return records(true); }

std::vector<std::int32_t> NotificationState::cancel(const std::vector<std::int32_t>& ids) {
  std::lock_guard lock(mutex_);
  std::vector<std::int32_t> cancelled;
  for (const std::int32_t id : ids) {
    auto entry = entries_.find(id);
    // Only pending entries can be cancelled; shown ones are left to remove_active.
    if (entry == entries_.end() || entry->second.shown || entry->second.cancelled) continue;
    entry->second.cancelled = true;
    cancelled.push_back(id);
  }
  return cancelled;
}

std::vector<std::int32_t> NotificationState::remove_active(const AppHandle& app, const std::vector<std::int32_t>& ids) {
  std::vector<std::int32_t> removed;
  for (const std::int32_t id : ids) {
    std::optional<backend::NotificationId> server_id;
    {
      std::lock_guard lock(mutex_);
      auto entry = entries_.find(id);
      if (entry != entries_.end() && entry->second.shown) server_id = entry->second.server_id;
    }
    // An id counts as removed only when the server accepted the close.
    if (!server_id || !app.platform().close_notification(*server_id)) continue;
    {
      std::lock_guard lock(mutex_);
      auto entry = entries_.find(id);
      // Erased only if the entry still carries the same server id, because a report or a new show
      // under that id may have changed it while the lock was released.
      if (entry != entries_.end() && entry->second.server_id == server_id) entries_.erase(entry);
    }
    removed.push_back(id);
  }
  return removed;
}

}  // namespace shell
