#pragma once
// One component of a URL parsed alone, as the URL setters do it (the basic URL parser started in
// that component's state with a state override): for text that is to be compared with the
// components of parsed URLs.
#include <optional>
#include <string>
#include <string_view>

namespace base::url_detail {

// The hostname state: the host up to the first "/", "?", "#" (or "\" when special) is parsed and
// serialized; nullopt when it does not parse, is empty in a special URL, or a ":" outside brackets
// comes first.
std::optional<std::string> parse_hostname_state(std::string_view input, bool special);

// The port state: leading ASCII digits up to 65535; "" for the scheme's default port. nullopt when
// the input starts with no digit or the number is too large.
std::optional<std::string> parse_port_state(std::string_view input, std::string_view scheme);

// The path start state on a URL without a host: the serialized path, dot segments resolved.
std::string parse_path_start_state(std::string_view input, bool special);

// The opaque path state: the text up to the first "?" or "#", percent-encoded.
std::string parse_opaque_path_state(std::string_view input);

// The query state: the whole text percent-encoded, "#" included.
std::string parse_query_state(std::string_view input, bool special);

// The fragment state: the whole text percent-encoded.
std::string parse_fragment_state(std::string_view input);

}  // namespace base::url_detail
