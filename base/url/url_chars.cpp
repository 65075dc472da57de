/*
 * Percent-encodes bytes, decodes and validates UTF-8, and encodes code points as UTF-8. Every
 * encode goes through find_in_set, which finds the next byte whose kCharClasses entry has a bit of
 * the given set. append_percent_encoded copies each run of bytes outside the set in one append,
 * then escapes the byte that stopped the run. decode_utf8 consumes one sequence per call and tells
 * a well-formed sequence from a bad one. is_valid_utf8 and append_utf8_with_replacement build on
 * it.
 */
#include "base/url/url_chars.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base::url_detail {
namespace {

// The first byte of [p, end) that the set holds, or end.
const unsigned char* find_in_set(const unsigned char* p, const unsigned char* end, std::uint16_t set) {
#if defined(__SSE2__)
  // Queries and fragments are the long components. Their sets are a range of printable ASCII
  // plus a few more, which sixteen bytes at a time test for at once.
  char extras[5];
  int extra_count = 0;
  char low = '!';
  // Bytes from low to 0x7E pass unless listed in extras. The C0 control set starts at space, so
  // space passes; the other sets start at '!', so space is escaped.
  switch (set) {
    case kC0ControlSet: low = ' '; break;
    case kFragmentSet:
      extras[extra_count++] = '"';
      extras[extra_count++] = '<';
      extras[extra_count++] = '>';
      extras[extra_count++] = '`';
      break;
    case kSpecialQuerySet: extras[extra_count++] = '\''; [[fallthrough]];
    case kQuerySet:
      extras[extra_count++] = '"';
      extras[extra_count++] = '#';
      extras[extra_count++] = '<';
      extras[extra_count++] = '>';
      break;
    // Any other set gets -1, which skips the vector loop and uses only the table scan below.
    default: extra_count = -1;
  }
  if (extra_count >= 0) {
    const __m128i low_v = _mm_set1_epi8(low);
    const __m128i span = _mm_set1_epi8(static_cast<char>(0x7E - low));
    __m128i extra_v[5];
    for (int i = 0; i < extra_count; ++i) extra_v[i] = _mm_set1_epi8(extras[i]);
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // The subtraction wraps, so one unsigned compare against span tests the range. With low '!',
      // byte 0x20 gives offset 0xFF, which is above span 0x5D, so it is a hit; 'a' gives 0x40,
      // which is not a hit.
      const __m128i offset = _mm_sub_epi8(v, low_v);
      __m128i hit = _mm_xor_si128(_mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset),
                                  _mm_set1_epi8(-1));  // outside the printable range
      for (int i = 0; i < extra_count; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, extra_v[i]));
      // Bit k of the mask is byte k of the block, so the lowest set bit is the first hit.
      if (const int mask = _mm_movemask_epi8(hit)) {
        return p + __builtin_ctz(static_cast<unsigned>(mask));
      }
    }
  }
#endif
  // Scans what the vector loop left, which is fewer than 16 bytes, or all of the text for sets
  // with no vector path. Eight table entries are OR-ed at a time.
  const auto& t = kCharClasses;
  while (end - p >= 8 && ((t[p[0]] | t[p[1]] | t[p[2]] | t[p[3]] | t[p[4]] | t[p[5]] | t[p[6]] | t[p[7]]) & set) == 0) {
    p += 8;
  }
  while (p != end && (t[*p] & set) == 0) ++p;
  return p;
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view text, std::uint16_t set) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto* run = p;
  while ((p = find_in_set(p, end, set)) != end) {
    out.append(reinterpret_cast<const char*>(run), p - run);
    append_percent_encoded_byte(out, *p);
    // The escaped byte is consumed, so the next run starts after it.
    run = ++p;
  }
  out.append(reinterpret_cast<const char*>(run), end - run);
}

std::int32_t decode_utf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int needed = 0;
  std::int32_t cp = 0;
  // These bounds limit only the second byte and rule out overlong forms. E0 80 fails at the 80,
  // which is then left as the next, invalid, lead.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
    needed = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    needed = 3;
    cp = lead & 0x07;
  } else {
    ++i;
    return -1;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < needed; ++k, ++j) {
    if (j >= text.size()) {
      // A sequence cut short at the end consumes every remaining byte, which counts as one error.
      i = j;
      return -1;
    }
    const auto byte = static_cast<unsigned char>(text[j]);
    if (byte < lower || byte > upper) {
      i = j;  // the offending byte starts the next sequence
      return -1;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (byte & 0x3F);
  }
  i = j;
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (decode_utf8(text, i) < 0) {
      return false;
    }
  }
  return true;
}

void append_utf8_with_replacement(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    // Each failed call yields one U+FFFD, so E0 80 becomes two of them.
    if (decode_utf8(text, i) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.data() + start, i - start);
    }
  }
}

// Expects a scalar value up to 0x10FFFF. U+00E9 gives 0xC0|3 and 0x80|0x29, that is C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace base::url_detail
