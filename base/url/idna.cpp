#include "base/url/idna.h"

#include <idn2.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/url/url_chars.h"

// libidn2 supplies the UTS #46 mapping table (mapping, NFC, the statuses of code points) and the
// joining types of letters. Its lookup adds rules that URLs do not have: IDNA2008's stricter
// repertoire (no emoji or symbols) in non-transitional mode, the hyphen rules and the DNS label
// length. So each label is mapped in pieces that cannot trip those rules, in transitional mode
// (which skips the IDNA2008 repertoire) with the four deviation characters kept out of its reach,
// and the label is then checked and encoded here.

namespace base::url_detail {
namespace {

constexpr char32_t kHyphen = U'-';

bool is_label_separator(char32_t c) { return c == U'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

// Code points that map to "-".
bool is_hyphen(char32_t c) { return c == kHyphen || c == 0xFE63 || c == 0xFF0D; }

// Deviation characters: kept by non-transitional processing, changed by transitional.
bool is_deviation(char32_t c) { return c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D; }

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool starts_with_ace_prefix(std::u32string_view label) {
  return label.size() >= 4 && label[0] == U'x' && label[1] == U'n' && label[2] == U'-' && label[3] == U'-';
}

// A place where a run may be cut without changing its normalization: the code point there never
// combines with what precedes it.
bool is_safe_cut(char32_t c) {
  return c < 0x80 || (c >= 0x00C0 && c <= 0x024F) || (c >= 0x0386 && c <= 0x03CE) || (c >= 0x0400 && c <= 0x0482) ||
         (c >= 0x048A && c <= 0x04FF) || (c >= 0x05D0 && c <= 0x05EA) || (c >= 0x0621 && c <= 0x064A) ||
         (c >= 0x0915 && c <= 0x0939) || (c >= 0x0E01 && c <= 0x0E30) || (c >= 0x3041 && c <= 0x3096) ||
         (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7A3);
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u32string to_utf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::int32_t cp = decode_utf8(text, i);
    out += cp < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp);
  }
  return out;
}

struct Idn2Result {
  int rc = IDN2_OK;
  std::string text;
};

Idn2Result idn2_lookup(std::u32string_view input, int flags) {
  const std::string utf8 = to_utf8(input);
  std::uint8_t* output = nullptr;
  Idn2Result result;
  result.rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(utf8.c_str()), &output, flags);
  if (output != nullptr) {
    if (result.rc == IDN2_OK) result.text = reinterpret_cast<const char*>(output);
    idn2_free(output);
  }
  return result;
}

