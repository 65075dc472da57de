#pragma once
// A second launch and the deep links it brings: routed into the web application's page.
#include <string>
#include <vector>

#include "base/url/url.h"
#include "shell/app/app_handle.h"

namespace vandrelith {

void on_second_instance(const shell::AppHandle& app, std::vector<std::string> args, std::string directory);
void on_deep_link_event(const shell::AppHandle& app, std::vector<base::Url> urls);
void handle_deep_links(const shell::AppHandle& app, std::vector<base::Url> urls);

// The conversation identifier of a "conversation" link's path, or empty when it has none that qualifies.
std::string conversation_identifier(std::string_view path);

}  // namespace vandrelith
