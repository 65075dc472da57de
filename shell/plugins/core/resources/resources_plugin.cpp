/*
 * Sets up the shared resource table when the plugin starts, and lets a page close one of its
 * resources through the "close" command. Commands go through the plugin command dispatcher, which
 * looks them up by name in kCommands.
 */
#include "shell/plugins/core/resources/resources_plugin.h"

#include "shell/plugins/core/resources/core_command.h"

namespace shell {
namespace {

// Closes the resource whose number is the "rid" argument, in the table for the calling web view.
// It answers null on success and the table's error otherwise.
base::Result<nlohmann::json> close(const CoreCall& call) {
  if (auto status = call.table.close(call.webview(), call.args.integer("rid")); !status) return status.error();
  return nlohmann::json(nullptr);
}

constexpr CoreCommand kCommands[] = {{"close", close}};

}  // namespace

base::Status ResourcesPlugin::initialize(AppHandle& app, const nlohmann::json&) {
  // Registers one table for the whole app; the plugin's settings are not read.
  app.manage(std::make_shared<ResourceTable>());
  return {};
}

bool ResourcesPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
