#include "shell/commands/plugin_commands.h"

namespace shell::commands {

bool dispatch_plugin_command(AppHandle& app, std::string_view plugin, const std::string& command, Invoke& invoke,
                             std::span<const PluginCommand> commands) {
  for (const PluginCommand& entry : commands) {
    if (entry.name != command) continue;
    const CommandSpec* spec = find_command("plugin:" + std::string(plugin) + "|" + command);
    if (spec == nullptr) return false;
    auto args = CommandArgs::read(invoke, *spec);
    if (!args) {
      invoke.responder.reject(args.error().message);
      return true;
    }
    entry.run(app, *args, invoke);
    return true;
  }
  return false;
}

void answer(const Invoke& invoke, const base::Result<nlohmann::json>& result) {
  if (result) {
    invoke.responder.resolve(*result);
  } else {
    invoke.responder.reject(result.error().message);
  }
}

}  // namespace shell::commands