// Maps a run of a label that holds no hyphen and no deviation character. A run that does not
// start the label may start with a combining mark, which libidn2 would refuse as the start of a
// label: it is mapped behind a digit (which combines with nothing) and the digit dropped again.
bool map_run(std::u32string_view run, bool starts_label, std::u32string& out) {
  if (is_ascii(run)) {
    for (char32_t a : run) out += static_cast<char32_t>(ascii_lower(static_cast<char>(a)));
    return true;
  }
  // Without the round trip, which would hold other ASCII than letters, digits and "-" against it.
  Idn2Result mapped = idn2_lookup(run, IDN2_TRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
  if (mapped.rc == IDN2_LEADING_COMBINING && !starts_label) {
    std::u32string behind_digit = U"0";
    behind_digit += run;
    const std::size_t start = out.size();
    if (!map_run(behind_digit, true, out)) return false;
    out.erase(start, 1);
    return true;
  }
  if (mapped.rc == IDN2_PUNYCODE_BIG_OUTPUT || mapped.rc == IDN2_TOO_BIG_LABEL || mapped.rc == IDN2_TOO_BIG_DOMAIN) {
    // Longer than DNS allows, which URLs do not mind: map it in two halves.
    std::size_t cut = run.size() / 2;
    while (cut > 0 && !is_safe_cut(run[cut])) --cut;
    if (cut == 0) {
      cut = run.size() / 2 + 1;
      while (cut < run.size() && !is_safe_cut(run[cut])) ++cut;
      if (cut >= run.size()) return false;
    }
    return map_run(run.substr(0, cut), starts_label, out) && map_run(run.substr(cut), false, out);
  }
  if (mapped.rc != IDN2_OK) return false;
  const std::string_view text = mapped.text;
  if (text.find('.') != std::string_view::npos) return false;
  if (text.size() >= 4 && text.substr(0, 4) == "xn--") {
    std::optional<std::u32string> decoded = punycode_decode(text.substr(4));
    if (!decoded) return false;
    out += *decoded;
  } else {
    for (char c : text) out += static_cast<char32_t>(static_cast<unsigned char>(c));
  }
  return true;
}

// UTS #46 mapping and normalization of one label; nullopt when it holds a disallowed code point.
std::optional<std::u32string> map_label(std::u32string_view label) {
  std::u32string out;
  std::size_t i = 0;
  while (i < label.size()) {
    const char32_t c = label[i];
    if (is_hyphen(c)) {
      out += kHyphen;
      ++i;
      continue;
    }
    if (is_deviation(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < label.size() && !is_hyphen(label[j]) && !is_deviation(label[j])) ++j;
    if (!map_run(label.substr(i, j - i), i == 0, out)) return std::nullopt;
    i = j;
  }
  return out;
}

#include "base/url/unicode_tables.inc"

enum BidiGroup { kBidiOther = 0, kBidiL, kBidiR, kBidiAN, kBidiEN, kBidiNeutral, kBidiNSM };

BidiGroup bidi_group(char32_t c) {
  const std::uint32_t* entry =
      std::upper_bound(std::begin(kBidiGroups), std::end(kBidiGroups), (static_cast<std::uint32_t>(c) << 3) | 7);
  return static_cast<BidiGroup>(entry[-1] & 7);
}

bool has_right_to_left(std::u32string_view label) {
  for (char32_t c : label) {
    const BidiGroup group = bidi_group(c);
    if (group == kBidiR || group == kBidiAN) return true;
  }
  return false;
}

// The bidi rule (RFC 5893 section 2), which every label of a domain with right-to-left text keeps.
bool passes_bidi_rule(std::u32string_view label) {
  if (label.empty()) return true;
  const BidiGroup first = bidi_group(label.front());
  if (first != kBidiL && first != kBidiR) return false;
  const bool right_to_left = first == kBidiR;
  bool european_digits = false;
  bool arabic_digits = false;
  BidiGroup last = first;  // the last that is not a non-spacing mark
  for (char32_t c : label) {
    const BidiGroup group = bidi_group(c);
    switch (group) {
      case kBidiOther: return false;
      case kBidiL:
        if (right_to_left) return false;
        break;
      case kBidiR:
      case kBidiAN:
        if (!right_to_left) return false;
        break;
      default: break;
    }
    european_digits = european_digits || group == kBidiEN;
    arabic_digits = arabic_digits || group == kBidiAN;
    if (group != kBidiNSM) last = group;
  }
  if (right_to_left) {
    return (last == kBidiR || last == kBidiEN || last == kBidiAN) && !(european_digits && arabic_digits);
  }
  return last == kBidiL || last == kBidiEN;
}

// The joiner rules (RFC 5892 appendix A.1 and A.2): a zero-width joiner follows a virama; a
// zero-width non-joiner follows one or stands between joining letters. libidn2 judges the joining
// letters, on the stretch between hyphens (a hyphen never joins, and libidn2 would refuse
// hyphens at the ends for rules of its own).
bool passes_joiner_rules(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != 0x200C && label[i] != 0x200D) continue;
    if (i > 0 && std::binary_search(std::begin(kViramas), std::end(kViramas), label[i - 1])) {
      continue;
    }
    if (label[i] == 0x200D) return false;
    std::size_t begin = i;
    std::size_t end = i;
    while (begin > 0 && label[begin - 1] != kHyphen) --begin;
    while (end < label.size() && label[end] != kHyphen) ++end;
    const int rc = idn2_lookup(label.substr(begin, end - begin), IDN2_NONTRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP).rc;
    if (rc == IDN2_CONTEXTJ || rc == IDN2_CONTEXTJ_NO_RULE) return false;
  }
  return true;
}

struct Label {
  std::u32string unicode;  // as the checks see it
  std::string ascii;       // as it is written
};

// Punycode takes time quadratic in the length of a label, so an international label may not be
// longer than this; DNS allows 63 bytes.
constexpr std::size_t kMaxInternationalLabel = 4096;

