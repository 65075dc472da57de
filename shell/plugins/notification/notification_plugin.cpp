/*
 * Sets up the notification plugin. It supplies a start script that replaces window.Notification
 * with a shim over the plugin's commands. At initialization it creates a NotificationState named
 * after the app, which listens to the server and is stored in the app's state.
 */
#include "shell/plugins/notification/notification_plugin.h"

#include "shell/app/app_handle.h"
#include "shell/backend/platform.h"
#include "shell/config/app_configuration.h"
#include "shell/config/package_details.h"
#include "shell/plugins/notification/notification_commands.h"

namespace shell {

// The shim's constructor sends notify without waiting, and permission is a read-only getter over a
// local value. requestPermission maps the prompt answers to "default". Unless the windows
// placeholder is filled with a true value, the script asks is_permission_granted at start and
// ignores a failure.
const char* const kNotificationStartScript = R"JS((function () {
  var internals = window.__VANDRELITH_INTERNALS__;
  var windowsTarget = __TEMPLATE_windows__;
  var permission = "default";
  function send(cmd, args) {
    return internals ? internals.invoke(cmd, args) : Promise.reject("the native bridge is not available");
  }
  function Notification(title, options) {
    var settings = options || {};
    settings.title = title;
    Object.freeze(settings);
    send("plugin:notification|notify", { options: settings });
  }
  Notification.requestPermission = function () {
    return send("plugin:notification|request_permission").then(function (answer) {
      permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : answer;
      return answer;
    });
  };
  Object.defineProperty(Notification, "permission", {
    enumerable: true,
    get: function () { return permission; },
    set: function () { throw new Error("Readonly property"); }
  });
  window.Notification = Notification;
  if (windowsTarget) {
    permission = permission === "granted" ? "granted" : "denied";
  } else {
    send("plugin:notification|is_permission_granted").then(function (granted) {
      permission = granted === true ? "granted" : granted === false ? "denied" : "default";
    }, function () {});
  }
})();
)JS";

NotificationPlugin::NotificationPlugin() : start_script_(kNotificationStartScript) {}

void NotificationPlugin::fill_start_script(std::string_view placeholder, std::string_view value) {
  // An empty placeholder would match at every position, so it is ignored.
  if (placeholder.empty()) return;
  for (auto at = start_script_.find(placeholder); at != std::string::npos;
       at = start_script_.find(placeholder, at + value.size())) {
    start_script_.replace(at, placeholder.size(), value);
  }
}

base::Status NotificationPlugin::initialize(AppHandle& app, const nlohmann::json&) {
  const auto& config = app.config();
  auto state =
      std::make_shared<NotificationState>(config.identifier, config.product_name.value_or(app.package_info().name));
  // listen_to_server calls weak_from_this, which needs the state to be owned by a shared_ptr
  // already, as it is here.
  state->listen_to_server(app);
  app.manage(std::move(state));
  return {};
}

bool NotificationPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return run_notification_command(app, command, invoke);
}

}  // namespace shell
