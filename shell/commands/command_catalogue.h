#pragma once
// The command catalogue as constant data: each command a page may call, its key, its grant and its arguments, read from
// command_catalogue.def, the one place where they are written.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace shell::commands {

// The JSON types; kBytes, an array of integers 0 to 255 or a binary value the call carries after its JSON
// ({"$bytes": its place}); and two kinds of string that name files: kPath, one string, and kPaths, an array of strings.
// A path holds no NUL character, since the system would read it only up to the first one.
enum class JsonType { kString, kNumber, kInteger, kBoolean, kArray, kObject, kAny, kBytes, kPath, kPaths };

// Whether the permission table grants the command to some page here.
enum class Grant { kGranted, kUngranted };
// Whether the page API has a function for the command, or only the shell's own page scripts send it, if any.
enum class PageSide { kFunction, kNone };

struct CommandArgument {
  std::string_view name;
  JsonType type = JsonType::kAny;
  bool optional = false;
};

struct CommandSpec {
  std::string_view key;     // "plugin:<plugin>|<command>"
  std::string_view plugin;  // as in the key
  std::string_view name;    // the command name
  Grant grant = Grant::kGranted;
  PageSide page = PageSide::kFunction;
  // "name:type name?:type ..." (command_catalogue.def); read it through `arguments`.
  std::string_view signature;
};

inline constexpr CommandSpec kCommandCatalogue[] = {
#define VANDRELITH_COMMAND(plugin, command, grant, page, signature) \
  {"plugin:" plugin "|" command, plugin, command, Grant::grant, PageSide::page, signature},
#include "shell/commands/command_catalogue.def"
#undef VANDRELITH_COMMAND
};

constexpr std::optional<JsonType> json_type_named(std::string_view name) {
  constexpr std::pair<std::string_view, JsonType> kNames[] = {
      {"string", JsonType::kString},   {"number", JsonType::kNumber}, {"integer", JsonType::kInteger},
      {"boolean", JsonType::kBoolean}, {"array", JsonType::kArray},   {"object", JsonType::kObject},
      {"any", JsonType::kAny},         {"bytes", JsonType::kBytes},   {"path", JsonType::kPath},
      {"paths", JsonType::kPaths}};
  for (const auto& [text, type] : kNames) {
    if (text == name) return type;
  }
  return std::nullopt;
}

constexpr std::string_view json_type_name(JsonType type) {
  constexpr std::string_view kNames[] = {"string", "number", "integer", "boolean", "array",
                                         "object", "any",    "bytes",   "path",    "paths"};
  return kNames[static_cast<std::size_t>(type)];
}

// One "name:type" item of a signature, or nothing when it is malformed.
constexpr std::optional<CommandArgument> parse_argument(std::string_view item) {
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  CommandArgument argument;
  argument.name = item.substr(0, colon);
  if (argument.name.back() == '?') {
    argument.optional = true;
    argument.name.remove_suffix(1);
  }
  if (argument.name.empty()) return std::nullopt;
  const auto type = json_type_named(item.substr(colon + 1));
  if (!type) return std::nullopt;
  argument.type = *type;
  return argument;
}

// The arguments of a signature in call order; iterates without allocating.
class ArgumentList {
 public:
  class Iterator {
   public:
    constexpr explicit Iterator(std::string_view rest) : rest_(rest) {}
    constexpr CommandArgument operator*() const {
      return parse_argument(rest_.substr(0, rest_.find(' '))).value_or(CommandArgument{});
    }
    constexpr Iterator& operator++() {
      const std::size_t space = rest_.find(' ');
      rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
      return *this;
    }
    constexpr bool operator==(const Iterator& other) const { return rest_.empty() && other.rest_.empty(); }

   private:
    std::string_view rest_;
  };

  constexpr explicit ArgumentList(std::string_view signature) : signature_(signature) {}
  constexpr Iterator begin() const { return Iterator(signature_); }
  constexpr Iterator end() const { return Iterator({}); }

 private:
  std::string_view signature_;
};

constexpr ArgumentList arguments(const CommandSpec& command) { return ArgumentList(command.signature); }

// Whether every argument item of the signature reads, and no name repeats.
constexpr bool signature_is_valid(std::string_view signature) {
  if (signature.empty()) return true;
  if (signature.front() == ' ' || signature.back() == ' ' || signature.find("  ") != std::string_view::npos) {
    return false;
  }
  std::string_view rest = signature;
  std::size_t index = 0;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const auto argument = parse_argument(rest.substr(0, space));
    if (!argument) return false;
    std::size_t other_index = 0;
    for (const CommandArgument other : ArgumentList(signature)) {
      if (other_index++ < index && other.name == argument->name) return false;
    }
    ++index;
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return true;
}

constexpr const CommandSpec* find_command(std::string_view key) {
  for (const CommandSpec& command : kCommandCatalogue) {
    if (command.key == key) return &command;
  }
  return nullptr;
}

constexpr bool catalogue_is_valid() {
  for (std::size_t i = 0; i < std::size(kCommandCatalogue); ++i) {
    if (!signature_is_valid(kCommandCatalogue[i].signature)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kCommandCatalogue[i].key == kCommandCatalogue[j].key) return false;
    }
  }
  return true;
}
static_assert(catalogue_is_valid(), "command_catalogue.def: a malformed signature or a command listed twice");

}  // namespace shell::commands
