#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

std::string base64_encode(std::string_view bytes);
// The whole text must be Base64: no white space, no missing or extra padding.
Result<std::string> base64_decode(std::string_view text);

}  // namespace base
