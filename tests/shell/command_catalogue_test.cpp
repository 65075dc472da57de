#include "shell/commands/command_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace commands = shell::commands;

TEST(CommandCatalogue, HoldsTheGrantedCommandsAndTheFewUngrantedOnesThePluginsOffer) {
  std::map<std::string, int> per_plugin;
  for (const commands::CommandSpec& command : commands::kCommandCatalogue) {
    ++per_plugin[std::string(command.plugin)];
    EXPECT_EQ(command.key, "plugin:" + std::string(command.plugin) + "|" + std::string(command.name));
  }
  // The core default commands, then the plugins' (deep-link and opener with their ungranted ones).
  const std::map<std::string, int> expected = {{"app", 8},     {"event", 4},     {"image", 5},         {"menu", 22},
                                               {"path", 8},    {"resources", 1}, {"tray", 12},         {"webview", 4},
                                               {"window", 28}, {"deep-link", 4}, {"notification", 16}, {"opener", 3},
                                               {"process", 2}, {"updater", 4}};
  EXPECT_EQ(per_plugin, expected);
  for (const char* ungranted : {"plugin:deep-link|register", "plugin:deep-link|unregister",
                                "plugin:deep-link|is_registered", "plugin:opener|open_path"}) {
    EXPECT_NE(commands::find_command(ungranted), nullptr) << ungranted;
  }
  EXPECT_NE(commands::find_command("plugin:app|vandrelith_version"), nullptr);
  // Keys compare as byte strings.
  EXPECT_EQ(commands::find_command("plugin:window|Title"), nullptr);
  EXPECT_EQ(commands::find_command("plugin:window|title|x"), nullptr);
  EXPECT_EQ(commands::find_command("plugin:window|close"), nullptr);
}

TEST(CommandCatalogue, ArgumentsReadInCallOrderWithTypesAndOptionality) {
  const commands::CommandSpec* popup = commands::find_command("plugin:menu|popup");
  ASSERT_NE(popup, nullptr);
  std::vector<std::string> read;
  for (const commands::CommandArgument argument : commands::arguments(*popup)) {
    read.push_back(std::string(argument.name) + (argument.optional ? "?" : "") + ":" +
                   std::string(commands::json_type_name(argument.type)));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"rid:integer", "kind:string", "window?:string", "at?:object"}));
  const commands::CommandSpec* version = commands::find_command("plugin:app|version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(commands::arguments(*version).begin(), commands::arguments(*version).end());
}

TEST(CommandCatalogue, MalformedSignaturesAreRefused) {
  for (const char* bad : {"rid", "rid:", ":integer", "rid:int", "rid:integer ", " rid:integer", "a:any  b:any", "?:any",
                          "a:any a:string"}) {
    EXPECT_FALSE(commands::signature_is_valid(bad)) << '"' << bad << '"';
  }
  for (const char* good : {"", "rid:integer", "a?:any b:array"}) {
    EXPECT_TRUE(commands::signature_is_valid(good)) << '"' << good << '"';
  }
}

}  // namespace
