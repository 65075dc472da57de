#include "base/glob/glob.h"

#include "base/url/url_chars.h"

namespace base {
namespace {

using url_detail::decode_utf8;

// The next character of text at i, advancing i; an ill-formed byte counts as a character of its own,
// which no class range holds.
char32_t next_char(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  const std::int32_t c = decode_utf8(text, i);
  if (c >= 0) return static_cast<char32_t>(c);
  i = start + 1;
  return 0xFFFFFFFFu;
}

bool class_holds(const Glob::Token& token, char32_t c) {
  bool found = false;
  for (const Glob::Range& range : token.ranges) {
    if (c >= range.first && c <= range.last) {
      found = true;
      break;
    }
  }
  return found != token.negated;
}

// Matches one single-character token at text[i], advancing i on success.
bool match_one(const Glob::Token& token, std::string_view text, std::size_t& i) {
  if (i >= text.size()) return false;
  std::size_t next = i;
  const char32_t c = next_char(text, next);
  if (token.kind == Glob::Token::kClass && !class_holds(token, c)) return false;
  i = next;
  return true;
}

Result<Glob::Token> parse_class(std::string_view pattern, std::size_t& i) {
  Glob::Token token(Glob::Token::kClass);
  const std::size_t open = i;
  ++i;  // "["
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    token.negated = true;
    ++i;
  }
  bool first = true;
  while (true) {
    if (i >= pattern.size()) return make_error("unclosed \"[\" at offset " + std::to_string(open));
    if (pattern[i] == ']' && !first) {
      ++i;
      return token;
    }
    first = false;
    if (pattern[i] == '\\') {
      ++i;
      if (i >= pattern.size()) return make_error("unclosed \"[\" at offset " + std::to_string(open));
    }
    const char32_t low = next_char(pattern, i);
    char32_t high = low;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      ++i;
      if (pattern[i] == '\\') {
        ++i;
        if (i >= pattern.size()) return make_error("unclosed \"[\" at offset " + std::to_string(open));
      }
      high = next_char(pattern, i);
      if (high < low) return make_error("backward range in \"[\" class at offset " + std::to_string(open));
    }
    token.ranges.push_back({low, high});
  }
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  if (!url_detail::is_valid_utf8(pattern)) return make_error("glob pattern is not valid UTF-8");
  Glob glob;
  glob.text_ = std::string(pattern);
  std::size_t i = 0;
  auto literal_token = [&glob]() -> std::string& {
    if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::kLiteral) {
      glob.tokens_.push_back(Token(Token::kLiteral));
    }
    return glob.tokens_.back().literal;
  };
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '*') {
      ++i;
      // A run of stars means what one star means.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::kStar) glob.tokens_.push_back(Token(Token::kStar));
    } else if (c == '?') {
      ++i;
      glob.tokens_.push_back(Token(Token::kAnyChar));
    } else if (c == '[') {
      Result<Token> token = parse_class(pattern, i);
      if (!token) return token.error();
      glob.tokens_.push_back(std::move(token).value());
    } else if (c == '\\') {
      if (i + 1 >= pattern.size()) return make_error("glob pattern ends in an escape \"\\\"");
      const std::size_t start = i + 1;
      i = start;
      next_char(pattern, i);
      literal_token().append(pattern.substr(start, i - start));
    } else {
      literal_token().push_back(c);
      ++i;
    }
  }

  if (glob.tokens_.empty()) {
    glob.shape_ = kExact;
  } else if (glob.tokens_.size() == 1 && glob.tokens_[0].kind == Token::kLiteral) {
    glob.shape_ = kExact;
    glob.fixed_ = glob.tokens_[0].literal;
  } else if (glob.tokens_.back().kind == Token::kStar &&
             (glob.tokens_.size() == 1 || (glob.tokens_.size() == 2 && glob.tokens_[0].kind == Token::kLiteral))) {
    glob.shape_ = kPrefix;
    if (glob.tokens_.size() == 2) glob.fixed_ = glob.tokens_[0].literal;
  }
  if (glob.shape_ != kGeneral) glob.tokens_.clear();
  return glob;
}

bool Glob::matches(std::string_view text) const {
  switch (shape_) {
    case kExact: return text == fixed_;
    case kPrefix: return text.substr(0, fixed_.size()) == fixed_;
    case kGeneral: break;
  }
  return matches_tokens(text);
}

// Walks the tokens left to right. On a mismatch after a star, the star takes one more character and the
// tokens after it are tried again from there; every token other than a star matches a fixed amount, so going
// back to the last star alone finds a match whenever there is one.
bool Glob::matches_tokens(std::string_view text) const {
  std::size_t t = 0;  // token
  std::size_t i = 0;  // byte of text
  std::size_t star_token = SIZE_MAX;
  std::size_t star_text = 0;
  while (true) {
    bool advanced = false;
    if (t < tokens_.size()) {
      const Token& token = tokens_[t];
      switch (token.kind) {
        case Token::kStar:
          star_token = ++t;
          star_text = i;
          continue;
        case Token::kLiteral:
          if (text.substr(i, token.literal.size()) == token.literal) {
            i += token.literal.size();
            advanced = true;
          }
          break;
        case Token::kAnyChar:
        case Token::kClass: advanced = match_one(token, text, i); break;
      }
      if (advanced) {
        ++t;
        continue;
      }
    } else if (i == text.size() || star_token == tokens_.size()) {
      return true;  // all tokens used, or the last is a star that takes the rest
    }
    if (star_token == SIZE_MAX || star_text >= text.size()) return false;
    next_char(text, star_text);
    t = star_token;
    i = star_text;
  }
}

}  // namespace base
