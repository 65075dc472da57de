#pragma once
// The update server's answer, and the texts the check derives from the
// program itself: the endpoint URL and the platform keys.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/semver.h"

namespace shell::updater {

inline constexpr std::string_view kTarget = "windows";
inline constexpr std::string_view kArch = "x86_64";

// Fills "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}"
// into an endpoint template: first their percent-encoded forms (what a URL
// parser makes of braces), then the plain ones, each in that order. The
// version has control characters and "+" percent-encoded.
std::string fill_endpoint_template(std::string_view endpoint, const base::SemVer& current_version,
                                   std::string_view package_kind);

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" with valid field values.
bool is_rfc3339_date_time(std::string_view text);

struct PlatformEntry {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct UpdateManifest {
  base::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // With "platforms": one package a platform key; without, `url` and
  // `signature` serve every platform.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::string url;
  std::string signature;
};

base::Result<UpdateManifest> read_update_manifest(const nlohmann::json& value);

// "windows-x86_64-<kind>" first when the kind is known, then "windows-x86_64".
std::vector<std::string> platform_keys(std::string_view package_kind);

// The package of the first platform key present, or the manifest's own.
base::Result<PlatformEntry> choose_package(const UpdateManifest& manifest, std::string_view package_kind);

// Only a strictly higher version, build metadata included, is an update.
bool is_update(const base::SemVer& offered, const base::SemVer& current);

}  // namespace shell::updater
