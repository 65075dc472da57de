#pragma once
// A page command of a core plugin that works on resources: its arguments read by the command catalogue, its
// resources those of the calling web view, its failure an error that names the command.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app_handle.h"
#include "shell/commands/command_args.h"
#include "shell/invoke.h"
#include "shell/plugins/core/resources/resource_table.h"

namespace shell {

struct CoreCall {
  const AppHandle& app;
  const Invoke& invoke;
  const commands::CommandArgs& args;
  ResourceTable& table;

  const std::string& webview() const { return invoke.webview_label; }
  // Hands the object to the calling web view: its id there, released when the web view goes.
  ResourceId hand(ResourceKind kind, std::shared_ptr<void> object) const;
  template <class T>
  base::Result<std::shared_ptr<T>> get(std::string_view argument, std::initializer_list<ResourceKind> kinds) const {
    return table.get<T>(webview(), args.integer(argument), kinds);
  }
};

using CoreHandler = base::Result<nlohmann::json> (*)(const CoreCall& call);

struct CoreCommand {
  std::string_view name;
  CoreHandler handler;
};

// A member of a command's options object: absent or null gives nothing, another type an error naming it.
base::Result<std::optional<std::string>> option_string(const nlohmann::json& options, const char* name);
base::Result<std::optional<bool>> option_flag(const nlohmann::json& options, const char* name);

// The application's resource table, made by the resources plugin.
ResourceTable& resource_table(const AppHandle& app);

// Runs `command` of `plugin` from its table; false when the table has no such command.
bool run_core_command(const AppHandle& app, std::string_view plugin, const std::string& command, Invoke& invoke,
                      std::span<const CoreCommand> table);

}  // namespace shell
