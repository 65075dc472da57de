#pragma once
// The permission vocabulary of the command bridge: for each plugin whose commands pages may call, one manifest of
// permissions that allow or deny its commands, and its default set.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// The platforms a permission may be limited to.
enum class TargetPlatform { kLinux, kMacOs, kWindows, kAndroid, kIos };

// One permission. Absent optional fields are distinct from empty ones.
struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<TargetPlatform>> platforms;
  std::optional<std::uint64_t> format_version;  // never 0 when present
};

// A named group of permissions. A member is an entry of the same manifest ("allow-version") or the qualified
// identifier of a set of another manifest ("core:app:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // in stored order
};

// Maps keyed by text order their keys as byte strings (std::string compares as unsigned char).
template <class Value>
using ByteOrderMap = std::map<std::string, Value, std::less<>>;

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  ByteOrderMap<PermissionEntry> entries;  // each key equals its entry's identifier
  ByteOrderMap<PermissionSet> named_sets;
  std::optional<nlohmann::json> scope_schema;
};

// Manifest key ("core:window", "opener") to manifest.
using ManifestTable = ByteOrderMap<PermissionManifest>;

}  // namespace shell
