/*
 * Hands out the build-embedded page API scripts, or nothing when the configuration's
 * with_global_api flag is off.
 */
#include "context/api_scripts.h"

namespace context {

std::span<const std::string_view> api_script_list() { return detail::kApiScriptTexts; }

std::optional<std::span<const std::string_view>> page_api_scripts_for(const shell::AppConfiguration& configuration) {
  if (!configuration.app.with_global_api) return std::nullopt;
  return api_script_list();
}

}  // namespace context
