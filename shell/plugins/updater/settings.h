#pragma once
// The updater's settings, read from its entry of the plugin settings.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace shell::updater {

enum class InstallMode { kBasicUi, kQuiet, kPassive };

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates, tried in order
  std::string pubkey;                  // Base64 of a minisign public key file
  InstallMode install_mode = InstallMode::kPassive;
  std::vector<std::string> installer_args;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool dangerous_insecure_transport_protocol = false;
};

// An object with "endpoints" (a non-empty list of texts) and "pubkey" (a
// text); "windows" ("installMode", "installerArgs") and the three
// "dangerous..." switches are optional. Other members are ignored.
base::Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& settings);

}  // namespace shell::updater
