/*
 * Turns each piece of a URL pattern into the text the URL parser would write for it, by handing
 * the piece to that parser's component routines. Protocol, hostname, port, pathname and opaque
 * pathname return empty text for empty input without parsing; the other functions call their
 * routine even when the input is empty. The protocol, hostname, IPv6 hostname and port functions
 * turn a rejected value into an error that quotes it; the others build no error of their own.
 */
#include "base/url_pattern/canonicalize.h"

#include "base/url/component_parsers.h"
#include "base/url/url.h"
#include "base/url/url_chars.h"

namespace base::url_pattern_detail {

Result<std::string> canonicalize_a_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string text(value);
  text += "://dummy.test";
  const std::optional<Url> url = Url::parse(text);
  if (!url) return make_error("invalid protocol \"" + std::string(value) + "\"");
  return std::string(url->scheme());
}

Result<std::string> canonicalize_a_username(std::string_view value) {
  std::string result;
  url_detail::append_percent_encoded(result, value, url_detail::kUserinfoSet);
  return result;
}

// Passwords use the same userinfo percent-encode set as usernames.
Result<std::string> canonicalize_a_password(std::string_view value) { return canonicalize_a_username(value); }

Result<std::string> canonicalize_a_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  std::optional<std::string> host = url_detail::parse_hostname_state(value, true);
  if (!host) return make_error("invalid hostname \"" + std::string(value) + "\"");
  return std::move(*host);
}

Result<std::string> canonicalize_an_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    // Only hex digits, brackets and colons are accepted; any other character fails the whole
    // value.
    if (!url_detail::is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return make_error("invalid IPv6 hostname \"" + std::string(value) + "\"");
    }
    // Digits, brackets and colons are unchanged by lowering, so "[::AB]" becomes "[::ab]".
    result += url_detail::ascii_lower(c);
  }
  return result;
}

Result<std::string> canonicalize_a_port(std::string_view port_value, std::optional<std::string_view> protocol_value) {
  if (port_value.empty()) return std::string();
  // An absent protocol reaches the port parser as empty scheme text.
  std::optional<std::string> port = url_detail::parse_port_state(port_value, protocol_value.value_or(""));
  if (!port) return make_error("invalid port \"" + std::string(port_value) + "\"");
  return std::move(*port);
}

Result<std::string> canonicalize_a_port_alone(std::string_view port_value) { return canonicalize_a_port(port_value); }

Result<std::string> canonicalize_a_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value[0] == '/';
  // A piece of a path must not gain the slash that starts a whole path, nor lose a leading dot
  // segment to it: it goes in behind "/-", which comes off again.
  std::string modified_value = leading_slash ? "" : "/-";
  modified_value += value;
  std::string result = url_detail::parse_path_start_state(modified_value, false);
  // Strips the two characters of "/-" again: "foo" is parsed as "/-foo" and comes back without
  // them.
  if (!leading_slash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalize_an_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  return url_detail::parse_opaque_path_state(value);
}

Result<std::string> canonicalize_a_search(std::string_view value) {
  return url_detail::parse_query_state(value, false);
}

Result<std::string> canonicalize_a_hash(std::string_view value) { return url_detail::parse_fragment_state(value); }

}  // namespace base::url_pattern_detail
