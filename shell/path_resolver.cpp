/*
 * Finds the application's data, download and temporary folders from the XDG variables and HOME,
 * following the Linux layout. Every lookup treats an unset or empty variable as absent, and
 * app_data_dir places the identifier under the data folder.
 */
#include "shell/path_resolver.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

namespace shell {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so XDG_DATA_HOME set to nothing falls back to HOME.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Reads XDG_DOWNLOAD_DIR from the user-dirs file: XDG_DOWNLOAD_DIR="$HOME/Downloads" or an absolute path.
std::optional<std::string> xdg_download_dir(const std::string& home) {
  const auto config = environment("XDG_CONFIG_HOME");
  const std::string config_home = config ? *config : (home.empty() ? std::string() : home + "/.config");
  // With neither XDG_CONFIG_HOME nor HOME there is no user-dirs file to read.
  if (config_home.empty()) return std::nullopt;
  std::ifstream file(config_home + "/user-dirs.dirs");
  std::string line;
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
  while (std::getline(file, line)) {
    // Only lines that start exactly with the key count; the first such line decides, even when its
    // value is then refused.
    if (line.rfind(key, 0) != 0) continue;
    std::string_view value = std::string_view(line).substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return std::nullopt;
      // Example: with HOME=/home/u, "$HOME/Downloads" becomes /home/u/Downloads, since the five
      // characters of $HOME are replaced.
      path = home + std::string(value.substr(5));
    } else if (!value.empty() && value.front() == '/') {
      path = std::string(value);
    } else {
      return std::nullopt;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A folder set to the home folder itself means the user has no Downloads folder of its own.
    if (path == home) return std::nullopt;
    return path;
  }
  return std::nullopt;
}

}  // namespace

// An empty directory gives the bare name, and a trailing slash is not doubled, so "/tmp/" and
// "/tmp" both give /tmp/name.
std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

base::Result<std::string> PathResolver::app_data_dir() const {
  if (auto data_home = environment("XDG_DATA_HOME")) return join_path(*data_home, identifier_);
  if (auto home = environment("HOME")) return join_path(*home + "/.local/share", identifier_);
  return base::make_error("the application data folder cannot be found");
}

base::Result<std::string> PathResolver::download_dir() const {
  const std::string home = environment("HOME").value_or("");
  if (auto download = xdg_download_dir(home)) return *download;
  // Reached when the user-dirs file is missing or unreadable, or has no usable entry.
  if (!home.empty()) return join_path(home, "Downloads");
  return base::make_error("the Downloads folder cannot be found");
}

std::string PathResolver::temp_dir() const { return environment("TMPDIR").value_or("/tmp"); }

}  // namespace shell
