/*
 * Dispatches a core plugin's table of commands. A command needs both an entry in the table and a
 * spec in the command catalogue. The catalogue reads and checks its arguments before the handler
 * sees them, and the page then gets either a resolve or a reject.
 */
#include "shell/plugins/core/window/command_table.h"

#include <algorithm>

namespace shell {

bool run_table_command(std::string_view plugin, std::span<const TableCommand> table, const AppHandle& app,
                       const std::string& command, Invoke& invoke) {
  // A linear search by exact name; the first matching entry wins.
  const auto entry = std::find_if(table.begin(), table.end(), [&](const TableCommand& c) { return c.name == command; });
  if (entry == table.end()) return false;
  // The catalogue key joins plugin and command, for example "plugin:window|title".
  const commands::CommandSpec* spec = commands::find_command("plugin:" + std::string(plugin) + "|" + command);
  // A table entry with no spec is treated as not handled, so the caller can tell it was not
  // answered.
  if (spec == nullptr) return false;
  auto args = commands::CommandArgs::read(invoke, *spec);
  if (!args) {
    // Argument errors are rejected without the key prefix, and true is returned because the
    // command was answered.
    invoke.responder.reject(args.error().message);
    return true;
  }
  auto answer = entry->handler(CommandCall{app, invoke, *args});
  if (!answer) {
    // Handler errors carry the spec's key in front, for example "plugin:window|title: …".
    invoke.responder.reject(std::string(spec->key) + ": " + answer.error().message);
    return true;
  }
  invoke.responder.resolve(*answer);
  return true;
}

base::Result<Window> labelled_window(const CommandCall& call, std::string_view what) {
  // Without a "label" argument the command acts on its caller, and it fails when there is no
  // calling window.
  if (!call.args.has("label")) {
    if (!call.invoke.window) return base::make_error("the call comes from no window");
    return *call.invoke.window;
  }
  const std::string label = call.args.string("label");
  auto window = call.app.get_window(label);
  if (!window)
    return base::make_error("there is no " + std::string(what) + " labelled " + nlohmann::json(label).dump());
  return *window;
}

}  // namespace shell
