/*
 * Turns a URL pattern string into a list of parts, and turns such a list back into a pattern
 * string. parse_a_pattern_string tokenizes the input strictly and hands the tokens to
 * PatternParser, which reads them in order. Literal text is collected in a pending value and
 * flushed as a fixed-text part before each later part, so parts keep source order. Each text piece
 * goes through the caller's encoding callback. generate_a_pattern_string walks the parts in the
 * other direction, adding "{...}" groups and escapes wherever the plain form would parse back
 * differently.
 */
#include "base/url_pattern/pattern_parser.h"

#include <optional>

#include "base/url/url_chars.h"
#include "base/url_pattern/tokenizer.h"

namespace base::url_pattern_detail {
namespace {

// A byte sequence that decode_utf8 cannot read gives U+FFFD rather than failing, so callers always
// get a code point to test.
char32_t first_code_point(std::string_view text) {
  std::size_t i = 0;
  const std::int32_t c = url_detail::decode_utf8(text, i);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Fixed-text parts keep an empty name, prefix and suffix. So they never match a group name in
// is_a_duplicate_name.
Part fixed_text_part(std::string value, PartModifier modifier) {
  Part part{};
  part.type = PartType::kFixedText;
  part.value = std::move(value);
  part.modifier = modifier;
  return part;
}

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
 public:
  // The segment wildcard regexp is kept so that add_a_part can recognise a regexp token that
  // spells it out.
  PatternParser(std::vector<Token> tokens, EncodingCallback encoding_callback, std::string segment_wildcard_regexp)
      : token_list_(std::move(tokens)),
        encoding_callback_(encoding_callback),
        segment_wildcard_regexp_(std::move(segment_wildcard_regexp)) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
  Result<std::vector<Part>> run(const Options& options) {
    // A char token is tried first, so that a following name or regexp can take it as its prefix.
    // For ":id" there is no char token; for "/:id" the "/" is a candidate prefix.
    while (index_ < token_list_.size()) {
      const Token* char_token = try_to_consume_a_token(TokenType::kChar);
      const Token* name_token = try_to_consume_a_token(TokenType::kName);
      const Token* regexp_or_wildcard_token = try_to_consume_a_regexp_or_wildcard_token(name_token);
      if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
        std::string prefix;
        if (char_token != nullptr) prefix = std::string(char_token->value);
        // Only the configured prefix code point becomes a prefix. With prefix "/", the "a" of
        // "a:id" joins the pending fixed text, and the name is added with no prefix.
        if (!prefix.empty() && prefix != options.prefix_code_point) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        // Flushing here puts the pending fixed text ahead of the new part in part_list_.
        if (Status s = maybe_add_a_part_from_the_pending_fixed_value(); !s) return s.error();
        const Token* modifier_token = try_to_consume_a_modifier_token();
        if (Status s = add_a_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token); !s) {
          return s.error();
        }
        continue;
      }
      // A char that no name or regexp follows is plain text.
      const Token* fixed_token = char_token;
      if (fixed_token == nullptr) fixed_token = try_to_consume_a_token(TokenType::kEscapedChar);
      if (fixed_token != nullptr) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      // A "{...}" group: leading text, an optional name and regexp or wildcard, trailing text, "}"
      // and then an optional modifier.
      const Token* open_token = try_to_consume_a_token(TokenType::kOpen);
      if (open_token != nullptr) {
        const std::string prefix = consume_text();
        name_token = try_to_consume_a_token(TokenType::kName);
        regexp_or_wildcard_token = try_to_consume_a_regexp_or_wildcard_token(name_token);
        const std::string suffix = consume_text();
        if (try_to_consume_a_token(TokenType::kClose) == nullptr) return make_error("a \"{\" group is not closed");
        const Token* modifier_token = try_to_consume_a_modifier_token();
        if (Status s = add_a_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token); !s) {
          return s.error();
        }
        continue;
      }
      // Any other token must be the end; the error names the token's value and its offset in the
      // input.
      if (Status s = maybe_add_a_part_from_the_pending_fixed_value(); !s) return s.error();
      if (try_to_consume_a_token(TokenType::kEnd) == nullptr) {
        return make_error("unexpected \"" + std::string(token_list_[index_].value) + "\" in pattern at offset " +
                          std::to_string(token_list_[index_].index));
      }
    }
    return std::move(part_list_);
  }

 private:
  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
  const Token* try_to_consume_a_token(TokenType type) {
    const Token& next_token = token_list_[index_];
    if (next_token.type != type) return nullptr;
    ++index_;
    return &next_token;
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
  const Token* try_to_consume_a_modifier_token() {
    // "?" and "+" are tried before "*", because "*" is a separate token type that can also act as
    // a wildcard.
    if (const Token* token = try_to_consume_a_token(TokenType::kOtherModifier)) return token;
    return try_to_consume_a_token(TokenType::kAsterisk);
  }

  // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
  const Token* try_to_consume_a_regexp_or_wildcard_token(const Token* name_token) {
    const Token* token = try_to_consume_a_token(TokenType::kRegexp);
    // "*" counts as a wildcard only when no name precedes it. In ":id*" it is left for the
    // modifier check, so the name gets kZeroOrMore.
    if (name_token == nullptr && token == nullptr) token = try_to_consume_a_token(TokenType::kAsterisk);
    return token;
  }

  // https://urlpattern.spec.whatwg.org/#consume-text
  std::string consume_text() {
    // Takes chars and escaped chars until any other token, so "{a\:b:id}" yields a prefix that
    // ends before ":id".
    std::string result;
    while (true) {
      const Token* token = try_to_consume_a_token(TokenType::kChar);
      if (token == nullptr) token = try_to_consume_a_token(TokenType::kEscapedChar);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
  Status maybe_add_a_part_from_the_pending_fixed_value() {
    // pending_fixed_value_ is cleared only after the callback succeeds; on failure it keeps its
    // text.
    if (pending_fixed_value_.empty()) return Status::success();
    Result<std::string> encoded_value = encoding_callback_(pending_fixed_value_);
    if (!encoded_value) return encoded_value.error();
    pending_fixed_value_.clear();
    part_list_.push_back(fixed_text_part(std::move(encoded_value).value(), PartModifier::kNone));
    return Status::success();
  }

  // https://urlpattern.spec.whatwg.org/#add-a-part
  Status add_a_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard_token,
                    const std::string& suffix, const Token* modifier_token) {
    PartModifier modifier = PartModifier::kNone;
    if (modifier_token != nullptr) {
      if (modifier_token->value == "?") {
        modifier = PartModifier::kOptional;
      } else if (modifier_token->value == "*") {
        modifier = PartModifier::kZeroOrMore;
      } else if (modifier_token->value == "+") {
        modifier = PartModifier::kOneOrMore;
      }
    }
    // With no name, no regexp and no modifier, "{text}" adds nothing of its own; its text runs
    // into the surrounding fixed text.
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr && modifier == PartModifier::kNone) {
      // A "{text}" group joins the text around it.
      pending_fixed_value_ += prefix;
      return Status::success();
    }
    if (Status s = maybe_add_a_part_from_the_pending_fixed_value(); !s) return s;
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
      // "{text}?": the modifier keeps it a part of its own.
      if (prefix.empty()) return Status::success();
      Result<std::string> encoded_value = encoding_callback_(prefix);
      if (!encoded_value) return encoded_value.error();
      part_list_.push_back(fixed_text_part(std::move(encoded_value).value(), modifier));
      return Status::success();
    }
    std::string regexp_value;
    // A bare name such as ":id" matches one segment.
    if (regexp_or_wildcard_token == nullptr) {
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard_token->type == TokenType::kAsterisk) {
      regexp_value = kFullWildcardRegexpValue;
    } else {
      regexp_value = std::string(regexp_or_wildcard_token->value);
    }
    // A regexp token spelling out a wildcard is that wildcard.
    PartType type = PartType::kRegexp;
    // If the regexp text equals the generated segment wildcard, the part becomes kSegmentWildcard
    // with an empty value, the same as a bare name.
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::kSegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexpValue) {
      type = PartType::kFullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token != nullptr) {
      name = std::string(name_token->value);
    } else if (regexp_or_wildcard_token != nullptr) {
      name = std::to_string(next_numeric_name_++);
    }
    // The check covers every earlier part. Fixed-text parts have empty names, so only group names
    // can collide.
    if (is_a_duplicate_name(name)) return make_error("duplicate group name \"" + name + "\" in pattern");
    Result<std::string> encoded_prefix = encoding_callback_(prefix);
    if (!encoded_prefix) return encoded_prefix.error();
    Result<std::string> encoded_suffix = encoding_callback_(suffix);
    if (!encoded_suffix) return encoded_suffix.error();
    part_list_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                              std::move(encoded_prefix).value(), std::move(encoded_suffix).value()});
    return Status::success();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
  bool is_a_duplicate_name(const std::string& name) const {
    for (const Part& part : part_list_) {
      if (part.name == name) return true;
    }
    return false;
  }

  std::vector<Token> token_list_;
  EncodingCallback encoding_callback_;
  std::string segment_wildcard_regexp_;
  std::vector<Part> part_list_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  int next_numeric_name_ = 0;
};

}  // namespace

