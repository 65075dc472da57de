#pragma once
// Links of the application's own URL schemes: taken from a command line, kept as the current link, and announced
// as the app event "deep-link://new-url".
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "shell/app/plugin.h"

namespace shell {

class DeepLinkState {
 public:
  static constexpr const char* kStateName = "the deep-link state (shell::DeepLinkState)";
  explicit DeepLinkState(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  // Takes a command line (program path first): exactly one argument after it that parses as a URL of one of the
  // schemes becomes the current link and is emitted; anything else does nothing.
  void handle_cli_arguments(const AppHandle& app, const std::vector<std::string>& args);
  // Calls handler with the URLs of every "deep-link://new-url" event whose payload decodes; never removed.
  void on_open_url(const AppHandle& app, std::function<void(std::vector<base::Url>)> handler) const;
  std::vector<base::Url> current() const;

 private:
  std::vector<std::string> schemes_;
  mutable std::recursive_mutex mutex_;
  std::vector<base::Url> current_;
};

class DeepLinkPlugin : public Plugin {
 public:
  std::string name() const override { return "deep-link"; }
  // Reads {"desktop": {"schemes": [...]}} and applies the command-line handling to the process's own arguments.
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
