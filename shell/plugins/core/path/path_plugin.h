#pragma once
// Named folders of this desktop and path text operations for pages; its state is the shell's path resolver.
#include "shell/app/plugin.h"

namespace shell {

class PathPlugin : public Plugin {
 public:
  std::string name() const override { return "path"; }
  // Makes the path resolver the application's state.
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
