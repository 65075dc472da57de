/*
 * Reads typed arguments out of an Invoke for command handlers. find_arg checks that the call has a
 * JSON object holding the key, string_arg and int64_arg then check the value's type, and every
 * failure goes through invalid_args_error so all messages share one form.
 */
#include "shell/invoke.h"

#include <limits>

namespace shell {
namespace {

// What the JSON reader says it found, without echoing page text.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "the integer " + value.dump();
    case nlohmann::json::value_t::number_float: return "the number " + value.dump();
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

base::Error argument_error(std::string_view command, std::string_view key, const std::string& cause) {
  return base::make_error(invalid_args_error(std::string(command), std::string(key), cause));
}

base::Result<const nlohmann::json*> find_arg(const Invoke& invoke, std::string_view command, std::string_view key) {
  // A raw-bytes call has null args, so it is refused before the lookup, with a message about the
  // bytes payload rather than a missing key.
  if (invoke.raw_bytes) {
    return argument_error(command, key,
                          "command " + std::string(command) + " expected a value for key " + std::string(key) +
                              " but the IPC call used a bytes payload");
  }
  // The lookup is done only on an object; null, array or scalar args count as the key missing.
  const auto found = invoke.args.is_object() ? invoke.args.find(key) : invoke.args.end();
  if (!invoke.args.is_object() || found == invoke.args.end()) {
    return argument_error(command, key,
                          "command " + std::string(command) + " missing required key " + std::string(key));
  }
  // Points into invoke.args, so it stays valid only while the Invoke lives and its args are left
  // unchanged.
  return &*found;
}

}  // namespace

std::string invalid_args_error(const std::string& command, const std::string& key, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

base::Result<std::string> string_arg(const Invoke& invoke, std::string_view command, std::string_view key) {
  auto value = find_arg(invoke, command, key);
  if (!value) return value.error();
  if (!(*value)->is_string()) {
    return argument_error(command, key, "invalid type: expected a string, found " + describe(**value));
  }
  return (*value)->get<std::string>();
}

base::Result<std::int64_t> int64_arg(const Invoke& invoke, std::string_view command, std::string_view key) {
  auto value = find_arg(invoke, command, key);
  if (!value) return value.error();
  const nlohmann::json& json = **value;
  // nlohmann::json stores a parsed non-negative integer as unsigned, so this branch takes negative
  // numbers and the next one takes the rest.
  if (json.is_number_integer() && !json.is_number_unsigned()) return json.get<std::int64_t>();
  if (json.is_number_unsigned()) {
    const auto number = json.get<std::uint64_t>();
    // Example: 9223372036854775807 converts, while 9223372036854775808 is refused as beyond the
    // range.
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
    return argument_error(command, key, "invalid value: " + describe(json) + " is beyond the signed 64-bit range");
  }
  // Floats land here, even 2.0, because a number written with a fraction part parses as
  // number_float.
  return argument_error(command, key, "invalid type: expected a signed 64-bit integer, found " + describe(json));
}

base::Result<Window> webview_window(const Invoke& invoke) {
  // A missing window and a window holding no web view or several get the same error.
  if (!invoke.window || invoke.window->webview_count() != 1) {
    return base::make_error("current webview is not a WebviewWindow");
  }
  return *invoke.window;
}

}  // namespace shell
