#pragma once
// The page-to-native command bridge: the scripts it gives pages, and the checks and dispatch of each page call.
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/platform.h"
#include "shell/app_handle.h"
#include "shell/window.h"

namespace shell {

// Every start script a web view gets, in order: the bridge's own, the plugins', then the page API scripts.
std::vector<std::string> web_view_start_scripts(const AppHandle& app);

// A message a page posted to the bridge channel: {"cmd": text, "args": object, "key": invoke key} (or, for a raw
// bytes payload, "bytes": true). `page_url` is the calling web view's URL as the native side knows it.
void handle_page_message(const AppHandle& app, const Window& window, std::string_view page_url,
                         std::string_view message_json, backend::PageReply reply);

}  // namespace shell
