#pragma once
// Desktop notifications, and the page shim that stands in for the page's own Notification object.
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app/plugin.h"
#include "shell/plugins/notification/notification_state.h"

namespace shell {

class NotificationPlugin : public Plugin {
 public:
  NotificationPlugin();
  std::string name() const override { return "notification"; }
  std::vector<std::string> start_scripts() const override { return {start_script_}; }
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;

  const std::string& start_script() const { return start_script_; }
  // Puts `value` wherever the start script has `placeholder`.
  void fill_start_script(std::string_view placeholder, std::string_view value);

 private:
  std::string start_script_;
};

// The stored page shim; its platform placeholder is filled in when the plugin is registered.
extern const char* const kNotificationStartScript;
inline constexpr std::string_view kWindowsTemplatePlaceholder = "__TEMPLATE_windows__";

}  // namespace shell
