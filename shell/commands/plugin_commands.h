#pragma once
// A plugin's page commands by name: each call's arguments are read by the command catalogue before its handler runs.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/commands/command_args.h"
#include "shell/invoke.h"

namespace shell::commands {

using CommandFunction = void (*)(AppHandle& app, const CommandArgs& args, Invoke& invoke);

struct PluginCommand {
  std::string_view name;
  CommandFunction run;
};

// Runs the handler of `command` when the plugin has one: the argument error answers a call whose arguments do not
// read. False when the plugin has no such command.
bool dispatch_plugin_command(AppHandle& app, std::string_view plugin, const std::string& command, Invoke& invoke,
                             std::span<const PluginCommand> commands);

// Answers the page with the value, or with the error text.
void answer(const Invoke& invoke, const base::Result<nlohmann::json>& result);

}  // namespace shell::commands
