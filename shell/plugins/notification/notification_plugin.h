#pragma once
// Desktop notifications, and the page shim that stands in for the page's own Notification object.
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/plugin.h"

namespace shell {

struct Notification {
  std::string title;
  std::string body;
};

class NotificationPlugin : public Plugin {
 public:
  NotificationPlugin();
  std::string name() const override { return "notification"; }
  std::vector<std::string> start_scripts() const override { return {start_script_}; }
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;

  const std::string& start_script() const { return start_script_; }
  // Puts `value` wherever the start script has `placeholder`.
  void fill_start_script(std::string_view placeholder, std::string_view value);

 private:
  std::string start_script_;
};

// The plugin's state: shows notifications from the async run time, attributed to the application.
class NotificationState {
 public:
  static constexpr const char* kStateName = "the notification state (shell::NotificationState)";
  NotificationState(std::string app_id, std::string app_name)
      : app_id_(std::move(app_id)), app_name_(std::move(app_name)) {}
  // Hands the notification over for display and returns at once; failures of the display are not reported.
  base::Status show(const AppHandle& app, Notification notification) const;

 private:
  std::string app_id_;
  std::string app_name_;
};

// The stored page shim; its platform placeholder is filled in when the plugin is registered.
extern const char* const kNotificationStartScript;
inline constexpr std::string_view kWindowsTemplatePlaceholder = "__TEMPLATE_windows__";

}  // namespace shell
