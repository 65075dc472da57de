#include "shell/plugins/core/path/path_plugin.h"

#include <array>
#include <filesystem>
#include <memory>
#include <system_error>

#include "shell/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/config/app_configuration.h"
#include "shell/path_resolver.h"
#include "shell/posix_path.h"

namespace shell {
namespace {

using commands::CommandArgs;

// The "paths" argument: every item a string.
base::Result<std::vector<std::string>> path_list(const CommandArgs& args) {
  std::vector<std::string> parts;
  for (const auto& item : args.value("paths")) {
    if (!item.is_string()) {
      return base::make_error(
          invalid_args_error(std::string(args.spec().name), "paths", "invalid type: expected a sequence of strings"));
    }
    parts.push_back(item.get<std::string>());
  }
  return parts;
}

void resolve_directory(AppHandle& app, const CommandArgs& args, Invoke& invoke) {
  auto directory = app.path().directory(args.string("directory"));
  if (!directory) return invoke.responder.reject(invoke.command + ": " + directory.error().message);
  if (!args.has("path")) return invoke.responder.resolve(*directory);
  invoke.responder.resolve(posix_path::join({*directory, args.string("path")}));
}

void resolve(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  auto parts = path_list(args);
  if (!parts) return invoke.responder.reject(parts.error().message);
  std::error_code error;
  const auto cwd = std::filesystem::current_path(error);
  if (error) return invoke.responder.reject(invoke.command + ": the current folder cannot be read");
  invoke.responder.resolve(posix_path::resolve(*parts, cwd.string()));
}

void join(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  auto parts = path_list(args);
  if (!parts) return invoke.responder.reject(parts.error().message);
  invoke.responder.resolve(posix_path::join(*parts));
}

void normalize(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  invoke.responder.resolve(posix_path::normalize(args.string("path")));
}

void dirname(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  invoke.responder.resolve(posix_path::dirname(args.string("path")));
}

void extname(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  invoke.responder.resolve(posix_path::extname(args.string("path")));
}

void basename(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  std::optional<std::string> ext;
  if (args.has("ext")) ext = args.string("ext");
  invoke.responder.resolve(posix_path::basename(args.string("path"), ext));
}

void is_absolute(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  invoke.responder.resolve(posix_path::is_absolute(args.string("path")));
}

constexpr std::array<commands::PluginCommand, 8> kCommands{{
    {"resolve_directory", resolve_directory},
    {"resolve", resolve},
    {"normalize", normalize},
    {"join", join},
    {"dirname", dirname},
    {"extname", extname},
    {"basename", basename},
    {"is_absolute", is_absolute},
}};

}  // namespace

base::Status PathPlugin::initialize(AppHandle& app, const nlohmann::json&) {
  app.manage(std::make_shared<PathResolver>(app.config().identifier));
  return {};
}

bool PathPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
