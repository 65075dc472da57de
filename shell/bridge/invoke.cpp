/*
 * Reads typed arguments out of an Invoke for command handlers. A missing key, a bytes payload or a
 * value of the wrong JSON type becomes an error text of the one shape built by invalid_args_error.
 * string_arg and int64_arg both look the key up through find_arg and check the type with
 * commands::type_mismatch before get runs.
 */
#include "shell/bridge/invoke.h"

#include "shell/commands/command_args.h"

namespace shell {
namespace {

base::Error argument_error(std::string_view command, std::string_view key, const std::string& cause) {
  return base::make_error(invalid_args_error(std::string(command), std::string(key), cause));
}

// A call that carried a raw bytes payload has no keyed arguments at all, so every lookup on it
// fails. The returned pointer points into invoke.args and lasts only as long as that Invoke does.
base::Result<const nlohmann::json*> find_arg(const Invoke& invoke, std::string_view command, std::string_view key) {
  if (invoke.raw_bytes) {
    return argument_error(command, key,
                          "command " + std::string(command) + " expected a value for key " + std::string(key) +
                              " but the IPC call used a bytes payload");
  }
  // When args is not an object, for example null, the key counts as missing instead of being
  // looked up.
  const auto found = invoke.args.is_object() ? invoke.args.find(key) : invoke.args.end();
  if (!invoke.args.is_object() || found == invoke.args.end()) {
    return argument_error(command, key,
                          "command " + std::string(command) + " missing required key " + std::string(key));
  }
  return &*found;
}

}  // namespace

// For command "open", key "path" and cause "bad", this gives: invalid args `path` for command
// `open`: bad.
std::string invalid_args_error(const std::string& command, const std::string& key, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

base::Result<std::string> string_arg(const Invoke& invoke, std::string_view command, std::string_view key) {
  auto value = find_arg(invoke, command, key);
  if (!value) return value.error();
  if (auto mismatch = commands::type_mismatch(**value, commands::JsonType::kString)) {
    return argument_error(command, key, *mismatch);
  }
  return (*value)->get<std::string>();
}

base::Result<std::int64_t> int64_arg(const Invoke& invoke, std::string_view command, std::string_view key) {
  auto value = find_arg(invoke, command, key);
  if (!value) return value.error();
  if (auto mismatch = commands::type_mismatch(**value, commands::JsonType::kInteger)) {
    return argument_error(command, key, *mismatch);
  }
  return (*value)->get<std::int64_t>();
}

base::Result<Window> webview_window(const Invoke& invoke) {
  // A window with no web view, or with two or more, fails here just like a call without a window.
  if (!invoke.window || invoke.window->webview_count() != 1) {
    return base::make_error("current webview is not a WebviewWindow");
  }
  return *invoke.window;
}

}  // namespace shell
