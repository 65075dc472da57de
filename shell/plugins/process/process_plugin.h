#pragma once
// Ending and restarting the program, for pages that are granted it.
#include "shell/app/plugin.h"

namespace shell {

class ProcessPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
