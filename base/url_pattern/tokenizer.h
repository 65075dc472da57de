#pragma once
// The lexical tokens of URL pattern strings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base::url_pattern_detail {

enum class TokenType : std::uint8_t {
  kOpen,           // "{"
  kClose,          // "}"
  kRegexp,         // "(...)": the value is the text inside the parentheses
  kName,           // ":name": the value is the name
  kChar,           // any other code point
  kEscapedChar,    // "\c": the value is c
  kOtherModifier,  // "?" or "+"
  kAsterisk,       // "*"
  kEnd,
  kInvalidChar,  // only under the lenient policy
};

struct Token {
  TokenType type = TokenType::kInvalidChar;
  std::size_t index = 0;   // byte offset of the token's first code point in the input
  std::string_view value;  // a view of the input, which must outlive the token
};

enum class TokenizePolicy : std::uint8_t { kStrict, kLenient };

// The input must be well-formed UTF-8. Under the strict policy a malformed token is an error;
// under the lenient one it becomes an invalid-char token.
// https://urlpattern.spec.whatwg.org/#tokenize
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, bool first);

}  // namespace base::url_pattern_detail
