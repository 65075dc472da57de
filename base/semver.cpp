/*
 * Parses, prints and orders semantic versions. SemVer::parse cuts build metadata at the first '+',
 * then the pre-release at the first '-' of what remains, and reads the three numbers from the
 * rest, so a '-' inside build metadata never starts a pre-release. Identifier lists go through
 * parse_identifiers and are compared by compare_lists, which both precedence and operator<=> use.
 * operator== is defined through operator<=>, so build metadata takes part in equality.
 */
#include "base/semver.h"

#include <algorithm>
#include <limits>

namespace base {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }

bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// A major, minor or patch number: decimal, no leading zero, fits in 64 bits.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (!all_digits(text)) return make_error("invalid semantic version: " + std::string(what) + " is not a number");
  if (text.size() > 1 && text[0] == '0')
    return make_error("invalid semantic version: " + std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit fits only while value <= (max - digit) / 10. For "18446744073709551616"
    // the last step has value 1844674407370955161 and digit 6, while (max - 6) / 10 is
    // 1844674407370955160, so it is rejected; digit 5 passes and gives exactly max.
    if (value > (max - digit) / 10)
      return make_error("invalid semantic version: " + std::string(what) + " is too large");
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Pre-release numeric
// identifiers may not have leading zeros; build metadata ones may.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches an empty text, a leading or trailing dot and "..", e.g. "1.2.3-" or "1.0.0+a..b".
    if (id.empty()) return make_error(std::string("invalid semantic version: empty ") + what + " identifier");
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return make_error(std::string("invalid semantic version: bad character in ") + what);
    if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0')
      return make_error("invalid semantic version: pre-release number has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric comparison of digit strings of any length (no overflow).
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    return s.substr(i);
  };
  std::string_view sa = strip(a), sb = strip(b);
  // With leading zeros gone, a longer numeral is the larger value; equal lengths compare digit by
  // digit as text.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  return sa.compare(sb) <=> 0;
}

// One identifier against another: numeric ones by value and below alphanumeric
// ones, alphanumeric ones in ASCII order. Two numerals of equal value but
// different spelling ("01", "1"; only possible in build metadata) fall back
// to ASCII so that the order stays total and agrees with equality.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool na = all_digits(a), nb = all_digits(b);
  if (na && nb) {
    auto by_value = compare_digits(a, b);
    if (by_value != 0) return by_value;
  } else if (na != nb) {
    return na ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Example: "007" and "7" are equal by value, so ASCII decides and "007" is less.
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto c = compare_identifier(a[i], b[i]);
    if (c != 0) return c;
  }
  // When one list is a prefix of the other, the shorter ranks lower: 1.0.0-alpha < 1.0.0-alpha.1.
  return a.size() <=> b.size();
}

void append_list(std::string& out, char lead, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The lead character goes before the first identifier only, so an empty list writes nothing.
    out += i == 0 ? lead : '.';
    out += ids[i];
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::size_t plus = text.find('+');
  std::string_view core_and_pre = text.substr(0, plus);
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), false);
    // Build metadata errors are reported before pre-release and core errors.
    if (!build) return build.error();
    v.build_metadata = std::move(build).value();
  }
  std::size_t dash = core_and_pre.find('-');
  std::string_view core = core_and_pre.substr(0, dash);
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(core_and_pre.substr(dash + 1), true);
    if (!pre) return pre.error();
    v.pre_release = std::move(pre).value();
  }

  std::size_t dot1 = core.find('.');
  std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : core.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || core.find('.', dot2 + 1) != std::string_view::npos)
    return make_error("invalid semantic version: expected major.minor.patch");
  auto major = parse_number(core.substr(0, dot1), "major");
  if (!major) return major.error();
  // dot2 - dot1 - 1 is the minor's length; "1..3" gives an empty minor, which parse_number
  // rejects.
  auto minor = parse_number(core.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(core.substr(dot2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  // Numbers never had leading zeros and identifiers are kept as written, so printing a parsed text
  // gives the same text.
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_list(out, '-', pre_release);
  append_list(out, '+', build_metadata);
  return out;
}

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Both lists are empty or both non-empty here; two empty lists compare equal.
  return compare_lists(a.pre_release, b.pre_release);
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = precedence(a, b); c != 0) return c;
  // No build metadata is the empty list, which ranks below any non-empty one.
  return compare_lists(a.build_metadata, b.build_metadata);
}

// So 1.0.0+a and 1.0.0+b differ, and 1.0.0+01 differs from 1.0.0+1.
bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }

}  // namespace base
