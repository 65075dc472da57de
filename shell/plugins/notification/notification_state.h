#pragma once
// The notifications the application shows, from the hand-over until the desktop's server takes them away: each by
// the id the page gave it (or one of the state's own), with the id the server answered once it has shown it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend/platform.h"

namespace shell {

class AppHandle;

// The events of notifications that pages hear, delivered through the event bus to the page listeners of their name.
// The user picked one of a notification's actions: {"id": the notification's id, "actionId": the action's id}.
inline constexpr std::string_view kNotificationActionEvent = "actionPerformed";
// The notification is gone (closed by the user, expired, or taken away): {"id": the notification's id}.
inline constexpr std::string_view kNotificationClosedEvent = "closed";
// The name an event of notifications has on the event bus: "|" is in no name a page can emit or listen to, so only
// the notification server's reports reach these listeners, never a page's own `emit` of the same word.
inline std::string notification_bus_event(std::string_view event) { return "notification|" + std::string(event); }

struct Notification {
  std::string title;
  std::string body;
  std::optional<std::int32_t> id;                    // the page's id; one of the state's own when absent
  std::vector<backend::NotificationAction> actions;  // buttons, where the desktop's server shows them
};

// One notification as the page sees it.
struct NotificationRecord {
  std::int32_t id = 0;
  std::string title;
  std::string body;
};

class NotificationState : public std::enable_shared_from_this<NotificationState> {
 public:
  static constexpr const char* kStateName = "the notification state (shell::NotificationState)";
  NotificationState(std::string app_id, std::string app_name)
      : app_id_(std::move(app_id)), app_name_(std::move(app_name)) {}

  // Hears what the desktop's server reports of the notifications shown; call once, when the plugin starts.
  void listen_to_server(const AppHandle& app);

  // Hands the notification over for display on the async run time and returns at once; failures of the display are
  // not reported. Fails only for an id that a notification not yet gone has.
  base::Status show(const AppHandle& app, Notification notification);

  // Handed over, and not yet shown by the server; shown and not yet gone.
  std::vector<NotificationRecord> pending() const;
  std::vector<NotificationRecord> active() const;
  // Keeps pending notifications from being shown (or takes them away at once where the server showed them
  // meanwhile); gives the ids it found pending.
  std::vector<std::int32_t> cancel(const std::vector<std::int32_t>& ids);
  // Any thread, waits for the server: asks it to take the shown notifications away; gives the ids it took.
  std::vector<std::int32_t> remove_active(const AppHandle& app, const std::vector<std::int32_t>& ids);

 private:
  struct Entry {
    NotificationRecord record;
    bool shown = false;
    bool cancelled = false;
    std::optional<backend::NotificationId> server_id;
  };
  void display(const AppHandle& app, std::int32_t id, backend::NotificationSpec spec);
  void server_reported(const AppHandle& app, const backend::NotificationEvent& event);
  std::vector<NotificationRecord> records(bool shown) const;

  std::string app_id_;
  std::string app_name_;
  mutable std::mutex mutex_;
  std::map<std::int32_t, Entry> entries_;
  std::int32_t next_id_ = 1;
};

}  // namespace shell
