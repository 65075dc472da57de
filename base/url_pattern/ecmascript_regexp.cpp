#include "base/url_pattern/ecmascript_regexp.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "base/url/url_chars.h"

namespace base::url_pattern_detail {
namespace {

using url_detail::hex_value;
using url_detail::is_ascii_alpha;
using url_detail::is_ascii_digit;
using url_detail::is_ascii_hex_digit;

struct PropertyName {
  std::string_view name;    // as JavaScript spells it
  std::string_view target;  // the value or property PCRE2 knows it by
};

#include "base/url_pattern/property_tables.inc"

std::optional<std::string_view> find_property(std::span<const PropertyName> names, std::string_view name) {
  const auto found = std::lower_bound(names.begin(), names.end(), name,
                                      [](const PropertyName& entry, std::string_view key) { return entry.name < key; });
  if (found == names.end() || found->name != name) return std::nullopt;
  return found->target;
}

// Properties JavaScript knows that PCRE2 does not: a value without code points, and one PCRE2 has no data for.
bool pcre2_lacks(std::string_view target) {
  return target == "Katakana_Or_Hiragana" || target == "Changes_When_NFKC_Casefolded";
}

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
  bool assertion = false;  // \b and \B, which take no quantifier
};

class Translator {
 public:
  explicit Translator(std::string_view source) : src_(source) {}

  // Checks the whole source against the grammar of Pattern (with the "v" flag) as it goes. PCRE2 reads more than
  // that grammar allows, and reads some of what it refuses as its own syntax, so nothing reaches PCRE2 unchecked:
  // "(*ACCEPT)" is a quantifier with nothing to repeat here, not a verb.
  Status run(std::string& out) {
    while (i_ < src_.size()) {
      const char c = src_[i_];
      switch (c) {
        case '\\': {
          Result<Atom> atom = escape(false);
          if (!atom) return atom.error();
          out += atom->text;
          can_repeat_ = !atom->assertion;
          break;
        }
        case '[': {
          Result<std::string> cls = character_class();
          if (!cls) return cls.error();
          out += *cls;
          can_repeat_ = true;
          break;
        }
        case '(':
          if (Status s = group_open(out); !s) return s;
          can_repeat_ = false;
          break;
        case ')': {
          if (open_groups_.empty()) return fail("lone \")\"");
          // Lookarounds take no quantifier with the "u" and "v" flags.
          can_repeat_ = !open_groups_.back();
          open_groups_.pop_back();
          out += c;
          ++i_;
          break;
        }
        case '|':
        case '^':
        case '$':
          out += c;
          ++i_;
          can_repeat_ = false;
          break;
        case '*':
        case '+':
        case '?':
          if (!can_repeat_) return fail("nothing to repeat");
          out += c;
          ++i_;
          if (Status s = after_quantifier(out); !s) return s;
          break;
        case '{':
          if (!can_repeat_) return fail("nothing to repeat");
          if (Status s = braced_quantifier(out); !s) return s;
          break;
        case '}':
        case ']': return fail("lone \"" + std::string(1, c) + "\"");
        case '.':
          out += kEcmascriptDot;
          ++i_;
          can_repeat_ = true;
          break;
        default:
          out += c;
          ++i_;
          can_repeat_ = true;
      }
    }
    if (!open_groups_.empty()) return fail("unterminated group");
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
    can_repeat_ = false;
    return Status::success();
  }

  // Compares two decimal numerals of any length.
  static bool number_less(std::string_view a, std::string_view b) {
    const auto significant = [](std::string_view d) { return d.substr(std::min(d.find_first_not_of('0'), d.size())); };
    a = significant(a);
    b = significant(b);
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  }

  Status braced_quantifier(std::string& out) {
    std::size_t p = i_ + 1;
    const std::size_t digits_start = p;
    while (p < src_.size() && is_ascii_digit(src_[p])) ++p;
    if (p == digits_start) return fail("lone \"{\"");
    const std::string_view low = src_.substr(digits_start, p - digits_start);
    if (at(p, ',')) {
      ++p;
      const std::size_t high_start = p;
      while (p < src_.size() && is_ascii_digit(src_[p])) ++p;
      const std::string_view high = src_.substr(high_start, p - high_start);
      if (!high.empty() && number_less(high, low)) return fail("numbers out of order in {} quantifier");
    }
    if (!at(p, '}')) return fail("lone \"{\"");
    out.append(src_.substr(i_, p + 1 - i_));
    i_ = p + 1;
    return after_quantifier(out);
  }

