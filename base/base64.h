#pragma once
// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

std::string base64_encode(std::string_view bytes);
// Appends the Base64 of `bytes` to `out`: a large text is written once, in its place.
void base64_append(std::string& out, std::string_view bytes);
// The length of the bytes that `text` decodes to, when it is Base64 at all; read before anything is decoded.
std::optional<std::size_t> base64_decoded_size(std::string_view text);
// The whole text must be Base64: no white space, no missing or extra padding.
Result<std::string> base64_decode(std::string_view text);

}  // namespace base
