#pragma once
// The encoding callbacks of URL pattern components: fixed text of a pattern, and the components
// of a URL given piece by piece, canonicalized as the URL parser would write them.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base::url_pattern_detail {

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
Result<std::string> canonicalize_a_protocol(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
Result<std::string> canonicalize_a_username(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
Result<std::string> canonicalize_a_password(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
Result<std::string> canonicalize_a_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Result<std::string> canonicalize_an_ipv6_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
Result<std::string> canonicalize_a_port(std::string_view port_value,
                                        std::optional<std::string_view> protocol_value = std::nullopt);
// The encoding callback form, without a protocol.
Result<std::string> canonicalize_a_port_alone(std::string_view port_value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
Result<std::string> canonicalize_a_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
Result<std::string> canonicalize_an_opaque_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
Result<std::string> canonicalize_a_search(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
Result<std::string> canonicalize_a_hash(std::string_view value);

}  // namespace base::url_pattern_detail
