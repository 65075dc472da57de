#pragma once
// Byte classes of the URL parser: the percent-encode sets, the code points a host may not hold
// and the bytes its states stop at. Bytes of 0x80 and above belong to every encode set, so encoding UTF-8 text byte by
// byte gives the same result as encoding its code points.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace base::url_detail {

enum CharClass : std::uint16_t {
  kC0ControlSet = 1 << 0,
  kFragmentSet = 1 << 1,
  kQuerySet = 1 << 2,
  kSpecialQuerySet = 1 << 3,
  kPathSet = 1 << 4,
  kUserinfoSet = 1 << 5,
  kForbiddenHost = 1 << 6,
  kForbiddenDomain = 1 << 7,
  kSchemeChar = 1 << 8,     // after the first letter of a scheme
  kAuthorityStop = 1 << 9,  // "/", "?", "#" end an authority; "@" and ":" divide it
  kBackslash = 1 << 10,     // a slash too, in special URLs
  kPathStop = 1 << 11,      // "/", "?", "#"
  kDomainEscape = 1 << 12,  // "%" and non-ASCII bytes: the domain needs decoding and IDNA
};

inline constexpr std::array<std::uint16_t, 256> kCharClasses = [] {
  std::array<std::uint16_t, 256> t{};
  auto add = [&t](std::string_view chars, std::uint16_t cls) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= cls;
  };
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7E) t[c] |= kC0ControlSet;
  }
  // Each set holds the one before it (the fragment set is a branch of its own).
  for (int c = 0; c < 256; ++c) {
    if (t[c] & kC0ControlSet) t[c] |= kFragmentSet | kQuerySet;
  }
  add(" \"<>`", kFragmentSet);
  add(" \"#<>", kQuerySet);
  for (int c = 0; c < 256; ++c) {
    if (t[c] & kQuerySet) t[c] |= kSpecialQuerySet | kPathSet;
  }
  add("'", kSpecialQuerySet);
  add("?^`{}", kPathSet);
  for (int c = 0; c < 256; ++c) {
    if (t[c] & kPathSet) t[c] |= kUserinfoSet;
  }
  add("/:;=@[\\]|", kUserinfoSet);

  add(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17), kForbiddenHost | kForbiddenDomain);
  for (int c = 0; c < 0x20; ++c) t[c] |= kForbiddenDomain;
  add("%\x7F", kForbiddenDomain);

  for (int c = 0; c < 128; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      t[c] |= kSchemeChar;
    }
  }
  add("+-.", kSchemeChar);
  add("/?#@:", kAuthorityStop);
  add("\\", kBackslash);
  add("/?#", kPathStop);
  add("%", kDomainEscape);
  for (int c = 0x80; c < 256; ++c) t[c] |= kDomainEscape;
  return t;
}();

inline std::uint16_t char_class(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }

inline bool has_class(char c, std::uint16_t cls) { return (char_class(c) & cls) != 0; }

// Lower-cases ASCII letters in place.
inline void ascii_lower_in_place(char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    p[i] = static_cast<char>(p[i] | (static_cast<unsigned char>(p[i] - 'A') < 26 ? 0x20 : 0));
  }
}

inline bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline int hex_value(char c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

inline void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
  out.append(encoded, 3);
}

// Appends text with every byte of the set percent-encoded; runs of plain bytes go in one append.
void append_percent_encoded(std::string& out, std::string_view text, std::uint16_t set);

// True when every byte is printable ASCII or DEL (0x21 to 0x7F): input that needs no cleaning.
inline bool is_printable_ascii(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint64_t flagged = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // A byte below 0x21 borrows into its top bit; a byte from 0x80 has it already. Borrows only
    // start at such bytes, so the test is exact.
    flagged |= ((word - 0x2121212121212121ull) | word) & 0x8080808080808080ull;
  }
  for (; p != end; ++p) flagged |= static_cast<unsigned char>(*p - 0x21) >= 0x5F;
  return flagged == 0;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i, or returns -1
// (leaving i on the first byte that does not belong to a valid sequence, at least one further).
std::int32_t decode_utf8(std::string_view text, std::size_t& i);

// True when text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends text with every ill-formed sequence replaced by U+FFFD, as UTF-8 decoding does.
void append_utf8_with_replacement(std::string& out, std::string_view text);

void append_utf8(std::string& out, char32_t code_point);

// Path segments that stand for the segment itself and for its parent.
inline bool is_percent_2e(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e';
}

inline bool is_single_dot_segment(std::string_view s) { return s == "." || is_percent_2e(s); }

inline bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return (s[0] == '.' && is_percent_2e(s.substr(1))) || (is_percent_2e(s.substr(0, 3)) && s[3] == '.');
    case 6: return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
  }
  return false;
}

}  // namespace base::url_detail