Result<std::vector<Part>> parse_a_pattern_string(std::string_view input, const Options& options,
                                                 EncodingCallback encoding_callback) {
  Result<std::vector<Token>> tokens = tokenize(input, TokenizePolicy::kStrict);
  if (!tokens) return tokens.error();
  return PatternParser(std::move(tokens).value(), encoding_callback, generate_a_segment_wildcard_regexp(options))
      .run(options);
}

std::string generate_a_segment_wildcard_regexp(const Options& options) {
  // A lazy run of one or more characters other than the delimiter. With delimiter "/", this gives
  // [^\/]+?.
  std::string result = "[^";
  result += escape_a_regexp_string(options.delimiter_code_point);
  result += "]+?";
  return result;
}

std::string escape_a_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  // Works byte by byte. UTF-8 lead and continuation bytes are all at or above 0x80, so none match
  // a case and they pass through unchanged. For example, "a.b" becomes "a\.b".
  for (char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\': result += '\\'; break;
      default: break;
    }
    result += c;
  }
  return result;
}

std::string escape_a_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  // Escapes only the characters the pattern tokenizer treats as syntax. For example, "a:b" becomes
  // "a\:b".
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\': result += '\\'; break;
      default: break;
    }
    result += c;
  }
  return result;
}

std::string_view convert_a_modifier_to_a_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::kZeroOrMore: return "*";
    case PartModifier::kOptional: return "?";
    case PartModifier::kOneOrMore: return "+";
    case PartModifier::kNone: break;
  }
  return "";
}

