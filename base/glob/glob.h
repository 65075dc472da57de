#pragma once
// Glob patterns, compiled once and matched against a whole text, case-sensitively.
//
// Syntax:
//   *        any run of characters, "/" included (so "**" means the same)
//   ?        any one character
//   [abc]    one of the characters listed; "a-z" within is a range; "[!...]" or "[^...]" negates.
//            A "]" first in the class (after any "!" or "^") stands for itself, as does a "-" first or last.
//   \c       the character c itself (so "\*" is a star)
// Everything else stands for itself. A character is a UTF-8 code point; bytes of the text that are
// not well-formed UTF-8 each count as one character.
//
// A pattern is invalid when a "[" class is not closed, a range runs backwards ("[z-a]"), a "\" ends the
// pattern, or the pattern is not well-formed UTF-8.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

class Glob {
 public:
  static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

  friend bool operator==(const Glob& a, const Glob& b) { return a.text_ == b.text_; }

  struct Range {
    char32_t first;
    char32_t last;
  };
  // One step of the compiled pattern.
  struct Token {
    enum Kind : std::uint8_t { kLiteral, kAnyChar, kClass, kStar };
    explicit Token(Kind k) : kind(k) {}
    Kind kind;
    bool negated = false;       // kClass
    std::string literal;        // kLiteral: a run of plain bytes
    std::vector<Range> ranges;  // kClass
  };

 private:
  enum Shape : std::uint8_t { kExact, kPrefix, kGeneral };

  Glob() = default;
  bool matches_tokens(std::string_view text) const;

  std::string text_;
  Shape shape_ = kGeneral;
  std::string fixed_;  // kExact: the whole text; kPrefix: the text before the one trailing "*"
  std::vector<Token> tokens_;
};

}  // namespace base
