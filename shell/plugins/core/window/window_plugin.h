#pragma once
// The core plugin "window": what a page may read of its window, of the monitors and of the mouse pointer, and the
// maximize toggle of a window's drag region, whose page script it gives every web view.
#include "shell/app/plugin.h"

namespace shell {

class WindowPlugin : public Plugin {
 public:
  std::string name() const override { return "window"; }
  std::vector<std::string> start_scripts() const override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
