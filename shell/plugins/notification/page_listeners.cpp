/*
 * Keeps the page listeners of the two notification events and delivers events to them by
 * evaluating script in their web views.
 */
#include "shell/plugins/notification/page_listeners.h"

#include <algorithm>

#include "shell/app_handle.h"

namespace shell {

bool PageListeners::known_event(std::string_view event) {
  return event == kNotificationActionEvent || event == kNotificationClosedEvent;
}

std::uint64_t PageListeners::add(std::string webview_label, std::string event, std::int64_t handler) {
  std::lock_guard lock(mutex_);
  // Listener ids count up from 1 and are not reused.
  const std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(webview_label), std::move(event), handler});
  return id;
}

void PageListeners::deliver(const AppHandle& app, std::string_view event, const nlohmann::json& payload) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    // Listeners of web views that no longer exist are pruned on each delivery, and the targets are
    // copied so eval runs without the lock.
    std::erase_if(listeners_, [&](const Listener& listener) { return !app.get_window(listener.webview_label); });
    std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(targets),
                 [&](const Listener& listener) { return listener.event == event; });
  }
  for (const Listener& listener : targets) {
    const nlohmann::json delivered{{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    // The window is looked up again, because it may have gone after the lock was released.
    if (auto window = app.get_window(listener.webview_label)) {
      // The page API's delivery function; dump() escapes what could end the script.
      (void)window->eval("__VANDRELITH_DELIVER_EVENT__(" + std::to_string(listener.handler) + ", " +
                         delivered.dump(-1, ' ', true) + ");");
    }
  }
}

}  // namespace shell
