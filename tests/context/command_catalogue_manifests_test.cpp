// The command catalogue against the permission manifests: one list of every command the manifests name, marked
// granted exactly where the command authority grants it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "context/build_settings.h"
#include "context/command_authority_builder.h"
#include "context/permission_manifests.h"
#include "shell/commands/command_catalogue.h"

namespace {

namespace commands = shell::commands;

// Core manifests are keyed "core:<plugin>" and others by the bare plugin name. Stripping "core:"
// turns "core:window" into "window", matching the authority's "plugin:window|..." keys.
std::string plugin_of(const std::string& manifest_key) {
  return manifest_key.starts_with("core:") ? manifest_key.substr(5) : manifest_key;
}

// Three sets are built. declared holds every command any manifest entry allows, listed holds every
// catalogue key, and granted holds the keys marked kGranted. listed must equal declared, and
// granted must equal the keys the production authority resolves.
TEST(CommandCatalogueAndManifests, TheCatalogueHoldsEveryManifestCommandAndMarksTheGrantedOnes) {
  std::set<std::string> declared;
  for (const auto& [key, manifest] : context::build_manifest_table()) {
    for (const auto& [identifier, entry] : manifest.entries) {
      for (const std::string& command : entry.allowed_commands)
        declared.insert("plugin:" + plugin_of(key) + "|" + command);
    }
  }
  std::set<std::string> listed;
  std::set<std::string> granted;
  std::map<std::string, int> without_function;
  for (const commands::CommandSpec& command : commands::kCommandCatalogue) {
    listed.insert(std::string(command.key));
    if (command.grant == commands::Grant::kGranted) granted.insert(std::string(command.key));
    if (command.page == commands::PageSide::kNone) ++without_function[std::string(command.key)];
  }
  // 192 declared commands against the 117 resolved keys leaves 75 listed but not granted.
  EXPECT_EQ(declared.size(), 192u);
  EXPECT_EQ(listed, declared);

  std::set<std::string> resolved;
  const shell::CommandAuthority authority = context::build_app_command_authority(
      context::build_manifest_table(), context::kProductionOrigin, context::kStagingOrigin);
  for (const auto& [key, grants] : authority.allowed_command_table) resolved.insert(key);
  EXPECT_EQ(granted, resolved);
  // Counting per key rather than using a set makes a key listed twice without a page function show
  // up as 2.
  EXPECT_EQ(without_function, (std::map<std::string, int>{{"plugin:webview|internal_toggle_devtools", 1},
                                                          {"plugin:webview|print", 1},
                                                          {"plugin:window|internal_toggle_maximize", 1}}));
}

}  // namespace
