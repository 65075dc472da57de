#pragma once
// The core plugin "tray": tray icons a page makes, and the program's own, which a page finds by its id.
#include "shell/app/plugin.h"

namespace shell {

class TrayPlugin : public Plugin {
 public:
  std::string name() const override { return "tray"; }
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
