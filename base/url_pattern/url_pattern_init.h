#pragma once
// Completing and canonicalizing the components of a UrlPatternInit.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "base/url_pattern/url_pattern.h"

namespace base::url_pattern_detail {

// "pattern" keeps components as pattern text; "url" canonicalizes them as URL components.
enum class InitType : std::uint8_t { kPattern, kUrl };

// Components absent from init come from its base URL (the more specific ones only while init gives
// none less specific) or stay absent; the other arguments are the defaults.
// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
Result<UrlPatternInit> process_a_urlpatterninit(const UrlPatternInit& init, InitType type,
                                                const UrlPatternInit& defaults);

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input);

}  // namespace base::url_pattern_detail
