#include "base/url_pattern/ecmascript_regexp.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/url/url_chars.h"

namespace base::url_pattern_detail {
namespace {

using url_detail::hex_value;
using url_detail::is_ascii_alpha;
using url_detail::is_ascii_digit;
using url_detail::is_ascii_hex_digit;

// JavaScript's \s: its white space and line terminators.
constexpr std::string_view kWhiteSpaceItems =
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

bool is_syntax_character(char c) {
  switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
    case '/': return true;
  }
  return false;
}

std::string code_point_item(char32_t c) {
  if (c < 0x80 && (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)))) {
    return std::string(1, static_cast<char>(c));
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

// One escape, class atom or class, as PCRE2 text; a single code point also gives its value, for
// ranges in classes.
struct Atom {
  std::string text;
  std::optional<char32_t> code_point;
};

class Translator {
 public:
  explicit Translator(std::string_view source) : src_(source) {}

  Status run(std::string& out) {
    while (i_ < src_.size()) {
      const char c = src_[i_];
      switch (c) {
        case '\\': {
          Result<Atom> atom = escape(false);
          if (!atom) return atom.error();
          out += atom->text;
          break;
        }
        case '[': {
          Result<std::string> cls = character_class();
          if (!cls) return cls.error();
          out += *cls;
          break;
        }
        case '(':
          if (Status s = group_open(out); !s) return s;
          break;
        case '*':
        case '+':
        case '?':
          out += c;
          ++i_;
          if (Status s = after_quantifier(out); !s) return s;
          break;
        case '{':
          if (Status s = braced_quantifier(out); !s) return s;
          break;
        case '}':
        case ']': return fail("lone \"" + std::string(1, c) + "\"");
        case '.':
          out += kEcmascriptDot;
          ++i_;
          break;
        default: out += c; ++i_;
      }
    }
    return Status::success();
  }

 private:
  Status fail(const std::string& what) const {
    return make_error("invalid regular expression \"" + std::string(src_) + "\": " + what);
  }

  bool at(std::size_t p, char c) const { return p < src_.size() && src_[p] == c; }

  // A lazy "?" may follow a quantifier; another quantifier may not (PCRE2 would read "a++" as possessive).
  Status after_quantifier(std::string& out) {
    if (at(i_, '?')) {
      out += '?';
      ++i_;
    }
    if (i_ < src_.size() && (src_[i_] == '*' || src_[i_] == '+' || src_[i_] == '?' || src_[i_] == '{')) {
      return fail("nothing to repeat");
    }
    return Status::success();
  }

  Status braced_quantifier(std::string& out) {
    std::size_t p = i_ + 1;
    const std::size_t digits_start = p;
    while (p < src_.size() && is_ascii_digit(src_[p])) ++p;
    if (p == digits_start) return fail("lone \"{\"");
    if (at(p, ',')) {
      ++p;
      while (p < src_.size() && is_ascii_digit(src_[p])) ++p;
    }
    if (!at(p, '}')) return fail("lone \"{\"");
    out.append(src_.substr(i_, p + 1 - i_));
    i_ = p + 1;
    return after_quantifier(out);
  }

  Status group_open(std::string& out) {
    if (!at(i_ + 1, '?')) {
      out += '(';
      ++i_;
      return Status::success();
    }
    const std::size_t p = i_ + 2;
    if (at(p, ':') || at(p, '=') || at(p, '!')) {
      out.append(src_.substr(i_, 3));
      i_ += 3;
      return Status::success();
    }
    if (at(p, '<') && (at(p + 1, '=') || at(p + 1, '!'))) {
      out.append(src_.substr(i_, 4));
      i_ += 4;
      return Status::success();
    }
    if (at(p, '<')) {
      std::size_t q = p + 1;
      const std::size_t name_start = q;
      while (q < src_.size() &&
             (is_ascii_alpha(src_[q]) || src_[q] == '_' || (q > name_start && is_ascii_digit(src_[q])))) {
        ++q;
      }
      if (q == name_start || !at(q, '>')) return fail("invalid group name");
      out.append(src_.substr(i_, q + 1 - i_));
      i_ = q + 1;
      return Status::success();
    }
    return fail("invalid group");
  }

  // \x and \u escapes; i_ is on the letter.
  Result<char32_t> hex_escape() {
    const char kind = src_[i_];
    auto hex_digits = [this](std::size_t p, std::size_t n) -> std::optional<char32_t> {
      if (p + n > src_.size()) return std::nullopt;
      char32_t value = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (!is_ascii_hex_digit(src_[p + k])) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(hex_value(src_[p + k]));
      }
      return value;
    };
    if (kind == 'x') {
      const std::optional<char32_t> value = hex_digits(i_ + 1, 2);
      if (!value) return fail("invalid \\x escape").error();
      i_ += 3;
      return *value;
    }
    if (at(i_ + 1, '{')) {
      std::size_t p = i_ + 2;
      char32_t value = 0;
      const std::size_t start = p;
      while (p < src_.size() && is_ascii_hex_digit(src_[p])) {
        value = value * 16 + static_cast<char32_t>(hex_value(src_[p]));
        if (value > 0x10FFFF) return fail("invalid \\u escape").error();
        ++p;
      }
      if (p == start || !at(p, '}')) return fail("invalid \\u escape").error();
      i_ = p + 1;
      if (value >= 0xD800 && value <= 0xDFFF) return fail("lone surrogate").error();
      return value;
    }
    const std::optional<char32_t> value = hex_digits(i_ + 1, 4);
    if (!value) return fail("invalid \\u escape").error();
    i_ += 5;
    if (*value >= 0xD800 && *value <= 0xDBFF && at(i_, '\\') && at(i_ + 1, 'u')) {
      const std::optional<char32_t> low = hex_digits(i_ + 2, 4);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        i_ += 6;
        return 0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00);
      }
    }
    if (*value >= 0xD800 && *value <= 0xDFFF) return fail("lone surrogate").error();
    return *value;
  }

  // An escape; i_ is on the backslash.
  Result<Atom> escape(bool in_class) {
    ++i_;
    if (i_ >= src_.size()) return fail("trailing \\").error();
    const char c = src_[i_];
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W': ++i_; return Atom{std::string("\\") + c, std::nullopt};
      case 'b':
      case 'B':
        ++i_;
        if (in_class) {
          if (c == 'B') return fail("invalid escape \\B in class").error();
          return Atom{"\\x{8}", U'\b'};
        }
        return Atom{std::string("\\") + c, std::nullopt};
      case 's':
        ++i_;
        return Atom{in_class ? std::string(kWhiteSpaceItems) : "[" + std::string(kWhiteSpaceItems) + "]", std::nullopt};
      case 'S': ++i_; return Atom{in_class ? "\\S" : "[^" + std::string(kWhiteSpaceItems) + "]", std::nullopt};
      case 'f': ++i_; return Atom{"\\f", U'\f'};
      case 'n': ++i_; return Atom{"\\n", U'\n'};
      case 'r': ++i_; return Atom{"\\r", U'\r'};
      case 't': ++i_; return Atom{"\\t", U'\t'};
      case 'v': ++i_; return Atom{"\\x{B}", U'\v'};
      case 'c':
        if (i_ + 1 < src_.size() && is_ascii_alpha(src_[i_ + 1])) {
          const char32_t value = static_cast<char32_t>(src_[i_ + 1] % 32);
          i_ += 2;
          return Atom{code_point_item(value), value};
        }
        return fail("invalid \\c escape").error();
      case '0':
        if (i_ + 1 < src_.size() && is_ascii_digit(src_[i_ + 1])) return fail("invalid \\0 escape").error();
        ++i_;
        return Atom{"\\x{0}", U'\0'};
      case 'x':
      case 'u': {
        Result<char32_t> value = hex_escape();
        if (!value) return value.error();
        return Atom{code_point_item(*value), *value};
      }
      case 'p':
      case 'P': {
        const std::size_t close = src_.find('}', i_);
        if (!at(i_ + 1, '{') || close == std::string_view::npos) return fail("invalid property escape").error();
        std::string text = "\\" + std::string(src_.substr(i_, close + 1 - i_));
        i_ = close + 1;
        return Atom{std::move(text), std::nullopt};
      }
      case 'k': {
        const std::size_t close = src_.find('>', i_);
        if (in_class || !at(i_ + 1, '<') || close == std::string_view::npos) return fail("invalid \\k escape").error();
        std::string text = "\\" + std::string(src_.substr(i_, close + 1 - i_));
        i_ = close + 1;
        return Atom{std::move(text), std::nullopt};
      }
      case '-':
        if (!in_class) return fail("invalid escape \\-").error();
        ++i_;
        return Atom{"\\x{2D}", U'-'};
      default: break;
    }
    if (is_ascii_digit(c) && !in_class) {
      std::size_t p = i_;
      while (p < src_.size() && is_ascii_digit(src_[p])) ++p;
      std::string text = "\\g{" + std::string(src_.substr(i_, p - i_)) + "}";
      i_ = p;
      return Atom{std::move(text), std::nullopt};
    }
    if (is_syntax_character(c) || (in_class && is_class_set_reserved_punctuator(c))) {
      ++i_;
      return Atom{code_point_item(static_cast<unsigned char>(c)), static_cast<unsigned char>(c)};
    }
    return fail(std::string("invalid escape \\") + c).error();
  }

  static bool is_class_set_reserved_punctuator(char c) {
    return std::string_view("&-!#%,:;<=>@`~").find(c) != std::string_view::npos;
  }

  static bool is_class_set_syntax_character(char c) {
    return std::string_view("()[]{}/-\\|").find(c) != std::string_view::npos;
  }

  bool at_double_punctuator() const {
    if (i_ + 1 >= src_.size() || src_[i_] != src_[i_ + 1]) return false;
    return std::string_view("&!#$%*+,.:;<=>?@^`~").find(src_[i_]) != std::string_view::npos;
  }

  // One character of a class: an escape or a plain character.
  Result<Atom> class_atom() {
    if (src_[i_] == '\\') return escape(true);
    const char c = src_[i_];
    if (is_class_set_syntax_character(c) || at_double_punctuator()) {
      return fail("\"" + std::string(1, c) + "\" must be escaped in a class").error();
    }
    ++i_;
    return Atom{code_point_item(static_cast<unsigned char>(c)), static_cast<unsigned char>(c)};
  }

  // One operand of a class: the items of a union, as a PCRE2 expression that matches one character.
  static std::string union_expression(const std::string& items, const std::vector<std::string>& nested) {
    if (nested.empty()) return items.empty() ? "(?!)" : "[" + items + "]";
    if (items.empty() && nested.size() == 1) return nested[0];
    std::string text = "(?:";
    bool first = true;
    if (!items.empty()) {
      text += "[" + items + "]";
      first = false;
    }
    for (const std::string& n : nested) {
      if (!first) text += '|';
      text += n;
      first = false;
    }
    return text + ")";
  }

  // A class, with the "v" flag's nesting, intersection ("&&") and subtraction ("--"); i_ is on "[".
  Result<std::string> character_class() {
    ++i_;
    bool negated = false;
    if (at(i_, '^')) {
      negated = true;
      ++i_;
    }
    enum class Op { kNone, kIntersection, kSubtraction } op = Op::kNone;
    std::vector<std::string> operands;
    std::string items;
    std::vector<std::string> nested;
    while (true) {
      if (i_ >= src_.size()) return fail("unclosed class").error();
      if (src_[i_] == ']') {
        ++i_;
        break;
      }
      if ((at(i_, '&') && at(i_ + 1, '&')) || (at(i_, '-') && at(i_ + 1, '-'))) {
        const Op this_op = src_[i_] == '&' ? Op::kIntersection : Op::kSubtraction;
        if (op != Op::kNone && op != this_op) return fail("mixed class operators").error();
        op = this_op;
        operands.push_back(union_expression(items, nested));
        items.clear();
        nested.clear();
        i_ += 2;
        if (at(i_, src_[i_ - 1])) return fail("a class operator takes no third character").error();
        continue;
      }
      if (src_[i_] == '[') {
        Result<std::string> inner = character_class();
        if (!inner) return inner.error();
        nested.push_back(std::move(inner).value());
        continue;
      }
      Result<Atom> first = class_atom();
      if (!first) return first.error();
      if (at(i_, '-') && !at(i_ + 1, '-') && !at(i_ + 1, ']') && i_ + 1 < src_.size()) {
        ++i_;
        Result<Atom> last = class_atom();
        if (!last) return last.error();
        if (!first->code_point || !last->code_point) return fail("invalid class range").error();
        if (*last->code_point < *first->code_point) return fail("class range out of order").error();
        items += first->text + "-" + last->text;
        continue;
      }
      items += first->text;
    }
    if (op == Op::kNone) {
      if (nested.empty()) {
        if (items.empty()) return std::string(negated ? "[\\s\\S]" : "(?!)");
        return std::string(negated ? "[^" : "[") + items + "]";
      }
      const std::string any = union_expression(items, nested);
      return negated ? "(?:(?!" + any + ")[\\s\\S])" : any;
    }
    operands.push_back(union_expression(items, nested));
    // A && B && C: a character that each operand matches; A -- B -- C: one that A matches and no other.
    std::string text = "(?:";
    for (std::size_t k = 1; k < operands.size(); ++k) {
      text += op == Op::kIntersection ? "(?=" : "(?!";
      text += operands[k];
      text += ')';
    }
    text += operands[0];
    text += ')';
    if (negated) return "(?:(?!" + text + ")[\\s\\S])";
    return text;
  }

  std::string_view src_;
  std::size_t i_ = 0;
};

}  // namespace

Status append_ecmascript_regexp(std::string& out, std::string_view source) { return Translator(source).run(out); }

int count_capturing_groups(std::string_view p) {
  int count = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < p.size() && p[i + 1] == '^') ++i;
      if (i + 1 < p.size() && p[i + 1] == ']') ++i;  // a "]" first in a class is itself
    } else if (c == '(') {
      if (i + 1 >= p.size() || p[i + 1] != '?') {
        ++count;
      } else if (i + 3 < p.size() && p[i + 2] == '<' && p[i + 3] != '=' && p[i + 3] != '!') {
        ++count;  // a named group
      }
    }
  }
  return count;
}

}  // namespace base::url_pattern_detail
