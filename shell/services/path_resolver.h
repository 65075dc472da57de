#pragma once
// The per-user folders the shell offers, as this desktop places them.
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {

class PathResolver {
 public:
  static constexpr const char* kStateName = "the path resolver (shell::PathResolver)";
  explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}

  // The user's application-data folder joined with the application identifier:
  // $XDG_DATA_HOME, else $HOME/.local/share; an error when neither is set.
  base::Result<std::string> app_data_dir() const;
  // The user's Downloads folder: the XDG user directory DOWNLOAD, else $HOME/Downloads.
  base::Result<std::string> download_dir() const;
  // The system temporary directory: $TMPDIR, else /tmp.
  std::string temp_dir() const;
  // A folder by its name: the XDG base directories "home", "cache", "config", "data", "local-data", "runtime",
  // "executable" ($XDG_BIN_HOME) and "font"; the application's "app-cache", "app-config", "app-data",
  // "app-local-data" and "app-log"; "temp"; and the XDG user directories "audio", "desktop", "document",
  // "download", "picture", "public", "template" and "video". An error for another name or a folder this desktop
  // does not have.
  base::Result<std::string> directory(std::string_view name) const;

 private:
  std::string identifier_;
};

// "a" + "/" + "b", without doubling a separator.
std::string join_path(const std::string& directory, const std::string& name);

}  // namespace shell
