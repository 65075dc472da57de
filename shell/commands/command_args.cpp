/*
 * Checks a page call's arguments against a catalogue signature, then reads them. read walks the
 * signature in order and finds each argument in invoke.args. It applies the optional-and-null rule
 * and then type_mismatch, and stops at the first failure with the bridge's argument error. On
 * success it keeps pointers to the spec and the argument object. The typed getters go through
 * find, which throws for a name missing from the signature and gives nullptr for an absent or null
 * value, so their get<T> relies on read's earlier checks.
 */
#include "shell/commands/command_args.h"

#include <limits>
#include <stdexcept>

namespace shell::commands {
namespace {

// What the JSON reader says it found, without echoing page text.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer:
    // Numbers are shown by value, such as "the integer -3"; strings, arrays and objects are shown
    // only by kind.
    case nlohmann::json::value_t::number_unsigned: return "the integer " + value.dump();
    case nlohmann::json::value_t::number_float: return "the number " + value.dump();
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a value of another kind";
  }
}

// kPath and kPaths are described by the JSON shape the page must send.
std::string_view expected(JsonType type) {
  switch (type) {
    case JsonType::kString: return "a string";
    case JsonType::kNumber: return "a number";
    case JsonType::kInteger: return "a signed 64-bit integer";
    case JsonType::kBoolean: return "a boolean";
    case JsonType::kArray: return "a sequence";
    case JsonType::kObject: return "a map";
    case JsonType::kAny: return "any value";
    case JsonType::kBytes: return "a sequence of bytes";
    case JsonType::kPath: return "a string";
    case JsonType::kPaths: return "a sequence";
  }
  return "a value";
}

// The JSON reader stores non-negative integers as unsigned, so 2^63 parses as unsigned and fails
// here. A signed value is always negative and always fits.
bool fits_int64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer();
}

// The caller must pass a string, since get_ref on any other type throws.
bool holds_nul(const nlohmann::json& text) {
  return text.get_ref<const std::string&>().find('\0') != std::string::npos;
}

// A path that holds NUL would be cut at it by the system, and another file would be opened than the one named.
std::optional<std::string> path_mismatch(const nlohmann::json& value) {
  if (!value.is_string()) return "invalid type: expected a string, found " + describe(value);
  if (holds_nul(value)) return std::string("invalid value: a path must not hold a NUL character");
  return std::nullopt;
}

std::optional<std::string> paths_mismatch(const nlohmann::json& value) {
  if (!value.is_array()) return "invalid type: expected a sequence, found " + describe(value);
  // Only the first bad element is reported, with its index: ["a", 3] fails at index 1 with "found
  // the integer 3".
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_string()) {
      return "invalid type: expected a string, found " + describe(value[i]) + " (at index " + std::to_string(i) + ")";
    }
    if (holds_nul(value[i])) {
      return "invalid value: a path must not hold a NUL character (at index " + std::to_string(i) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace

// Most types set matches and share one message at the end. kInteger, kPath and kPaths return their
// own messages.
std::optional<std::string> type_mismatch(const nlohmann::json& value, JsonType type) {
  bool matches = false;
  switch (type) {
    case JsonType::kString: matches = value.is_string(); break;
    case JsonType::kNumber: matches = value.is_number(); break;
    case JsonType::kInteger:
      // An unsigned value past the int64 range gets a range message, not a type message, since it
      // is an integer.
      if (value.is_number_unsigned() && !fits_int64(value)) {
        return "invalid value: " + describe(value) + " is beyond the signed 64-bit range";
      }
      // is_number_integer is also true for an unsigned value that passed the check above.
      matches = value.is_number_integer();
      break;
    case JsonType::kBoolean: matches = value.is_boolean(); break;
    case JsonType::kArray: matches = value.is_array(); break;
    case JsonType::kObject: matches = value.is_object(); break;
    case JsonType::kAny: matches = true; break;
    // Accepts any array, or any object with a "$bytes" key; neither the element values nor the
    // attachment place is checked here.
    case JsonType::kBytes: matches = value.is_array() || (value.is_object() && value.contains("$bytes")); break;
    case JsonType::kPath: return path_mismatch(value);
    case JsonType::kPaths: return paths_mismatch(value);
  }
  if (matches) return std::nullopt;
  return "invalid type: expected " + std::string(expected(type)) + ", found " + describe(value);
}

base::Result<CommandArgs> CommandArgs::read(const Invoke& invoke, const CommandSpec& spec) {
  const std::string command(spec.name);
  // Args that are not an object, such as the null of a raw bytes call, leave object null, so every
  // key reads as absent.
  const nlohmann::json* object = invoke.args.is_object() ? &invoke.args : nullptr;
  for (const CommandArgument argument : arguments(spec)) {
    const std::string key(argument.name);
    // A raw bytes call fails at its first listed argument; a command whose signature lists none
    // still passes.
    if (invoke.raw_bytes) {
      return base::make_error(invalid_args_error(
          command, key,
          "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload"));
    }
    const nlohmann::json* value = nullptr;
    if (object != nullptr) {
      const auto found = object->find(key);
      if (found != object->end()) value = &*found;
    }
    // An optional argument may be left out or null; a required one must be there, null only where any value serves.
    if (value == nullptr || (value->is_null() && argument.optional)) {
      if (argument.optional) continue;
      return base::make_error(invalid_args_error(command, key, "command " + command + " missing required key " + key));
    }
    if (auto mismatch = type_mismatch(*value, argument.type)) {
      return base::make_error(invalid_args_error(command, key, *mismatch));
    }
  }
  // Keys the signature does not list are not rejected; they are simply never read.
  return CommandArgs(spec, object);
}

void CommandArgs::require_listed(std::string_view name) const {
  for (const CommandArgument argument : arguments(*spec_)) {
    if (argument.name == name) return;
  }
  throw std::logic_error("command " + std::string(spec_->key) + " lists no argument " + std::string(name));
}

const nlohmann::json* CommandArgs::find(std::string_view name) const {
  require_listed(name);
  if (args_ == nullptr) return nullptr;
  const auto found = args_->find(name);
  // Null reads as absent here too, so a required kAny argument sent as null yields the getters'
  // fallback.
  if (found == args_->end() || found->is_null()) return nullptr;
  return &*found;
}

std::string CommandArgs::string(std::string_view name, std::string_view fallback) const {
  const auto* value = find(name);
  return value ? value->get<std::string>() : std::string(fallback);
}

std::int64_t CommandArgs::integer(std::string_view name, std::int64_t fallback) const {
  const auto* value = find(name);
  // get<std::int64_t> relies on read having already ruled out unsigned values above the int64
  // range.
  return value ? value->get<std::int64_t>() : fallback;
}

double CommandArgs::number(std::string_view name, double fallback) const {
  const auto* value = find(name);
  // An integer sent for a kNumber argument converts here, so 3 reads as 3.0.
  return value ? value->get<double>() : fallback;
}

bool CommandArgs::boolean(std::string_view name, bool fallback) const {
  const auto* value = find(name);
  return value ? value->get<bool>() : fallback;
}

const nlohmann::json& CommandArgs::value(std::string_view name) const {
  // A static null lets value() return a reference that outlives the call when the argument is
  // absent.
  static const nlohmann::json kNull;
  const auto* value = find(name);
  return value ? *value : kNull;
}

}  // namespace shell::commands
