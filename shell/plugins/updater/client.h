#pragma once
// The updater as built from its settings, and the requests it sends.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/http/http_client.h"
#include "base/result.h"
#include "base/semver.h"
#include "shell/plugins/updater/environment.h"
#include "shell/plugins/updater/settings.h"

namespace shell::updater {

// The product token the updater sends as its user agent.
inline constexpr std::string_view kUserAgent = "vandrelith-updater/0.1.0";

struct Updater {
  UpdaterSettings settings;
  base::SemVer current_version;
  std::string package_kind = "unknown";
  std::string extra_ca_file;
  base::http::Headers headers;  // sent with every request; none are configured today
};

// The updater for this run: the settings read when the plugin was initialised, and the program's facts.
Updater build_updater(const UpdaterSettings& settings, const UpdaterEnvironment& environment);

// A GET of `url` with the updater's headers (and "Accept: <accept>" unless
// they hold an Accept header), user agent and TLS switches. A URL that does
// not parse, or is not https while insecure transport is off, is an error.
base::Result<base::http::Request> make_request(const Updater& updater, std::string_view url, std::string_view accept);

}  // namespace shell::updater
