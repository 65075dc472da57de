#pragma once
// International domain names for the URL host parser.
#include <optional>
#include <string>
#include <string_view>

namespace base::url_detail {

// The ASCII form of a domain (well-formed UTF-8) that holds non-ASCII code points: UTS #46
// ToASCII, non-transitional, with the options URLs use (no hyphen, STD3 or DNS length rules; the
// bidi and joiner rules kept). nullopt when the domain is not valid. The caller checks the result
// for forbidden code points and emptiness.
std::optional<std::string> unicode_domain_to_ascii(std::string_view domain);

// Punycode (RFC 3492) of one label, without the "xn--" prefix; false on overflow.
bool punycode_encode(std::u32string_view input, std::string& out);
// The code points of a Punycode label (without "xn--"); nullopt when it does not decode.
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace base::url_detail
