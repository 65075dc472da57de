#pragma once
// The payload of "deep-link://new-url": a JSON array of URL strings.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url/url.h"

namespace shell {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// The URLs of a payload; an error saying why when it is not JSON, not an array of strings that parse as URLs,
// nests deeper than 128 levels, or has anything but JSON white space after the array.
base::Result<std::vector<base::Url>> decode_deep_link_payload(std::string_view payload);

std::string encode_deep_link_payload(const std::vector<base::Url>& urls);

}  // namespace shell
