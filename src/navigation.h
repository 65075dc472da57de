#pragma once
// Which links stay in the main window, which go to the default browser, and where downloads land.
#include <string_view>

#include "base/url/url.h"
#include "shell/app/app_handle.h"
#include "shell/windows/window.h"

namespace vandrelith {

// True lets the main window navigate; false hands the link to the default browser and keeps the page.
bool on_navigation(const shell::AppHandle& app, const base::Url& target);
// True when host is, or lies under, one of the outside sign-in hosts.
bool is_allowed_auth_host(std::string_view host);
// Places a download that has no destination in the Downloads folder; always lets it go on.
bool on_download(const shell::AppHandle& app, shell::Window webview, shell::DownloadEvent& event);

}  // namespace vandrelith
