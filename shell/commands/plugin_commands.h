#pragma once
// A plugin's page commands by name, all through one path: the command catalogue finds the command and reads its
// arguments (the bridge's argument error ends a call whose arguments do not read), its handler runs, and the page
// gets the handler's value, or its error after the command's key ("plugin:window|title: ...").
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/commands/command_args.h"
#include "shell/bridge/invoke.h"

namespace shell::commands {

using Answer = base::Result<nlohmann::json>;

// What a handler has to go on: the application, the page's call and its arguments as the catalogue read them.
class CommandCall {
 public:
  struct Reply {
    bool taken = false;      // the handler answers the page itself
    bool own_words = false;  // the handler's error is sent as it stands
  };

  CommandCall(const AppHandle& app, const Invoke& invoke, const CommandArgs& args, Reply& reply)
      : app(app), invoke(invoke), args(args), reply_(&reply) {}

  const AppHandle& app;
  const Invoke& invoke;
  const CommandArgs& args;

  const std::string& webview() const { return invoke.webview_label; }
  // Takes the answer over, for a handler that answers from later work or must answer before it acts (exit): the
  // handler answers through the responder, and what it returns is not sent.
  Responder take_answer() const;
  // An error the page gets as it stands, for one that names the command in its own words; return what it gives.
  base::Error own_error(std::string message) const;
  // The bridge's argument error for `key` of this command, sent as it stands.
  base::Error argument_error(std::string_view key, const std::string& cause) const;

 private:
  Reply* reply_;
};

template <class Call = CommandCall>
struct PluginCommand {
  std::string_view name;
  Answer (*run)(const Call& call);
};

// Runs the catalogue's command "plugin:<plugin>|<command>" with `run` and answers the page; false when the catalogue
// has no such command. The one path every plugin's page commands take.
bool run_plugin_command(const AppHandle& app, std::string_view plugin, const std::string& command, Invoke& invoke,
                        const std::function<Answer(const CommandCall&)>& run);

// Runs the handler of `command` when the plugin has one; false when it has none. A call type other than CommandCall
// is a view built on it (constructible from a CommandCall), for handlers that want more at hand.
template <class Call, std::size_t N>
bool dispatch_plugin_command(const AppHandle& app, std::string_view plugin, const std::string& command, Invoke& invoke,
                             const PluginCommand<Call> (&commands)[N]) {
  for (const PluginCommand<Call>& entry : commands) {
    if (entry.name != command) continue;
    return run_plugin_command(app, plugin, command, invoke, [&entry](const CommandCall& call) {
      if constexpr (std::is_same_v<Call, CommandCall>) {
        return entry.run(call);
      } else {
        return entry.run(Call(call));
      }
    });
  }
  return false;
}

}  // namespace shell::commands
