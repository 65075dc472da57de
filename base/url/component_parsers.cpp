/*
 * Parses single URL components the way the setters do, each function running one state of the URL
 * parser over its own input. Every function first drops tab, LF and CR anywhere in the input. It
 * then stops where that state would end and percent-encodes with that state's set. Host parsing
 * goes through append_host, and the port's default check goes through Url::default_port_of.
 */
#include "base/url/component_parsers.h"

#include <algorithm>

#include "base/url/host.h"
#include "base/url/url.h"
#include "base/url/url_chars.h"

namespace base::url_detail {
namespace {

// The parser drops tabs and newlines from its input before any state runs.
std::string without_tabs_and_newlines(std::string_view input) {
  std::string result(input);
  result.erase(std::remove_if(result.begin(), result.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }),
               result.end());
  return result;
}

}  // namespace

std::optional<std::string> parse_hostname_state(std::string_view raw, bool special) {
  const std::string input = without_tabs_and_newlines(raw);
  bool inside_brackets = false;
  std::size_t end = 0;
  for (; end < input.size(); ++end) {
    const char c = input[end];
    // A port after the host makes the whole hostname input fail; colons inside brackets belong to
    // an IPv6 address.
    if (c == ':' && !inside_brackets) return std::nullopt;
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view buffer = std::string_view(input).substr(0, end);
  if (special && buffer.empty()) return std::nullopt;
  std::string host;
  if (!append_host(host, buffer, !special)) return std::nullopt;
  return host;
}

std::optional<std::string> parse_port_state(std::string_view raw, std::string_view scheme) {
  const std::string input = without_tabs_and_newlines(raw);
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; digits < input.size() && is_ascii_digit(input[digits]); ++digits) {
    value = value * 10 + static_cast<std::uint32_t>(input[digits] - '0');
    // Checked after each digit, so the value never passes 655359 and "65536" fails at its last
    // digit.
    if (value > 0xFFFF) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  const std::optional<std::uint16_t> default_port = Url::default_port_of(scheme);
  // Trailing non-digits are ignored and leading zeros vanish in the printed number: "0081x" gives
  // "81" when 81 is not the default port.
  if (default_port && *default_port == value) return std::string();
  return std::to_string(value);
}

std::string parse_path_start_state(std::string_view raw, bool special) {
  const std::string input = without_tabs_and_newlines(raw);
  const auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  std::string path;
  std::size_t p = 0;
  if (input.empty()) {
    // A URL without a host gets an empty path segment.
    return "/";
  }
  // Only one leading slash is skipped; a second one makes the first segment empty, and that
  // segment is kept, so "//a" gives "//a".
  if (is_slash(input[0])) p = 1;
  while (true) {
    std::size_t q = p;
    while (q < input.size() && !is_slash(input[q])) ++q;
    const std::size_t segment = path.size();
    path += '/';
    append_percent_encoded(path, std::string_view(input).substr(p, q - p), kPathSet);
    const bool slash = q < input.size();
    const std::string_view written = std::string_view(path).substr(segment + 1);
    // Example: "a/b/../c" builds "/a/b", the ".." segment removes itself and "/b", and "c" gives
    // "/a/c"; "../a" at the root gives "/a".
    if (is_double_dot_segment(written)) {
      path.resize(segment);
      const std::size_t last = path.rfind('/');
      path.resize(last == std::string::npos ? 0 : last);
      // A dot segment at the end leaves a trailing slash: "a/.." gives "/" and "a/." gives "/a/".
      if (!slash) path += '/';
    } else if (is_single_dot_segment(written)) {
      path.resize(segment);
      if (!slash) path += '/';
    }
    if (!slash) return path;
    p = q + 1;
  }
}

std::string parse_opaque_path_state(std::string_view raw) {
  const std::string input = without_tabs_and_newlines(raw);
  std::size_t end = 0;
  while (end < input.size() && input[end] != '?' && input[end] != '#') ++end;
  std::string result;
  // A space right before the query or fragment would be lost to trimming when parsed again.
  const bool space_last = end < input.size() && end > 0 && input[end - 1] == ' ';
  // Only a space directly before a "?" or "#" is cut off and written as %20, e.g. "ab ?q" gives
  // "ab%20".
  append_percent_encoded(result, std::string_view(input).substr(0, end - (space_last ? 1 : 0)), kC0ControlSet);
  if (space_last) result += "%20";
  return result;
}

std::string parse_query_state(std::string_view input, bool special) {
  std::string result;
  append_percent_encoded(result, without_tabs_and_newlines(input), special ? kSpecialQuerySet : kQuerySet);
  return result;
}

std::string parse_fragment_state(std::string_view input) {
  std::string result;
  append_percent_encoded(result, without_tabs_and_newlines(input), kFragmentSet);
  return result;
}

}  // namespace base::url_detail
