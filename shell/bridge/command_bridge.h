#pragma once
// The page-to-native command bridge: the scripts it gives pages, and the checks and dispatch of each page call.
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/platform.h"
#include "shell/app/app_handle.h"
#include "shell/windows/window.h"

namespace shell {

// Every start script a web view gets, in order: the bridge's own, the plugins', then the page API scripts.
std::vector<std::string> web_view_start_scripts(const AppHandle& app);

// A message a page posted to the bridge channel: the invoke key, a line break, then the call
// {"cmd": text, "args": object} (or, for a raw bytes payload, {"cmd": text, "bytes": Base64 text}).
// `sender_origin` is the origin of the document that sent it, as the engine reports it: never what the call says.
void handle_page_message(const AppHandle& app, const Window& window, std::string_view sender_origin,
                         std::string_view message, backend::PageReply reply);

// The message that carries `call_json` with `invoke_key`, as the bridge script posts it.
std::string page_message(std::string_view invoke_key, std::string_view call_json);

}  // namespace shell
