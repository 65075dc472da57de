#pragma once
// One compiled component of a URL pattern: its normalized pattern string, and how to match it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url_pattern/pattern_parser.h"
#include "base/url_pattern/url_pattern.h"

namespace base::url_pattern_detail {

class Regex;

// https://urlpattern.spec.whatwg.org/#component
class Component {
 public:
  Component();
  Component(Component&&) noexcept;
  Component& operator=(Component&&) noexcept;
  ~Component();

  const std::string& pattern_string() const { return pattern_string_; }
  bool has_regexp_groups() const { return has_regexp_groups_; }

  // Whether the input matches; an error when the regular expression engine stopped at a limit before it knew.
  Result<bool> matches(std::string_view input) const;
  // The input and the groups of a match; nullopt when the input does not match; an error as for matches().
  Result<std::optional<UrlPatternComponentResult>> exec(std::string_view input) const;

 private:
  friend Result<Component> compile_a_component(std::string_view input, EncodingCallback encoding_callback,
                                               const Options& options);

  // Components of these two shapes, the common ones, are matched without the regular expression.
  enum class Shape : std::uint8_t { kFixedText, kFullWildcard, kRegexp };

  bool fixed_text_matches(std::string_view input) const;

  std::string pattern_string_;
  Shape shape_ = Shape::kRegexp;
  bool ignore_case_ = false;
  bool has_regexp_groups_ = false;
  std::string fixed_text_;
  std::vector<std::string> group_names_;
  std::vector<int> group_numbers_;  // the capturing group of each name
  // Groups made optional with nothing around them: JavaScript drops an optional group's empty
  // match, which PCRE2 keeps, so an empty one counts as not taking part.
  std::vector<bool> group_optional_;
  std::unique_ptr<Regex> regex_;
};

// https://urlpattern.spec.whatwg.org/#compile-a-component
Result<Component> compile_a_component(std::string_view input, EncodingCallback encoding_callback,
                                      const Options& options);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
Result<bool> protocol_component_matches_a_special_scheme(const Component& protocol_component);

}  // namespace base::url_pattern_detail
