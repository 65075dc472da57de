/*
 * Checks the command table `kCommandCatalogue` and the lookups over it. The first test walks every
 * entry once, checking each entry's order and key and counting, per plugin, all commands and the
 * granted ones. `find_command` is then tested as an exact key lookup. `arguments` and
 * `json_type_name` must read a command's argument list back in declaration order, and
 * `signature_is_valid` must judge signature strings. Adding or removing any command, or changing
 * its grant, changes the expected per-plugin map.
 */
#include "shell/commands/command_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

namespace {

namespace commands = shell::commands;

TEST(CommandCatalogue, HoldsEveryCommandOfThePluginsWithItsGrant) {
  // The pair's first member counts all of the plugin's commands and its second counts the granted
  // ones; `operator[]` starts a new plugin at {0, 0}.
  std::map<std::string, std::pair<int, int>> per_plugin;  // all, granted
  const commands::CommandSpec* previous = nullptr;
  for (const commands::CommandSpec& command : commands::kCommandCatalogue) {
    // Within a plugin, in byte order of the names.
    if (previous && previous->plugin == command.plugin) EXPECT_LT(previous->name, command.name) << command.key;
    previous = &command;
    auto& [all, granted] = per_plugin[std::string(command.plugin)];
    ++all;
    if (command.grant == commands::Grant::kGranted) ++granted;
    // A key joins plugin and name: plugin "menu" with name "popup" gives "plugin:menu|popup", the
    // form `find_command` is asked for below.
    EXPECT_EQ(command.key, "plugin:" + std::string(command.plugin) + "|" + std::string(command.name));
  }
  // For example, "window" has 78 commands of which 28 are granted, so 50 are ungranted.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"app", {15, 8}},           {"event", {4, 4}},  {"image", {5, 5}},    {"menu", {22, 22}},   {"path", {8, 8}},
      {"resources", {1, 1}},      {"tray", {12, 12}}, {"webview", {18, 4}}, {"window", {78, 28}}, {"deep-link", {4, 1}},
      {"notification", {16, 16}}, {"opener", {3, 2}}, {"process", {2, 2}},  {"updater", {4, 4}}};
  EXPECT_EQ(per_plugin, expected);
  // `ASSERT_NE` stops the test before a missing key's null result is dereferenced.
  for (const char* ungranted : {"plugin:deep-link|register", "plugin:opener|open_path", "plugin:window|show",
                                "plugin:window|start_dragging", "plugin:webview|print", "plugin:app|app_hide"}) {
    const commands::CommandSpec* command = commands::find_command(ungranted);
    ASSERT_NE(command, nullptr) << ungranted;
    EXPECT_EQ(command->grant, commands::Grant::kUngranted) << ungranted;
  }
  EXPECT_EQ(commands::find_command("plugin:app|vandrelith_version")->grant, commands::Grant::kGranted);
  EXPECT_EQ(commands::find_command("plugin:window|internal_toggle_maximize")->page, commands::PageSide::kNone);
  // Keys compare as byte strings.
  EXPECT_EQ(commands::find_command("plugin:window|Title"), nullptr);
  // The whole key must match, so text after a valid-looking name finds nothing.
  EXPECT_EQ(commands::find_command("plugin:window|title|x"), nullptr);
  EXPECT_EQ(commands::find_command("plugin:window|set-title"), nullptr);
}

TEST(CommandCatalogue, ArgumentsReadInCallOrderWithTypesAndOptionality) {
  const commands::CommandSpec* popup = commands::find_command("plugin:menu|popup");
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> read;
  for (const commands::CommandArgument argument : commands::arguments(*popup)) {
    read.push_back(std::string(argument.name) + (argument.optional ? "?" : "") + ":" +
                   std::string(commands::json_type_name(argument.type)));
  }
  // Each entry reads as name, then "?" when optional, then its JSON type name, in the order the
  // arguments are declared.
  EXPECT_EQ(read, (std::vector<std::string>{"rid:integer", "kind:string", "window?:string", "at?:object"}));
  const commands::CommandSpec* version = commands::find_command("plugin:app|version");
  ASSERT_NE(version, nullptr);
  // A command without arguments gives an empty range.
  EXPECT_EQ(commands::arguments(*version).begin(), commands::arguments(*version).end());
}

TEST(CommandCatalogue, MalformedSignaturesAreRefused) {
  // Refused here: a missing name or type, an unknown type name, leading or trailing spaces, two
  // spaces between entries, "?" with no name, and a repeated name.
  for (const char* bad : {"rid", "rid:", ":integer", "rid:int", "rid:integer ", " rid:integer", "a:any  b:any", "?:any",
                          "a:any a:string"}) {
    EXPECT_FALSE(commands::signature_is_valid(bad)) << '"' << bad << '"';
  }
  for (const char* good : {"", "rid:integer", "a?:any b:array"}) {
    EXPECT_TRUE(commands::signature_is_valid(good)) << '"' << good << '"';
  }
}

}  // namespace
