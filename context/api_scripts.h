#pragma once
// The page-side API scripts the shell gives every web view when the global page API object is on.
#include <span>
#include <string_view>

namespace context {

// Constant texts of the program image; the list holds no scripts yet.
std::span<const std::string_view> api_script_list();

}  // namespace context
