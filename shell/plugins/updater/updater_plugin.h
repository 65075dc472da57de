#pragma once
// Looks for, downloads, verifies and installs updates; its endpoint and public key come from its settings.
#include <nlohmann/json.hpp>

#include "shell/app/plugin.h"
#include "shell/plugins/updater/environment.h"
#include "shell/plugins/updater/settings.h"

namespace shell {

// The updater's settings, read when it was initialised.
struct UpdaterState {
  static constexpr const char* kStateName = "the updater state (shell::UpdaterState)";
  updater::UpdaterSettings settings;

  // What the update steps need of the running application.
  updater::UpdaterEnvironment environment(const AppHandle& app) const;
};

class UpdaterPlugin : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  // A setting that does not read stops the start-up, naming it.
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
