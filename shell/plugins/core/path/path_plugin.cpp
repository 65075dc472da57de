/*
 * Serves the path plugin's page commands. Each handler reads its already-checked arguments from
 * the call and answers JSON built by posix_path or by the application's path lookup. initialize
 * registers a PathResolver, built from the configuration's identifier, as application state.
 * handle_command passes the command name to the shared dispatcher with the kCommands table.
 */
#include "shell/plugins/core/path/path_plugin.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/config/app_configuration.h"
#include "shell/services/path_resolver.h"
#include "shell/services/posix_path.h"

namespace shell {
namespace {

using commands::Answer;
using commands::CommandCall;

// The "paths" argument, already checked to be a sequence of paths.
std::vector<std::string> path_list(const CommandCall& call) {
  std::vector<std::string> parts;
  // Relies on the earlier argument checks; a non-string item would make get throw.
  for (const auto& item : call.args.value("paths")) parts.push_back(item.get<std::string>());
  return parts;
}

Answer resolve_directory(const CommandCall& call) {
  auto directory = call.app.path().directory(call.args.string("directory"));
  // An unknown directory name returns the lookup's error unchanged.
  if (!directory) return directory.error();
  if (!call.args.has("path")) return nlohmann::json(*directory);
  // With "path" given, the folder and the path are joined. For example, "/home/u/.config" and
  // "a/b" give "/home/u/.config/a/b".
  return nlohmann::json(posix_path::join({*directory, call.args.string("path")}));
}

Answer resolve(const CommandCall& call) {
  const std::vector<std::string> parts = path_list(call);
  std::error_code error;
  // The error_code overload does not throw, so an unreadable current folder becomes a page error
  // instead of an exception.
  const auto cwd = std::filesystem::current_path(error);
  if (error) return base::make_error("the current folder cannot be read");
  // Relative parts are resolved against the process's current folder.
  return nlohmann::json(posix_path::resolve(parts, cwd.string()));
}

Answer join(const CommandCall& call) { return nlohmann::json(posix_path::join(path_list(call))); }

Answer normalize(const CommandCall& call) { return nlohmann::json(posix_path::normalize(call.args.string("path"))); }

Answer dirname(const CommandCall& call) { return nlohmann::json(posix_path::dirname(call.args.string("path"))); }

Answer extname(const CommandCall& call) { return nlohmann::json(posix_path::extname(call.args.string("path"))); }

Answer basename(const CommandCall& call) {
  std::optional<std::string> ext;
  // The optional tells an absent "ext" from a given one, so an empty "ext" string is still passed
  // on as given.
  if (call.args.has("ext")) ext = call.args.string("ext");
  return nlohmann::json(posix_path::basename(call.args.string("path"), ext));
}

Answer is_absolute(const CommandCall& call) {
  return nlohmann::json(posix_path::is_absolute(call.args.string("path")));
}

// The first string of each entry is the command name a page sends; the dispatcher matches it
// against this table.
constexpr commands::PluginCommand<> kCommands[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", normalize},
    {"join", join},
    {"dirname", dirname},
    {"extname", extname},
    {"basename", basename},
    {"is_absolute", is_absolute},
};

}  // namespace

// The settings are not read.
base::Status PathPlugin::initialize(AppHandle& app, const nlohmann::json&) {
  app.manage(std::make_shared<PathResolver>(app.config().identifier));
  return {};
}

bool PathPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
