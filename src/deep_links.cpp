/*
 * Handles second-instance launches and deep-link URLs by bringing the main window forward and
 * steering its page. on_second_instance hands the new process's arguments to the deep-link plugin
 * state, when one is registered, and then raises the main window. Links reach handle_deep_links,
 * which sends conversation links to the inbox and reloads the page for oauth-complete links.
 */
#include "src/deep_links.h"

#include "shell/plugins/deep_link/deep_link_plugin.h"
#include "src/app_hosts.h"
#include "src/setup.h"

namespace vandrelith {
namespace {

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

void on_second_instance(const shell::AppHandle& app, std::vector<std::string> args, std::string) {
  // An emitted link reaches on_deep_link_event and handle_deep_links inside this call.
  if (auto deep_link = app.try_state<shell::DeepLinkState>()) deep_link->handle_cli_arguments(app, args);
  if (auto window = app.get_window(kMainWindowLabel)) bring_forward(*window);
}

void on_deep_link_event(const shell::AppHandle& app, std::vector<base::Url> urls) {
  handle_deep_links(app, std::move(urls));
}

// Skips leading slashes and keeps the first path segment: "//abc-1/x" gives "abc-1", and "/a_b"
// gives an empty string, which the caller skips.
std::string conversation_identifier(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string_view identifier = path.substr(0, path.find('/'));
  if (identifier.empty()) return {};
  for (char c : identifier) {
    // The identifier is placed inside a quoted script string, so only letters, digits and '-' are
    // let through.
    if (!is_identifier_char(c)) return {};
  }
  return std::string(identifier);
}

void handle_deep_links(const shell::AppHandle& app, std::vector<base::Url> urls) {
  auto window = app.get_window(kMainWindowLabel);
  if (!window) return;
  bring_forward(*window);
  for (const base::Url& url : urls) {
    // Links without a host are skipped, and hosts other than the two below are ignored.
    if (!url.has_host()) continue;
    const std::string_view host = url.host();
    if (host == "conversation") {
      const std::string identifier = conversation_identifier(url.pathname());
      if (identifier.empty()) continue;
      (void)window->eval("window.location.href = '" + std::string(APP_BASE_URL) + "/inbox?conversation=" + identifier +
                         "';");
    } else if (host == "oauth-complete") {
      (void)window->eval("window.location.reload();");
    }
  }
}

}  // namespace vandrelith
