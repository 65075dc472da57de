#pragma once
// Pattern strings: parsing one into its parts, and writing the parts back as a normalized pattern
// string and as a regular expression.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base::url_pattern_detail {

enum class PartType : std::uint8_t { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
enum class PartModifier : std::uint8_t { kNone, kOptional, kZeroOrMore, kOneOrMore };

// https://urlpattern.spec.whatwg.org/#part
struct Part {
  PartType type;
  std::string value;
  PartModifier modifier = PartModifier::kNone;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// https://urlpattern.spec.whatwg.org/#options
struct Options {
  std::string_view delimiter_code_point;  // "" or one ASCII character
  std::string_view prefix_code_point;
  bool ignore_case = false;
};

inline constexpr Options kDefaultOptions{"", "", false};
inline constexpr Options kHostnameOptions{".", "", false};
inline constexpr Options kPathnameOptions{"/", "/", false};

// Validates and encodes a fixed piece of a pattern for its component.
// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = Result<std::string> (*)(std::string_view input);

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<std::vector<Part>> parse_a_pattern_string(std::string_view input, const Options& options,
                                                 EncodingCallback encoding_callback);

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
inline constexpr std::string_view kFullWildcardRegexpValue = ".*";

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_a_segment_wildcard_regexp(const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_a_regexp_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_a_pattern_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
std::string_view convert_a_modifier_to_a_string(PartModifier modifier);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_a_pattern_string(const std::vector<Part>& part_list, const Options& options);

}  // namespace base::url_pattern_detail
