#pragma once
// The core plugin "resources": holds the resource table and lets a page close what it holds.
#include "shell/app/plugin.h"

namespace shell {

class ResourcesPlugin : public Plugin {
 public:
  std::string name() const override { return "resources"; }
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
