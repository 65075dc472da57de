/*
 * Reads the updater's JSON settings into UpdaterSettings, stopping at the first member with a
 * wrong type or value; each error starts with "invalid updater settings: ". "endpoints" and
 * "pubkey" are required, while "windows" and the three switches keep their defaults when absent or
 * null.
 */
#include "shell/plugins/updater/settings.h"

namespace shell::updater {
namespace {

base::Error settings_error(const std::string& what) { return base::make_error("invalid updater settings: " + what); }

// A missing member or null takes the default; any other type is an error.
base::Status read_switch(const nlohmann::json& settings, const char* key, bool& out) {
  auto it = settings.find(key);
  if (it == settings.end() || it->is_null()) return base::Status::success();
  // A text such as "true" is an error, not read as a boolean.
  if (!it->is_boolean()) return settings_error(std::string("\"") + key + "\" is not a boolean");
  out = it->get<bool>();
  return base::Status::success();
}

base::Result<std::vector<std::string>> read_text_list(const nlohmann::json& value, const char* key) {
  // One item that is not a text fails the whole list; no partial list is returned.
  if (!value.is_array()) return settings_error(std::string("\"") + key + "\" is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return settings_error(std::string("\"") + key + "\" holds a value that is not a text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

base::Status read_windows(const nlohmann::json& settings, UpdaterSettings& out) {
  auto windows = settings.find("windows");
  if (windows == settings.end() || windows->is_null()) return base::Status::success();
  if (!windows->is_object()) return settings_error("\"windows\" is not an object");

  // An absent or null installMode keeps kPassive; the three names must match exactly, including
  // case.
  if (auto mode = windows->find("installMode"); mode != windows->end() && !mode->is_null()) {
    if (!mode->is_string()) return settings_error("\"installMode\" is not a text");
    const auto& text = mode->get_ref<const std::string&>();
    if (text == "basicUi")
      out.install_mode = InstallMode::kBasicUi;
    else if (text == "quiet")
      out.install_mode = InstallMode::kQuiet;
    else if (text == "passive")
      out.install_mode = InstallMode::kPassive;
    else
      return settings_error("unknown \"installMode\" " + text);
  }
  // A given list replaces the default empty one.
  if (auto args = windows->find("installerArgs"); args != windows->end() && !args->is_null()) {
    auto list = read_text_list(*args, "installerArgs");
    if (!list) return list.error();
    out.installer_args = std::move(list).value();
  }
  return base::Status::success();
}

}  // namespace

base::Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& settings) {
  if (!settings.is_object()) return settings_error("not an object");
  UpdaterSettings out;

  auto endpoints = settings.find("endpoints");
  // Unlike the optional members, a null "endpoints" gets no default: it reaches read_text_list and
  // fails as not a list.
  if (endpoints == settings.end()) return settings_error("\"endpoints\" is missing");
  auto list = read_text_list(*endpoints, "endpoints");
  if (!list) return list.error();
  if (list->empty()) return settings_error("\"endpoints\" is empty");
  out.endpoints = std::move(list).value();

  auto pubkey = settings.find("pubkey");
  // Only the type is checked here; the Base64 and the key format are checked when a package is
  // verified.
  if (pubkey == settings.end() || !pubkey->is_string()) return settings_error("\"pubkey\" is missing or not a text");
  out.pubkey = pubkey->get<std::string>();

  if (auto windows = read_windows(settings, out); !windows) return windows.error();
  // Each switch is paired with a pointer to its field, so one loop fills all three and the first
  // bad one stops parsing.
  for (auto [key, target] :
       {std::pair{"dangerousAcceptInvalidCerts", &out.dangerous_accept_invalid_certs},
        std::pair{"dangerousAcceptInvalidHostnames", &out.dangerous_accept_invalid_hostnames},
        std::pair{"dangerousInsecureTransportProtocol", &out.dangerous_insecure_transport_protocol}}) {
    if (auto read = read_switch(settings, key, *target); !read) return read.error();
  }

  return out;
}

}  // namespace shell::updater
