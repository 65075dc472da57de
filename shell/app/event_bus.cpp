/*
 * Keeps native and page event listeners in one registry guarded by a mutex, and delivers events to
 * them. Native listeners are called synchronously once the lock is released. Page listeners are
 * reached by evaluating a delivery script in the web view of their label, which is found through
 * the application handle.
 */
#include "shell/app/event_bus.h"

#include <algorithm>
#include <memory>

#include "shell/app/app_handle.h"
#include "shell/detail/app_state.h"

namespace shell {

// Only ASCII letters, digits and the four marks pass: "window:close" and "a/b_c-1" are valid,
// while "", "a b" and any non-ASCII byte are not.
bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

ListenerId EventBus::listen(std::string name, EventListener listener) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_id_++;
  // The listener is held by a shared pointer, so emit can copy it and call it outside the lock. A
  // listener removed during an emit stays alive until emit's call to it is over.
  entries_.push_back(Entry{id, std::move(name), std::make_shared<EventListener>(std::move(listener))});
  return id;
}

void EventBus::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  // An id that is unknown or already removed changes nothing.
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
}

void EventBus::emit(const AppEvent& event) {
  std::vector<std::shared_ptr<EventListener>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.name == event.name) targets.push_back(entry.listener);
    }
  }
  // The listeners are called without the lock held, so a listener can listen, unlisten or emit
  // without blocking on the mutex. A listener added during these calls misses this event.
  for (const auto& listener : targets) (*listener)(event);
}

ListenerId EventBus::listen_page(std::string event, std::string webview_label, EventTarget hears,
                                 std::int64_t handler) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_id_++;
  page_entries_.push_back(PageListener{id, std::move(event), std::move(webview_label), std::move(hears), handler});
  return id;
}

bool EventBus::unlisten_page(std::string_view webview_label, std::string_view event, ListenerId id) {
  std::lock_guard lock(mutex_);
  // All three fields must match, so a web view cannot remove another web view's listener even when
  // it has the id.
  return std::erase_if(page_entries_, [&](const PageListener& entry) {
           return entry.id == id && entry.event == event && entry.webview_label == webview_label;
         }) > 0;
}

void EventBus::remove_webview(std::string_view webview_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(page_entries_, [&](const PageListener& entry) { return entry.webview_label == webview_label; });
}

std::vector<PageListener> EventBus::page_listeners(std::string_view name, const EventTarget& target) const {
  std::vector<PageListener> reached;
  std::lock_guard lock(mutex_);
  for (const PageListener& entry : page_entries_) {
    if (entry.event != name) continue;
    // For example, an event sent to labelled("main") reaches listeners that hear "main" or any
    // target, but not those that hear "side" or the app. An event sent to any target reaches every
    // listener of that name.
    if (target.kind == EventTarget::Kind::kAny || entry.hears.kind == EventTarget::Kind::kAny ||
        entry.hears == target) {
      reached.push_back(entry);
    }
  }
  // The listeners are returned as copies, so the caller can evaluate scripts without holding the
  // lock.
  return reached;
}

std::string event_delivery_script(const PageListener& listener, const nlohmann::json& payload) {
  const nlohmann::json event{{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
  // ASCII only: U+2028 and U+2029 end a line in older script parsers; text that is not UTF-8 is replaced.
  return "__VANDRELITH_DELIVER_EVENT__(" + std::to_string(listener.handler) + "," +
         event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
}

void emit_to_pages(const AppHandle& app, std::string_view event, const nlohmann::json& payload) {
  emit_to_pages(app, EventTarget::any(), event, payload);
}

void emit_to_pages(const AppHandle& app, const EventTarget& target, std::string_view event,
                   const nlohmann::json& payload) {
  for (const PageListener& listener : app.raw()->events.page_listeners(event, target)) {
    // A web view closing at the same moment misses the event, as its listeners would a moment later.
    if (auto window = app.get_window(listener.webview_label))
      (void)window->eval(event_delivery_script(listener, payload));
  }
}

void emit_event(const AppHandle& app, const EventTarget& target, std::string_view event,
                const nlohmann::json& payload) {
  // Native listeners get the payload as text that keeps non-ASCII characters as UTF-8, unlike the
  // page script; malformed UTF-8 is replaced instead of throwing.
  app.raw()->events.emit(
      AppEvent{std::string(event), payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
  emit_to_pages(app, target, event, payload);
}

}  // namespace shell
