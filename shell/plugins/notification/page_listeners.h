#pragma once
// The pages' listeners of notification events: each a handler of one web view for one event name, reached through the
// page API's event delivery.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

class AppHandle;

// The user picked one of a notification's actions: {"id": the notification's id, "actionId": the action's id}.
inline constexpr std::string_view kNotificationActionEvent = "actionPerformed";
// The notification is gone (closed by the user, expired, or taken away): {"id": the notification's id}.
inline constexpr std::string_view kNotificationClosedEvent = "closed";

class PageListeners {
 public:
  // Whether pages may listen to `event`.
  static bool known_event(std::string_view event);
  // The listener's id.
  std::uint64_t add(std::string webview_label, std::string event, std::int64_t handler);
  // On the UI thread: calls every listener of `event` in its page; a listener whose web view has gone is dropped.
  void deliver(const AppHandle& app, std::string_view event, const nlohmann::json& payload);

 private:
  struct Listener {
    std::uint64_t id;
    std::string webview_label;
    std::string event;
    std::int64_t handler;
  };
  std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
