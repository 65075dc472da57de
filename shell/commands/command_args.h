#pragma once
// A page call's arguments read as the command catalogue lists them: every argument is checked, in call order, before
// a handler runs, and the first that fails ends the call with the bridge's argument error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/commands/command_catalogue.h"
#include "shell/bridge/invoke.h"

namespace shell::commands {

class CommandArgs {
 public:
  // Checks the call's arguments against `spec`; the result holds views into invoke.args, so it must not outlive it.
  static base::Result<CommandArgs> read(const Invoke& invoke, const CommandSpec& spec);

  // The value of an argument the catalogue lists; nullptr when an optional one was left out or is null.
  const nlohmann::json* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }

  // Typed reads of arguments already checked against their catalogue type; an optional one left out gives the
  // fallback. Reading a name the catalogue does not list for the command is a programming error and throws.
  std::string string(std::string_view name, std::string_view fallback = {}) const;
  std::int64_t integer(std::string_view name, std::int64_t fallback = 0) const;
  double number(std::string_view name, double fallback = 0) const;
  bool boolean(std::string_view name, bool fallback = false) const;
  // Arrays, objects and values of any type; null when left out.
  const nlohmann::json& value(std::string_view name) const;

  const CommandSpec& spec() const { return *spec_; }

 private:
  CommandArgs(const CommandSpec& spec, const nlohmann::json* args) : spec_(&spec), args_(args) {}
  void require_listed(std::string_view name) const;

  const CommandSpec* spec_;
  const nlohmann::json* args_;  // the argument object, or nullptr for a command without arguments
};

// Whether `value` is of the catalogue type `type`, and if not, the JSON reader's description of what was found.
std::optional<std::string> type_mismatch(const nlohmann::json& value, JsonType type);

}  // namespace shell::commands