std::optional<Label> convert_label(std::u32string_view input) {
  Label label;
  if (input.size() > kMaxInternationalLabel && !is_ascii(input)) return std::nullopt;
  std::optional<std::u32string> mapped = map_label(input);
  if (!mapped) return std::nullopt;
  if (mapped->size() > kMaxInternationalLabel && (starts_with_ace_prefix(*mapped) || !is_ascii(*mapped))) {
    return std::nullopt;
  }
  if (starts_with_ace_prefix(*mapped)) {
    // An A-label must decode to a valid, normalized, non-ASCII label.
    if (!is_ascii(*mapped)) return std::nullopt;
    const std::string ace = to_utf8(*mapped);
    std::optional<std::u32string> decoded = punycode_decode(std::string_view(ace).substr(4));
    if (!decoded || decoded->empty() || is_ascii(*decoded) || starts_with_ace_prefix(*decoded)) {
      return std::nullopt;
    }
    const std::optional<std::u32string> remapped = map_label(*decoded);
    if (!remapped || *remapped != *decoded) return std::nullopt;
    label.unicode = std::move(*decoded);
    label.ascii = ace;
  } else if (is_ascii(*mapped)) {
    label.ascii = to_utf8(*mapped);
    label.unicode = std::move(*mapped);
  } else {
    label.ascii = "xn--";
    if (!punycode_encode(*mapped, label.ascii)) return std::nullopt;
    label.unicode = std::move(*mapped);
  }
  if (!passes_joiner_rules(label.unicode)) return std::nullopt;
  return label;
}

// Punycode parameters (RFC 3492 section 5).
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint64_t kMaxInt = 0x7FFFFFFF;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

int decode_digit(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return -1;
}

}  // namespace

bool punycode_encode(std::u32string_view input, std::string& out) {
  std::uint64_t basic = 0;
  for (char32_t c : input) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++basic;
    }
  }
  if (basic > 0) out += '-';
  std::uint64_t n = kInitialN;
  std::uint64_t delta = 0;
  std::uint32_t bias = kInitialBias;
  std::uint64_t handled = basic;
  while (handled < input.size()) {
    std::uint64_t m = 0xFFFFFFFF;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    delta += (m - n) * (handled + 1);
    if (delta > kMaxInt) return false;
    n = m;
    for (char32_t c : input) {
      if (c < n && ++delta > kMaxInt) return false;
      if (c == n) {
        std::uint64_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          out += encode_digit(static_cast<std::uint32_t>(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        out += encode_digit(static_cast<std::uint32_t>(q));
        bias = adapt(static_cast<std::uint32_t>(delta), static_cast<std::uint32_t>(handled + 1), handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return true;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string out;
  const std::size_t delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos && delimiter > 0) {
    for (std::size_t j = 0; j < delimiter; ++j) {
      if (static_cast<unsigned char>(input[j]) >= 0x80) return std::nullopt;
      out += static_cast<char32_t>(input[j]);
    }
    in = delimiter + 1;
  }
  std::uint64_t n = kInitialN;
  std::uint64_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < input.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const int digit = decode_digit(input[in++]);
      if (digit < 0) return std::nullopt;
      i += digit * w;
      if (i > kMaxInt) return std::nullopt;
      const std::uint32_t t = threshold(k, bias);
      if (static_cast<std::uint32_t>(digit) < t) break;
      w *= kBase - t;
      if (w > kMaxInt) return std::nullopt;
    }
    const std::uint64_t length = out.size() + 1;
    bias = adapt(static_cast<std::uint32_t>(i - old_i), static_cast<std::uint32_t>(length), old_i == 0);
    n += i / length;
    i %= length;
    if (n < kInitialN || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::string> unicode_domain_to_ascii(std::string_view domain) {
  // Other forbidden code points are left to the caller's check of the result: "<" and ">" followed by
  // U+0338 compose into allowed ones. NUL alone stays NUL, and must not reach libidn2's C strings.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;
  const std::u32string code_points = to_utf32(domain);
  std::vector<Label> labels;
  bool right_to_left = false;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = begin;
    while (end < code_points.size() && !is_label_separator(code_points[end])) ++end;
    const std::u32string_view input = std::u32string_view(code_points).substr(begin, end - begin);
    std::optional<Label> label = convert_label(input);
    if (!label) return std::nullopt;
    right_to_left = right_to_left || has_right_to_left(label->unicode);
    labels.push_back(std::move(*label));
    if (end == code_points.size()) break;
    begin = end + 1;
  }

  std::string out;
  for (const Label& label : labels) {
    if (right_to_left && !passes_bidi_rule(label.unicode)) return std::nullopt;
    if (&label != &labels.front()) out += '.';
    out += label.ascii;
  }
  return out;
}

}  // namespace base::url_detail
