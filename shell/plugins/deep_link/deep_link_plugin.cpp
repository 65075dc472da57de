/*
 * Keeps the deep links the program was started with and shares them with pages. At startup,
 * initialize reads the accepted schemes from the settings, registers the state and checks the
 * program's arguments. A matching link becomes the current one and is emitted as an event, and
 * on_open_url subscribes to that event. current_ is guarded by the mutex and is read by the
 * get_current command.
 */
#include "shell/plugins/deep_link/deep_link_plugin.h"

#include <algorithm>

#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/plugins/deep_link/payload.h"

namespace shell {

void DeepLinkState::handle_cli_arguments(const AppHandle& app, const std::vector<std::string>& args) {
  if (args.size() != 2) return;
  auto url = base::Url::parse(args[1]);
  if (!url) return;
  // With no schemes configured, every link is ignored.
  if (std::find(schemes_.begin(), schemes_.end(), url->scheme()) == schemes_.end()) return;
  std::lock_guard lock(mutex_);
  // The new link replaces any earlier ones rather than adding to them.
  current_ = {*url};
  app.emit(std::string(kDeepLinkEvent), encode_deep_link_payload(current_));
}

void DeepLinkState::on_open_url(const AppHandle& app, std::function<void(std::vector<base::Url>)> handler) const {
  app.listen(std::string(kDeepLinkEvent), [handler = std::move(handler)](const AppEvent& event) {
    // Payloads that do not decode are dropped without calling the handler.
    if (auto urls = decode_deep_link_payload(event.payload)) handler(std::move(*urls));
  });
}

std::vector<base::Url> DeepLinkState::current() const {
  std::lock_guard lock(mutex_);
  // The vector is returned by value, so the caller's copy stays valid after the lock is released.
  return current_;
}

base::Status DeepLinkPlugin::initialize(AppHandle& app, const nlohmann::json& settings) {
  std::vector<std::string> schemes;
  // Reads settings.desktop.schemes. A missing or misshaped part gives no schemes, and non-string
  // entries are skipped.
  if (settings.is_object() && settings.contains("desktop") && settings["desktop"].is_object()) {
    const auto& desktop = settings["desktop"];
    if (desktop.contains("schemes") && desktop["schemes"].is_array()) {
      for (const auto& scheme : desktop["schemes"]) {
        if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
      }
    }
  }
  auto state = std::make_shared<DeepLinkState>(std::move(schemes));
  // The state is managed before the arguments are handled, so get_current can already find it.
  app.manage(state);
  // No listener exists yet, so a link that starts the program stays only as the current link.
  state->handle_cli_arguments(app, app.arguments());
  return {};
}

namespace {

// The current links, or null when there is none.
commands::Answer get_current(const commands::CommandCall& call) {
  const auto urls = call.app.state<DeepLinkState>().current();
  // An empty list answers null rather than [].
  if (urls.empty()) return nlohmann::json(nullptr);
  nlohmann::json list = nlohmann::json::array();
  // Each link is given as its href string.
  for (const auto& url : urls) list.push_back(url.href());
  return list;
}

constexpr commands::PluginCommand<> kCommands[] = {{"get_current", get_current}};

}  // namespace

bool DeepLinkPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
