/*
 * Parses the host part of a URL and appends its serialized form to the caller's string.
 * append_host picks the branch. Bracketed text goes through parse_ipv6 and the zero-compressing
 * append_ipv6. Opaque hosts are checked for forbidden characters and then percent-encoded. Other
 * hosts are lower-cased, percent-decoded and, when non-ASCII, converted by
 * unicode_domain_to_ascii; a result whose last label is a number is reparsed by parse_ipv4 and
 * rewritten in dotted decimal. Each failing branch returns false either before appending or after
 * trimming out back to its starting size.
 */
#include "base/url/host.h"

#include <array>
#include <utility>

#include "base/url/idna.h"
#include "base/url/url_chars.h"

namespace base::url_detail {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

bool is_radix_digit(char c, int radix) {
  if (radix == 16) return is_ascii_hex_digit(c);
  if (radix == 8) return c >= '0' && c <= '7';
  return is_ascii_digit(c);
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix).
// Values beyond 32 bits saturate: the caller only needs to know they are too big.
bool parse_ipv4_number(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  int radix = 10;
  // The "| 0x20" test accepts both "0x" and "0X". A bare "0" stays decimal, and "0x" alone leaves
  // an empty digit run, so it parses as 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] | 0x20) == 'x') {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (char c : text) {
    if (!is_radix_digit(c, radix)) return false;
    value = value * radix + hex_value(c);
    // Clamping to 2^32 keeps the next multiplication inside 64 bits (at most 0x100000000 * 16 +
    // 15), and parse_ipv4 still rejects the value as too large.
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;
  }
  return true;
}

