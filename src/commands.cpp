#include "src/commands.h"

#include <string_view>

#include "shell/plugins/notification/notification_plugin.h"

namespace vandrelith {
namespace {

constexpr std::string_view kDesktopNotify = "desktop_notify";
constexpr std::string_view kIncomingCall = "incoming_call";
constexpr std::string_view kSetBadge = "set_badge";

void notify(const shell::AppHandle& app, std::string title, std::string body) {
  // Shown from the async run time; how it went is not the page's concern.
  (void)app.state<shell::NotificationState>().show(app, shell::Notification{std::move(title), std::move(body)});
}

// Each command takes its arguments in a fixed order, and the first that fails ends the call before anything is done.
void desktop_notify(shell::Invoke& invoke) {
  const shell::AppHandle& app = invoke.app.value();
  auto title = shell::string_arg(invoke, kDesktopNotify, "title");
  if (!title) return invoke.responder.reject(title.error().message);
  auto body = shell::string_arg(invoke, kDesktopNotify, "body");
  if (!body) return invoke.responder.reject(body.error().message);
  notify(app, std::move(*title), std::move(*body));
  invoke.responder.resolve(nullptr);
}

void incoming_call(shell::Invoke& invoke) {
  auto window = shell::webview_window(invoke);
  if (!window) return invoke.responder.reject(window.error().message);
  const shell::AppHandle& app = invoke.app.value();
  auto caller = shell::string_arg(invoke, kIncomingCall, "caller");
  if (!caller) return invoke.responder.reject(caller.error().message);
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
  notify(app, "Incoming call", "Call from " + *caller);
  invoke.responder.resolve(nullptr);
}

void set_badge(shell::Invoke& invoke) {
  auto window = shell::webview_window(invoke);
  if (!window) return invoke.responder.reject(window.error().message);
  auto count = shell::int64_arg(invoke, kSetBadge, "count");
  if (!count) return invoke.responder.reject(count.error().message);
  // No count asks for the badge to go.
  (void)window->set_badge_count(*count > 0 ? std::optional<std::int64_t>(*count) : std::nullopt);
  invoke.responder.resolve(nullptr);
}

}  // namespace

bool invoke_handler(shell::Invoke& invoke) {
  const std::string_view name = invoke.command;
  if (name == kDesktopNotify) {
    desktop_notify(invoke);
  } else if (name == kIncomingCall) {
    incoming_call(invoke);
  } else if (name == kSetBadge) {
    set_badge(invoke);
  } else {
    return false;
  }
  return true;
}

}  // namespace vandrelith
