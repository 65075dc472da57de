#pragma once
// A core plugin's page commands as a table: each command's handler gets its arguments read and checked by the
// command catalogue, and answers a JSON value or an error that the page receives after the command's key.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app_handle.h"
#include "shell/commands/command_args.h"
#include "shell/invoke.h"

namespace shell {

struct CommandCall {
  const AppHandle& app;
  const Invoke& invoke;
  const commands::CommandArgs& args;
};

struct TableCommand {
  std::string_view name;
  base::Result<nlohmann::json> (*handler)(const CommandCall& call);
};

// Runs the command of `plugin` named `command` when the table has it, and answers the page; false when it has not.
bool run_table_command(std::string_view plugin, std::span<const TableCommand> table, const AppHandle& app,
                       const std::string& command, Invoke& invoke);

// The window that the optional "label" argument names, else the window of the calling web view; `what` names the
// kind of thing the label is of ("window", "web view") in the error for a label that names none.
base::Result<Window> labelled_window(const CommandCall& call, std::string_view what);

}  // namespace shell
