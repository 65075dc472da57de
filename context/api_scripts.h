#pragma once
// The page-side API scripts the shell gives every web view when the global page API object is on.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "shell/config/app_configuration.h"

namespace context {

// The core library (the global page API object __VANDRELITH__ with its namespaces), then the deep-link,
// notification, opener, process and updater scripts, each adding its member to that object.
inline constexpr std::size_t kApiScriptCount = 6;

// Constant texts of the program image, each a plain script that ends with a line break.
std::span<const std::string_view> api_script_list();

// The list when the configuration turns the global page API object on; otherwise no page gets the scripts.
std::optional<std::span<const std::string_view>> page_api_scripts_for(const shell::AppConfiguration& configuration);

namespace detail {
// Made at build time by context/tools/embed_page_api.cpp.
extern const std::string_view kApiScriptTexts[kApiScriptCount];
}  // namespace detail

}  // namespace context
