/*
 * Stores the plugin's settings as managed UpdaterState on the application handle when the plugin
 * initializes.
 */
#include "shell/plugins/updater_plugin.h"

#include "shell/app_handle.h"

namespace shell {

base::Status UpdaterPlugin::initialize(AppHandle& app, const nlohmann::json& settings) {
  app.manage(std::make_shared<UpdaterState>(UpdaterState{settings}));
  return {};
}

}  // namespace shell
