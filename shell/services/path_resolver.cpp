/*
 * Resolves per-user folders from XDG environment variables, the home folder and the user-dirs
 * file. Each lookup reads the environment afresh through environment(), which treats an unset
 * variable and an empty one alike. xdg_user_dir parses user-dirs.dirs under the config home.
 * app_data_dir, download_dir and temp_dir serve their own callers and also directory(), which maps
 * a folder name to one of these sources and turns a missing folder into an error that names it.
 */
#include "shell/services/path_resolver.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace shell {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so XDG_DATA_HOME="" falls back to the home-based default
  // instead of giving a relative path.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Reads XDG_<key>_DIR from the user-dirs file: XDG_DOWNLOAD_DIR="$HOME/Downloads" or an absolute path.
std::optional<std::string> xdg_user_dir(const std::string& home, std::string_view name) {
  const auto config = environment("XDG_CONFIG_HOME");
  // With no XDG_CONFIG_HOME and no HOME there is nowhere to look, so no user directory is
  // reported.
  const std::string config_home = config ? *config : (home.empty() ? std::string() : home + "/.config");
  if (config_home.empty()) return std::nullopt;
  // A missing or unreadable file leaves the stream failed, so getline returns false at once and
  // the lookup ends with nullopt.
  std::ifstream file(config_home + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_" + std::string(name) + "_DIR=";
  while (std::getline(file, line)) {
    // rfind at position 0 tests for a prefix, so only lines starting with the key match; the first
    // matching line decides, and any later line with the same key is never read.
    if (line.rfind(key, 0) != 0) continue;
    std::string_view value = std::string_view(line).substr(key.size());
    // Only a double-quoted value is accepted; an unquoted one ends the lookup rather than being
    // skipped.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return std::nullopt;
      // Example: home "/home/u" and value "$HOME/Downloads" give "/home/u/Downloads"; the 5 drops
      // the five characters of "$HOME".
      path = home + std::string(value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      path = std::string(value);
    } else {
      // Other variables and relative values are not expanded; such an entry counts as no folder.
      return std::nullopt;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A folder set to the home folder itself means the user has no folder of that kind of its own.
    if (path == home) return std::nullopt;
    return path;
  }
  // No line with the key: each caller falls back to its own default, if it has one.
  return std::nullopt;
}

}  // namespace

std::string join_path(const std::string& directory, const std::string& name) {
  // An empty directory yields the bare name, not "/name".
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

base::Result<std::string> PathResolver::app_data_dir() const {
  // XDG_DATA_HOME is used as given, else HOME plus .local/share; either way the identifier is the
  // last part.
  if (auto data_home = environment("XDG_DATA_HOME")) return join_path(*data_home, identifier_);
  if (auto home = environment("HOME")) return join_path(*home + "/.local/share", identifier_);
  return base::make_error("the application data folder cannot be found");
}

base::Result<std::string> PathResolver::download_dir() const {
  // An unset HOME becomes "", which still allows a lookup through XDG_CONFIG_HOME but refuses
  // "$HOME" entries and the Downloads default.
  const std::string home = environment("HOME").value_or("");
  if (auto download = xdg_user_dir(home, "DOWNLOAD")) return *download;
  if (!home.empty()) return join_path(home, "Downloads");
  return base::make_error("the Downloads folder cannot be found");
}

// TMPDIR is returned as is, trailing slashes included; an empty TMPDIR counts as unset and gives
// /tmp.
std::string PathResolver::temp_dir() const { return environment("TMPDIR").value_or("/tmp"); }

base::Result<std::string> PathResolver::directory(std::string_view name) const {
  // HOME is read once here and shared by the lambdas below, so every branch sees the same value.
  const std::optional<std::string> home = environment("HOME");
  // An XDG base directory: its variable, else its place under the home folder.
  const auto base = [&](const char* variable, const char* under_home) -> std::optional<std::string> {
    if (auto value = environment(variable)) return value;
    if (home) return join_path(*home, under_home);
    return std::nullopt;
  };
  const auto user_dir = [&](std::string_view key) { return xdg_user_dir(home.value_or(""), key); };
  // Applied to base's result, so an application folder exists only when its base folder does.
  const auto app_dir = [&](std::optional<std::string> dir) -> std::optional<std::string> {
    if (!dir) return std::nullopt;
    return join_path(*dir, identifier_);
  };
  std::optional<std::string> found;
  if (name == "home") {
    found = home;
  } else if (name == "cache") {
    found = base("XDG_CACHE_HOME", ".cache");
  } else if (name == "config") {
    found = base("XDG_CONFIG_HOME", ".config");
  } else if (name == "data" || name == "local-data") {
    // On this desktop "data" and "local-data" name the same folder.
    found = base("XDG_DATA_HOME", ".local/share");
  } else if (name == "app-cache") {
    found = app_dir(base("XDG_CACHE_HOME", ".cache"));
  } else if (name == "app-config") {
    found = app_dir(base("XDG_CONFIG_HOME", ".config"));
  } else if (name == "app-data" || name == "app-local-data") {
    // An error from app_data_dir becomes an absent folder here and is reported below with the
    // requested name.
    if (auto dir = app_data_dir()) found = *dir;
  } else if (name == "app-log") {
    if (auto dir = app_data_dir()) found = join_path(*dir, "logs");
  } else if (name == "executable") {
    found = base("XDG_BIN_HOME", ".local/bin");
  } else if (name == "font") {
    if (auto data = base("XDG_DATA_HOME", ".local/share")) found = join_path(*data, "fonts");
  } else if (name == "runtime") {
    // runtime has no home fallback: without XDG_RUNTIME_DIR it is an error.
    found = environment("XDG_RUNTIME_DIR");
  } else if (name == "temp") {
    // temp always has a value, because temp_dir falls back to /tmp.
    found = temp_dir();
  } else if (name == "download") {
    if (auto dir = download_dir()) found = *dir;
  } else if (name == "desktop") {
    found = user_dir("DESKTOP");
    // Only desktop and download fall back to a folder under HOME when user-dirs.dirs has no entry.
    if (!found && home) found = join_path(*home, "Desktop");
  } else {
    // The remaining user directories come only from user-dirs.dirs; with no entry they are
    // reported missing.
    constexpr std::pair<std::string_view, std::string_view> kUserDirs[] = {
        {"audio", "MUSIC"},        {"document", "DOCUMENTS"}, {"picture", "PICTURES"},
        {"public", "PUBLICSHARE"}, {"template", "TEMPLATES"}, {"video", "VIDEOS"}};
    bool known = false;
    for (const auto& [dir_name, key] : kUserDirs) {
      if (dir_name != name) continue;
      known = true;
      found = user_dir(key);
    }
    // A name matched by no branch gives a different error from a known folder that is absent.
    if (!known) return base::make_error("unknown directory name");
  }
  // Example: "runtime" with XDG_RUNTIME_DIR unset gives "the runtime folder cannot be found on
  // this desktop".
  if (!found) return base::make_error("the " + std::string(name) + " folder cannot be found on this desktop");
  return *found;
}

}  // namespace shell