std::string generate_a_pattern_string(const std::vector<Part>& part_list, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < part_list.size(); ++index) {
    const Part& part = part_list[index];
    const Part* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
    const Part* next_part = index + 1 < part_list.size() ? &part_list[index + 1] : nullptr;
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        result += escape_a_pattern_string(part.value);
        continue;
      }
      result += '{';
      result += escape_a_pattern_string(part.value);
      result += '}';
      result += convert_a_modifier_to_a_string(part.modifier);
      continue;
    }
    // A name that starts with a digit is taken to be generated, so no ":name" is written and the
    // part's regexp or wildcard stands alone. Each non-fixed part needs a non-empty name here.
    const bool custom_name = !url_detail::is_ascii_digit(part.name[0]);
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix_code_point);
    // A named segment wildcard followed directly by text that starts with a name code point would
    // read back as a longer name, since ":id" plus "x" reads as ":idx". So it is wrapped as
    // "{:id}x". A following unnamed part would attach to this name as its regexp in the same way.
    if (!needs_grouping && custom_name && part.type == PartType::kSegmentWildcard &&
        part.modifier == PartModifier::kNone && next_part != nullptr && next_part->prefix.empty() &&
        next_part->suffix.empty()) {
      if (next_part->type == PartType::kFixedText) {
        needs_grouping = is_valid_name_code_point(first_code_point(next_part->value), false);
      } else {
        needs_grouping = url_detail::is_ascii_digit(next_part->name[0]);
      }
    }
    // When the fixed text before this part ends with the prefix code point, writing "/" then ":id"
    // would parse the "/" back as this part's prefix. The braces in "/{:id}" keep the part
    // prefix-free.
    if (!needs_grouping && part.prefix.empty() && previous_part != nullptr &&
        previous_part->type == PartType::kFixedText && !previous_part->value.empty() &&
        std::string_view(previous_part->value).substr(previous_part->value.size() - 1) == options.prefix_code_point) {
      needs_grouping = true;
    }
    if (needs_grouping) result += '{';
    result += escape_a_pattern_string(part.prefix);
    if (custom_name) {
      result += ':';
      result += part.name;
    }
    if (part.type == PartType::kRegexp) {
      result += '(';
      result += part.value;
      result += ')';
    } else if (part.type == PartType::kSegmentWildcard && !custom_name) {
      result += '(';
      result += generate_a_segment_wildcard_regexp(options);
      result += ')';
    } else if (part.type == PartType::kFullWildcard) {
      // A bare "*" right after a non-fixed part that has no modifier would read back as that
      // part's modifier. In that case, and for named parts, the wildcard regexp is written in
      // parentheses instead.
      if (!custom_name && (previous_part == nullptr || previous_part->type == PartType::kFixedText ||
                           previous_part->modifier != PartModifier::kNone || needs_grouping || !part.prefix.empty())) {
        result += '*';
      } else {
        result += '(';
        result += kFullWildcardRegexpValue;
        result += ')';
      }
    }
    // A suffix starting with a name code point would extend the name. It gets a backslash, so
    // ":id" with suffix "x" is written "{:id\x}".
    if (part.type == PartType::kSegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += '\\';
    }
    result += escape_a_pattern_string(part.suffix);
    if (needs_grouping) result += '}';
    result += convert_a_modifier_to_a_string(part.modifier);
  }
  return result;
}

}  // namespace base::url_pattern_detail