  // A group name as both JavaScript and PCRE2 take it: ASCII letters, "_" and digits, not first; pos is on the first
  // character. The position after it, or nothing when there is no such name there.
  std::optional<std::size_t> group_name_end(std::size_t pos) const {
    std::size_t q = pos;
    while (q < src_.size() && (is_ascii_alpha(src_[q]) || src_[q] == '_' || (q > pos && is_ascii_digit(src_[q])))) {
      ++q;
    }
    if (q == pos) return std::nullopt;
    return q;
  }

  Status group_open(std::string& out) {
    if (!at(i_ + 1, '?')) {
      out += '(';
      ++i_;
      open_groups_.push_back(false);
      return Status::success();
    }
    const std::size_t p = i_ + 2;
    if (at(p, ':') || at(p, '=') || at(p, '!')) {
      open_groups_.push_back(!at(p, ':'));
      out.append(src_.substr(i_, 3));
      i_ += 3;
      return Status::success();
    }
    if (at(p, '<') && (at(p + 1, '=') || at(p + 1, '!'))) {
      open_groups_.push_back(true);
      out.append(src_.substr(i_, 4));
      i_ += 4;
      return Status::success();
    }
    if (at(p, '<')) {
      const std::optional<std::size_t> end = group_name_end(p + 1);
      if (!end || !at(*end, '>')) return fail("invalid group name");
      open_groups_.push_back(false);
      out.append(src_.substr(i_, *end + 1 - i_));
      i_ = *end + 1;
      return Status::success();
    }
    // Atomic groups, inline flags, conditionals, recursion, comments and the like are PCRE2's, not JavaScript's.
    return fail("invalid group");
  }

  // A property escape, \p{...} or \P{...}; i_ is on the letter. JavaScript names properties and values exactly,
  // where PCRE2 would also take other spellings and properties of its own.
  Result<Atom> property_escape() {
    const bool negated = src_[i_] == 'P';
    if (!at(i_ + 1, '{')) return fail("invalid property name").error();
    const std::size_t start = i_ + 2;
    std::size_t close = start;
    while (close < src_.size() &&
           (is_ascii_alpha(src_[close]) || is_ascii_digit(src_[close]) || src_[close] == '_' || src_[close] == '=')) {
      ++close;
    }
    if (!at(close, '}')) return fail("invalid property name").error();
    const std::string_view body = src_.substr(start, close - start);
    i_ = close + 1;
    std::string target;
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
      if (auto category = find_property(kGeneralCategoryNames, body)) {
        target = *category;
      } else if (auto binary = find_property(kBinaryPropertyNames, body)) {
        target = *binary;
      } else if (std::find(std::begin(kStringPropertyNames), std::end(kStringPropertyNames), body) !=
                 std::end(kStringPropertyNames)) {
        if (negated) return fail("invalid property name").error();
        return fail("properties of strings are not supported here").error();
      }
    } else {
      const std::string_view name = body.substr(0, equals);
      const std::string_view value = body.substr(equals + 1);
      if (name == "General_Category" || name == "gc") {
        if (auto category = find_property(kGeneralCategoryNames, value)) target = *category;
      } else if (name == "Script" || name == "sc" || name == "Script_Extensions" || name == "scx") {
        if (auto script = find_property(kScriptNames, value)) {
          const bool extensions = name == "Script_Extensions" || name == "scx";
          target = (extensions ? "scx:" : "sc:") + std::string(*script);
        }
      }
    }
    if (target.empty()) return fail("invalid property name").error();
    if (pcre2_lacks(target.substr(target.find(':') + 1))) return fail("this property is not supported here").error();
    // PCRE2 has no "Assigned": it is the code points that are not unassigned.
    if (target == "Assigned") return Atom{negated ? "\\p{Cn}" : "\\P{Cn}", std::nullopt};
    return Atom{std::string(negated ? "\\P{" : "\\p{") + target + "}", std::nullopt};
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
        return Atom{std::string("\\") + c, std::nullopt, true};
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
      case 'P': return property_escape();
      case 'k': {
        // Only the \k<name> form; PCRE2's \k{name} and \k'name' are not JavaScript's.
        const std::optional<std::size_t> end = at(i_ + 1, '<') ? group_name_end(i_ + 2) : std::nullopt;
        if (in_class || !end || !at(*end, '>')) return fail("invalid named reference").error();
        std::string text = "\\" + std::string(src_.substr(i_, *end + 1 - i_));
        i_ = *end + 1;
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
  bool can_repeat_ = false;        // whether the last term takes a quantifier
  std::vector<bool> open_groups_;  // for each open group, whether it is a lookaround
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
