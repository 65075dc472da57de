#pragma once
// The version of the web-view shell itself, as pages ask for it.
#include <string_view>

namespace shell {

inline constexpr std::string_view kShellVersion = "0.1.0";

}  // namespace shell
