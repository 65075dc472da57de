#include "context/api_scripts.h"

namespace context {

std::span<const std::string_view> api_script_list() { return {}; }

}  // namespace context
