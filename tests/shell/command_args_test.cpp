// Page-call arguments read by the command catalogue: types, optional arguments, and the bridge's error texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/commands/command_args.h"

namespace {

using nlohmann::json;
using shell::commands::CommandArgs;

// Tests CommandArgs::read, which checks a page call's arguments against a command catalogue entry
// and returns either typed accessors or the first error. call_with wraps JSON as an Invoke's args.
// spec looks a command up by its catalogue key and throws logic_error when the key is absent, so a
// misspelt key fails the test instead of dereferencing null. The tests cover each accessor type
// and optional arguments, errors in the command's argument order, the cause for a bytes payload,
// and the rule that every path argument refuses a NUL character.
shell::Invoke call_with(json args) {
  shell::Invoke invoke;
  invoke.args = std::move(args);
  return invoke;
}

const shell::commands::CommandSpec& spec(std::string_view key) {
  const auto* found = shell::commands::find_command(key);
  if (found == nullptr) throw std::logic_error("not in the catalogue");
  return *found;
}

TEST(CommandArgs, ReadsEachTypeAndLeavesOptionalOnesOut) {
  const auto invoke = call_with({{"rid", 7}, {"kind", "check"}, {"checked", true}});
  // set_checked takes rid, kind and checked, and the streamed message explains a failed read.
  auto args = CommandArgs::read(invoke, spec("plugin:menu|set_checked"));
  ASSERT_TRUE(args) << args.error().message;
  EXPECT_EQ(args->integer("rid"), 7);
  EXPECT_EQ(args->string("kind"), "check");
  EXPECT_TRUE(args->boolean("checked"));

  const auto point = call_with({{"x", 2.5}, {"y", -3}});
  auto monitor = CommandArgs::read(point, spec("plugin:window|monitor_from_point"));
  ASSERT_TRUE(monitor);
  EXPECT_DOUBLE_EQ(monitor->number("x"), 2.5);
  EXPECT_DOUBLE_EQ(monitor->number("y"), -3);

  // An absent ext and an ext given as null both count as absent, so string returns the default it
  // is passed.
  for (const json& given : {json{{"path", "/a/b.txt"}}, json{{"path", "/a/b.txt"}, {"ext", nullptr}}}) {
    const auto invoke_basename = call_with(given);
    auto basename = CommandArgs::read(invoke_basename, spec("plugin:path|basename"));
    ASSERT_TRUE(basename) << given.dump();
    EXPECT_FALSE(basename->has("ext"));
    EXPECT_EQ(basename->string("ext", ".txt"), ".txt");
  }

  const auto any_payload = call_with({{"event", "e"}, {"payload", {1, "two"}}});
  auto emit = CommandArgs::read(any_payload, spec("plugin:event|emit"));
  ASSERT_TRUE(emit);
  // payload accepts any JSON and returns it unchanged.
  EXPECT_EQ(emit->value("payload"), json({1, "two"}));
  // Asking for a name that the command's spec does not list is a programming error, which is
  // thrown rather than returned.
  EXPECT_THROW((void)emit->find("nothing"), std::logic_error) << "a name the catalogue does not list";
}

TEST(CommandArgs, TheFirstArgumentInCallOrderThatFailsEndsTheRead) {
  struct Case {
    json args;
    const char* error;
  };
  // Each case reports one argument only, checked as rid, then kind, then checked. For example, rid
  // "7" with kind 1 names only rid, and 9223372036854775808 is one past INT64_MAX, so it fails on
  // range rather than type.
  const Case cases[] = {
      {json::object(), "invalid args `rid` for command `set_checked`: command set_checked missing required key rid"},
      {{{"rid", "7"}, {"kind", 1}},
       "invalid args `rid` for command `set_checked`: invalid type: expected a signed 64-bit integer, found a string"},
      {{{"rid", 2.5}},
       "invalid args `rid` for command `set_checked`: invalid type: expected a signed 64-bit integer, found the number "
       "2.5"},
      {{{"rid", 9223372036854775808u}},
       "invalid args `rid` for command `set_checked`: invalid value: the integer 9223372036854775808 is beyond the "
       "signed 64-bit range"},
      {{{"rid", 1}, {"kind", "check"}},
       "invalid args `checked` for command `set_checked`: command set_checked missing required key checked"},
      {{{"rid", 1}, {"kind", "check"}, {"checked", nullptr}},
       "invalid args `checked` for command `set_checked`: invalid type: expected a boolean, found null"},
      {{{"rid", 1}, {"kind", "check"}, {"checked", "yes"}},
       "invalid args `checked` for command `set_checked`: invalid type: expected a boolean, found a string"},
  };
  for (const auto& c : cases) {
    const auto invoke = call_with(c.args);
    auto args = CommandArgs::read(invoke, spec("plugin:menu|set_checked"));
    ASSERT_FALSE(args) << c.args.dump();
    EXPECT_EQ(args.error().message, c.error) << c.args.dump();
  }

  shell::Invoke bytes;
  // A bytes payload has no keyed values, so the command's first argument fails with a cause of its
  // own.
  bytes.raw_bytes = true;
  auto from_bytes = CommandArgs::read(bytes, spec("plugin:menu|set_checked"));
  ASSERT_FALSE(from_bytes);
  EXPECT_EQ(from_bytes.error().message,
            "invalid args `rid` for command `set_checked`: command set_checked expected a value for key rid but the "
            "IPC call used a bytes payload");
  // primary_monitor lists no arguments, so the form of the payload does not matter.
  auto none = CommandArgs::read(bytes, spec("plugin:window|primary_monitor"));
  EXPECT_TRUE(none) << "a command without arguments reads from any payload";
}

TEST(CommandArgs, PathsHoldingNulAreRefusedForEveryCommandThatTakesOne) {
  using namespace std::string_literals;
  // Every argument that names a file is read as a path: a new command cannot take one as a plain string.
  std::vector<std::string> path_arguments;
  // This walks the whole catalogue, so any path or paths argument, including one on a new command,
  // is counted and must use the type whose name equals the argument name.
  for (const auto& command : shell::commands::kCommandCatalogue) {
    for (const auto argument : shell::commands::arguments(command)) {
      if (argument.name != "path" && argument.name != "paths") continue;
      EXPECT_EQ(shell::commands::json_type_name(argument.type), argument.name) << command.key;
      path_arguments.push_back(std::string(command.key) + " " + std::string(argument.name));
    }
  }
  // The catalogue holds twelve such arguments, so adding one fails here until the count is raised,
  // and the printed list shows them all.
  EXPECT_EQ(path_arguments.size(), 12u) << testing::PrintToString(path_arguments);

  struct Case {
    const char* key;
    json args;
    const char* error;  // nullptr: the arguments read
  };
  // The s suffix makes these std::string literals that keep the embedded NUL, where a plain C
  // string would end at it. For paths, the error names the element, as at index 1, and an empty
  // array reads successfully.
  const Case cases[] = {
      {"plugin:image|from_path",
       {{"path", "/tmp/good.png\0.jpg"s}},
       "invalid args `path` for command `from_path`: invalid value: a path must not hold a NUL character"},
      {"plugin:image|from_path",
       {{"path", "\0"s}},
       "invalid args `path` for command `from_path`: invalid value: a path must not hold a NUL character"},
      {"plugin:image|from_path", {{"path", "/tmp/good.png"}}, nullptr},
      {"plugin:image|from_path",
       {{"path", 3}},
       "invalid args `path` for command `from_path`: invalid type: expected a string, found the integer 3"},
      {"plugin:opener|reveal_item_in_dir",
       {{"path", "/home/u/a\0/etc/passwd"s}},
       "invalid args `path` for command `reveal_item_in_dir`: invalid value: a path must not hold a NUL character"},
      {"plugin:opener|open_path",
       {{"path", "/a\0"s}},
       "invalid args `path` for command `open_path`: invalid value: a path must not hold a NUL character"},
      {"plugin:path|basename",
       {{"path", "a\0b"s}, {"ext", ".b"}},
       "invalid args `path` for command `basename`: invalid value: a path must not hold a NUL character"},
      {"plugin:path|resolve_directory",
       {{"directory", "download"}, {"path", "x\0"s}},
       "invalid args `path` for command `resolve_directory`: invalid value: a path must not hold a NUL character"},
      {"plugin:path|resolve_directory", {{"directory", "download"}}, nullptr},
      {"plugin:tray|set_temp_dir_path",
       {{"rid", 1}, {"path", "/tmp\0x"s}},
       "invalid args `path` for command `set_temp_dir_path`: invalid value: a path must not hold a NUL character"},
      {"plugin:path|join",
       {{"paths", {"a", "b\0c"s}}},
       "invalid args `paths` for command `join`: invalid value: a path must not hold a NUL character (at index 1)"},
      {"plugin:path|resolve",
       {{"paths", {"/a", 2}}},
       "invalid args `paths` for command `resolve`: invalid type: expected a string, found the integer 2 (at index "
       "1)"},
      {"plugin:path|resolve",
       {{"paths", "/a"}},
       "invalid args `paths` for command `resolve`: invalid type: expected a sequence, found a string"},
      {"plugin:path|join", {{"paths", json::array()}}, nullptr},
      {"plugin:path|join", {{"paths", {"/a", "b c", "\xC3\xA9"}}}, nullptr},
  };
  for (const auto& c : cases) {
    const auto invoke = call_with(c.args);
    auto args = CommandArgs::read(invoke, spec(c.key));
    // A nullptr error means the read must succeed, and the message is printed only to explain a
    // failure.
    if (c.error == nullptr) {
      EXPECT_TRUE(args) << c.key << " " << c.args.dump() << ": " << args.error().message;
    } else {
      ASSERT_FALSE(args) << c.key << " " << c.args.dump();
      EXPECT_EQ(args.error().message, c.error) << c.key << " " << c.args.dump();
    }
  }
}

}  // namespace
