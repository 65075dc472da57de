#pragma once
// Regular expressions written for JavaScript (with its "v" flag, which URL patterns use) rewritten
// for PCRE2, so that they match what a web browser matches and so that PCRE2's own syntax (inline
// options, possessive quantifiers, its escapes) stays out.
#include <string>
#include <string_view>

#include "base/result.h"

namespace base::url_pattern_detail {

// Appends the PCRE2 form of an ASCII JavaScript regular expression source to out; an error for
// syntax that JavaScript refuses or that has no PCRE2 form here ("\q{...}" strings in classes).
Status append_ecmascript_regexp(std::string& out, std::string_view source);

// JavaScript's "." (any code point but a line terminator), in PCRE2 syntax.
inline constexpr std::string_view kEcmascriptDot = "[^\\n\\r\\x{2028}\\x{2029}]";

// The number of capturing groups in a PCRE2 pattern written by append_ecmascript_regexp.
int count_capturing_groups(std::string_view pcre_pattern);

}  // namespace base::url_pattern_detail
