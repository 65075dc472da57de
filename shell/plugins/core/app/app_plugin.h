#pragma once
// What a page may ask of the application: its version, names and bundle type, the shell's own version, and
// listeners of application events.
#include "shell/app/plugin.h"

namespace shell {

class AppPlugin : public Plugin {
 public:
  std::string name() const override { return "app"; }
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
