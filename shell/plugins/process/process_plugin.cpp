/*
 * Lets pages end or restart the program: dispatch sends "exit" and "restart" to handlers that each
 * resolve the page's answer before acting.
 */
#include "shell/plugins/process/process_plugin.h"

#include <limits>

#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"

namespace shell {
namespace {

using commands::Answer;
using commands::CommandCall;

Answer exit(const CommandCall& call) {
  const std::int64_t code = call.args.integer("code", 0);
  // A code outside the int range, such as 2147483648, is refused rather than cut down by the cast
  // below; a missing code counts as 0.
  if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max()) {
    return call.argument_error("code", "invalid value: expected a 32-bit integer");
  }
  // The page hears of success before the program ends.
  call.take_answer().resolve(nullptr);
  call.app.exit(static_cast<int>(code));
  return nlohmann::json(nullptr);
}

Answer restart(const CommandCall& call) {
  call.take_answer().resolve(nullptr);
  call.app.restart();
}

constexpr commands::PluginCommand<> kCommands[] = {{"exit", exit}, {"restart", restart}};

}  // namespace

bool ProcessPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
