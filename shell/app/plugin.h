#pragma once
// A plugin of the shell: a name, start scripts for pages, initialisation with its settings, and page commands.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/bridge/invoke.h"

namespace shell {

class AppHandle;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Scripts every web view runs at the start of each main-frame document, in this order.
  virtual std::vector<std::string> start_scripts() const { return {}; }
  // Creates the plugin's state. `settings` is the plugin's entry of the plugin settings, null when it has none.
  virtual base::Status initialize(AppHandle& app, const nlohmann::json& settings) {
    (void)app;
    (void)settings;
    return {};
  }
  // A page command "plugin:<name>|<command>" that passed the access check; false when the plugin has no such
  // command.
  virtual bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
    (void)app;
    (void)command;
    (void)invoke;
    return false;
  }
  // The shell's clean-up before the process ends.
  virtual void cleanup() {}
};

}  // namespace shell
