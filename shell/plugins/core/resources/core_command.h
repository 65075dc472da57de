#pragma once
// A page command of a core plugin that works on resources: a plugin command whose call has the resources of the
// calling web view at hand.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/plugins/core/resources/resource_table.h"

namespace shell {

// The application's resource table, made by the resources plugin.
ResourceTable& resource_table(const AppHandle& app);

// Hands the object to the web view: its id there, released when the web view goes or `resources|close` drops it.
ResourceId hand_resource(const AppHandle& app, const std::string& webview, ResourceKind kind,
                         std::shared_ptr<void> object);

// As hand_resource, for an object that weighs `weight`, unless the web view's objects of the kind would then weigh
// more than `ceiling` together.
base::Result<ResourceId> hand_resource_within(const AppHandle& app, const std::string& webview, ResourceKind kind,
                                              std::shared_ptr<void> object, std::uint64_t weight,
                                              std::uint64_t ceiling);

struct CoreCall : commands::CommandCall {
  explicit CoreCall(const commands::CommandCall& call) : CommandCall(call), table(resource_table(call.app)) {}

  ResourceTable& table;

  // Hands the object to the calling web view: its id there, released when the web view goes.
  ResourceId hand(ResourceKind kind, std::shared_ptr<void> object) const;
  template <class T>
  base::Result<std::shared_ptr<T>> get(std::string_view argument, std::initializer_list<ResourceKind> kinds) const {
    return table.get<T>(webview(), args.integer(argument), kinds);
  }
};

using CoreCommand = commands::PluginCommand<CoreCall>;

// A member of a command's options object: absent or null gives nothing, another type an error naming it.
base::Result<std::optional<std::string>> option_string(const nlohmann::json& options, const char* name);
base::Result<std::optional<bool>> option_flag(const nlohmann::json& options, const char* name);

}  // namespace shell
