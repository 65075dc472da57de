#include "shell/plugins/process/process_plugin.h"

#include <array>
#include <limits>

#include "shell/app_handle.h"
#include "shell/commands/plugin_commands.h"

namespace shell {
namespace {

using commands::CommandArgs;

void exit(AppHandle& app, const CommandArgs& args, Invoke& invoke) {
  const std::int64_t code = args.integer("code", 0);
  if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max()) {
    return invoke.responder.reject(
        invalid_args_error(std::string(args.spec().name), "code", "invalid value: expected a 32-bit integer"));
  }
  invoke.responder.resolve(nullptr);
  app.exit(static_cast<int>(code));
}

void restart(AppHandle& app, const CommandArgs&, Invoke& invoke) {
  invoke.responder.resolve(nullptr);
  app.restart();
}

constexpr std::array<commands::PluginCommand, 2> kCommands{{{"exit", exit}, {"restart", restart}}};

}  // namespace

bool ProcessPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
