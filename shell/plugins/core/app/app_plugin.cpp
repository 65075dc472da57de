#include "shell/plugins/core/app/app_plugin.h"

#include <array>

#include "shell/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/config/app_configuration.h"
#include "shell/config/package_details.h"
#include "shell/plugins/core/event/event_plugin.h"
#include "shell/plugins/updater/package_kind.h"
#include "shell/shell_version.h"

namespace shell {
namespace {

using commands::CommandArgs;

void version(AppHandle& app, const CommandArgs&, Invoke& invoke) {
  invoke.responder.resolve(app.package_info().version.to_string());
}

void app_name(AppHandle& app, const CommandArgs&, Invoke& invoke) { invoke.responder.resolve(app.package_info().name); }

void identifier(AppHandle& app, const CommandArgs&, Invoke& invoke) {
  invoke.responder.resolve(app.config().identifier);
}

// The installer kind this copy was packaged with; null for a copy that no installer marked.
void bundle_type(AppHandle&, const CommandArgs&, Invoke& invoke) {
  const std::string kind = updater::package_kind();
  invoke.responder.resolve(kind == "unknown" ? nlohmann::json(nullptr) : nlohmann::json(kind));
}

void shell_version(AppHandle&, const CommandArgs&, Invoke& invoke) { invoke.responder.resolve(kShellVersion); }

void supports_multiple_windows(AppHandle&, const CommandArgs&, Invoke& invoke) { invoke.responder.resolve(true); }

void register_listener(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  auto event = event_name(args);
  if (!event) return invoke.responder.reject(event.error().message);
  listen_in_page(invoke, *event, EventTarget::app(), args.integer("handler"));
}

void remove_listener(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  unlisten_in_page(invoke, args.string("event"), args.integer("id"));
}

constexpr std::array<commands::PluginCommand, 8> kCommands{{
    {"version", version},
    {"name", app_name},
    {"identifier", identifier},
    {"bundle_type", bundle_type},
    {"vandrelith_version", shell_version},
    {"supports_multiple_windows", supports_multiple_windows},
    {"register_listener", register_listener},
    {"remove_listener", remove_listener},
}};

}  // namespace

bool AppPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
