/*
 * Answers page queries about the application through a table of command names and functions that
 * dispatch_plugin_command looks up under this plugin's name. Most answers read the package
 * information or the configuration; the listener commands reuse the event plugin's helpers, so an
 * app listener is a page listener with the app as its target.
 */
#include "shell/plugins/core/app/app_plugin.h"

#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/config/app_configuration.h"
#include "shell/config/package_details.h"
#include "shell/plugins/core/event/event_plugin.h"
#include "shell/plugins/updater/package_kind.h"
#include "shell/app/shell_version.h"

namespace shell {
namespace {

using commands::Answer;
using commands::CommandCall;

Answer version(const CommandCall& call) { return nlohmann::json(call.app.package_info().version.to_string()); }

Answer app_name(const CommandCall& call) { return nlohmann::json(call.app.package_info().name); }

Answer identifier(const CommandCall& call) { return nlohmann::json(call.app.config().identifier); }

// The installer kind this copy was packaged with; null for a copy that no installer marked.
Answer bundle_type(const CommandCall&) {
  const std::string kind = updater::package_kind();
  // Only the text "unknown" becomes null; any other kind is passed on exactly as package_kind
  // gives it.
  return kind == "unknown" ? nlohmann::json(nullptr) : nlohmann::json(kind);
}

Answer shell_version(const CommandCall&) { return nlohmann::json(kShellVersion); }

Answer supports_multiple_windows(const CommandCall&) { return nlohmann::json(true); }

Answer register_listener(const CommandCall& call) {
  auto event = event_name(call);
  // A name event_name refuses is answered with its error before any listener is added.
  if (!event) return event.error();
  return listen_in_page(call, *event, EventTarget::app(), call.args.integer("handler"));
}

Answer remove_listener(const CommandCall& call) {
  // The name is taken as it comes, without event_name's check; a name the web view holds no such
  // listener under gets unlisten_in_page's error.
  return unlisten_in_page(call, call.args.string("event"), call.args.integer("id"));
}

constexpr commands::PluginCommand<> kCommands[] = {
    {"version", version},
    {"name", app_name},
    {"identifier", identifier},
    {"bundle_type", bundle_type},
    {"vandrelith_version", shell_version},
    {"supports_multiple_windows", supports_multiple_windows},
    {"register_listener", register_listener},
    {"remove_listener", remove_listener},
};

}  // namespace

bool AppPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