// Vacuously true for empty text, which lets ends_in_a_number count a bare "0x" label as a number.
bool is_all(std::string_view text, bool (*pred)(char)) {
  for (char c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
}

// Fills eight 16-bit pieces from the text between the brackets. compress records the piece index
// where "::" appeared, and the pieces parsed after it are moved to the end of the array once the
// text is consumed. at() returns -1 past the end, so lookahead needs no bounds checks.
std::optional<Ipv6Address> parse_ipv6(std::string_view in) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&in](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  const auto is_hex = [](int c) { return c >= 0 && is_ascii_hex_digit(static_cast<char>(c)); };
  const auto is_digit = [](int c) { return c >= '0' && c <= '9'; };

  if (at(p) == ':') {
    // A single leading ":" fails; only "::" may open the address.
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    // Reached only at the second colon of "::", because a colon after a piece is consumed below; a
    // second "::" fails.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    // At most four hex digits per piece; a fifth leaves a hex digit at p, which fails the
    // separator test below.
    while (length < 4 && is_hex(at(p))) {
      value = value * 0x10 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read were the first IPv4 number, so p rewinds to reparse them as decimal.
      p -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Each number is shifted into the current piece, and two numbers fill one: "1.2" gives
        // 0x0102.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Example "1::2": piece 0 is 1, the colon sets compress and piece_index to 2, and 2 lands in
    // piece 2. One swap moves it to piece 7, giving 1:0:0:0:0:0:0:2.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// The first of the longest runs of two or more zero pieces, or -1.
int compressed_piece_index(const Ipv6Address& address) {
  int longest_index = -1;
  // Starting at 1 means a lone zero piece is never compressed, and the strict comparison keeps the
  // first of equal runs: 1:0:0:2:0:0:0:3 gives 4.
  int longest_size = 1;
  int found_index = -1;
  int found_size = 0;
  for (int i = 0; i < 8; ++i) {
    if (address[i] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index = -1;
      found_size = 0;
    } else {
      if (found_index == -1) found_index = i;
      ++found_size;
    }
  }
  // Covers a run that reaches the last piece and so was never compared inside the loop.
  return found_size > longest_size ? found_index : longest_index;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  static constexpr char kHex[] = "0123456789abcdef";
  const int compress = compressed_piece_index(address);
  bool ignore0 = false;
  out += '[';
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // Mid-address only one colon is added, since the previous piece already wrote its trailing
      // ":". ignore0 then skips the rest of the zero run, so 1:0:0:0:0:0:0:0 prints as "[1::]".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (address[i] >> shift) & 0xF;
      // Leading zero digits are dropped but the last digit is always written, so a zero piece
      // prints "0" and 0x00AB prints "ab".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
}

bool append_opaque_host(std::string& out, std::string_view input) {
  for (char c : input) {
    // The check runs before anything is appended, so a failure leaves out unchanged.
    if (has_class(c, kForbiddenHost)) return false;
  }
  append_percent_encoded(out, input, kC0ControlSet);
  return true;
}

std::string percent_decode(std::string_view input) {
  std::string bytes;
  bytes.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" not followed by two hex digits is kept literally; "%41b" decodes to "Ab".
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      bytes += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      bytes += input[i];
    }
  }
  return bytes;
}

// The domain branch of the host parser: the ASCII form of the domain, then IPv4 when it ends in
// a number.
bool append_domain(std::string& out, std::string_view input) {
  const std::size_t start = out.size();
  // ASCII without escapes is the common case: lower-cased as it is copied.
  out.resize(start + input.size());
  char* const copy = out.data() + start;
  // ORing the class bits of every byte lets one test after the loop tell whether any escape or
  // forbidden character occurred.
  std::uint16_t seen = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    seen |= char_class(input[i]);
    copy[i] = ascii_lower(input[i]);
  }
  if (seen & (kDomainEscape | kForbiddenDomain)) {
    // Undoes the optimistic copy. Without a "%" escape, a forbidden character cannot be decoded
    // away, so the host fails.
    out.resize(start);
    if ((seen & kDomainEscape) == 0) return false;
    const std::string domain = percent_decode(input);
    bool ascii = true;
    for (char c : domain) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    std::string ascii_domain;
    if (ascii) {
      ascii_domain = domain;
      ascii_lower_in_place(ascii_domain.data(), ascii_domain.size());
    } else {
      // Bytes that do not decode become U+FFFD, which no domain may hold.
      if (!is_valid_utf8(domain)) return false;
      std::optional<std::string> converted = unicode_domain_to_ascii(domain);
      if (!converted) return false;
      ascii_domain = std::move(*converted);
    }
    if (ascii_domain.empty()) return false;
    // Decoding and conversion can produce forbidden characters that the raw input did not show, so
    // the check repeats on the final text.
    for (char c : ascii_domain) {
      if (has_class(c, kForbiddenDomain)) return false;
    }
    out += ascii_domain;
  }
  const std::string_view written(out.data() + start, out.size() - start);
  if (ends_in_a_number(written)) {
    const std::optional<std::uint32_t> ipv4 = parse_ipv4(written);
    // The domain text is removed before the IPv4 result is checked, so a failure leaves out as it
    // was and a success replaces the text.
    out.resize(start);
    if (!ipv4) return false;
    append_ipv4(out, *ipv4);
  }
  return true;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  // A numeric last label always ends in a hex digit or in the "x" of "0x", so any other ending is
  // rejected at once.
  if (domain.empty() || !(is_ascii_hex_digit(domain.back()) || (domain.back() | 0x20) == 'x')) {
    return false;  // the usual answer, without looking further
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  if (is_all(last, is_ascii_digit)) return true;
  // Hexadecimal labels need the "0x" prefix: "ff" alone is not a number, but "0xff" is.
  return last.size() >= 2 && last[0] == '0' && (last[1] | 0x20) == 'x' && is_all(last.substr(2), is_ascii_hex_digit);
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  // One trailing dot is dropped, except when the input is just ".".
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t begin = 0;
  while (true) {
    const std::size_t dot = input.find('.', begin);
    const std::string_view part =
        input.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
    // Checked before a part is parsed, so a fifth part fails.
    if (count == 4) return std::nullopt;  // more than four parts
    // Empty parts fail here, so "1..2" is rejected.
    if (!parse_ipv4_number(part, numbers[count])) return std::nullopt;
    ++count;
    if (dot == std::string_view::npos) break;
    begin = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills every byte the earlier parts leave free: it must be below 2^32 for one
  // part and below 256 for four. A saturated 2^32 therefore always fails.
  if (last >= (1ull << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

bool append_host(std::string& out, std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // Bracketed input is always IPv6, whether or not the URL is special. A lone "[" or a missing
    // "]" fails.
    if (input.size() < 2 || input.back() != ']') return false;
    const std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return false;
    append_ipv6(out, *address);
    return true;
  }
  if (is_opaque) return append_opaque_host(out, input);
  return append_domain(out, input);
}

}  // namespace base::url_detail
