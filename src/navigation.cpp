#include "src/navigation.h"

#include <array>
#include <string>

#include "shell/bridge/local_content.h"
#include "shell/plugins/opener/opener_plugin.h"
#include "src/app_hosts.h"

namespace vandrelith {
namespace {

// Sign-in and social hosts whose pages stay in the window, with every host under them.
constexpr std::array<std::string_view, 13> ALLOWED_AUTH_HOSTS{
    "accounts.google.com",        // Google accounts
    "accounts.youtube.com",       // YouTube accounts
    "oauth2.googleapis.com",      // Google OAuth 2 tokens
    "googleusercontent.com",      // Google user content
    "login.microsoftonline.com",  // Microsoft online services
    "login.live.com",             // Microsoft Live
    "login.microsoft.com",        // Microsoft
    "linkedin.com",
    "facebook.com",
    "tiktok.com",
    "twitter.com",
    "x.com",
    "instagram.com",
};

constexpr std::string_view kDefaultDownloadName = "download";

}  // namespace

bool is_allowed_auth_host(std::string_view host) {
  for (std::string_view entry : ALLOWED_AUTH_HOSTS) {
    if (host == entry) return true;
    if (host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

bool on_navigation(const shell::AppHandle& app, const base::Url& target) {
  const std::string_view scheme = target.scheme();
  // Packaged pages never show in the main window: they would be local pages with local grants.
  const bool local_content = scheme == shell::kLocalContentScheme;
  if (!local_content && scheme != "http" && scheme != "https") return true;
  if (!local_content && target.has_host()) {
    const std::string_view host = target.host();
    if (host == APP_HOSTS[0] || host == APP_HOSTS[1]) return true;
    if (is_allowed_auth_host(host)) return true;
  }
  (void)shell::open_url(app, target.href());
  return false;
}

bool on_download(const shell::AppHandle& app, shell::Window, shell::DownloadEvent& event) {
  if (event.kind != shell::DownloadEvent::Kind::kRequested) return true;
  if (!event.destination.empty()) return true;
  auto downloads = app.path().download_dir();
  if (!downloads) return true;

  // The last non-empty piece of the URL's text, cut at its first "?"; not percent-decoded.
  const std::string& text = event.url.href();
  std::string_view name;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto slash = rest.rfind('/');
    const std::string_view piece = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (!piece.empty()) {
      name = piece.substr(0, piece.find('?'));
      break;
    }
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
  }
  // The file always lands directly in the Downloads folder.
  if (name.empty() || name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos ||
      name == "." || name == "..") {
    name = kDefaultDownloadName;
  }
  event.destination = shell::join_path(*downloads, std::string(name));
  return true;
}

}  // namespace vandrelith
