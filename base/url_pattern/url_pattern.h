#pragma once
// URL patterns as web browsers compile and match them (WHATWG URL Pattern Standard): a pattern per
// URL component ("https://*.example.com/:path*"), compiled once and matched against URLs.
//
// Components that compile to fixed text or to a full wildcard are matched without the regular
// expression engine; the others go to PCRE2 (with its JIT) set up for ECMAScript's "u" semantics.
// A UrlPattern holds its compiled state by reference count: copies share it, and a copy is cheap.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/url/url.h"

namespace base {

// The components of a pattern or of a URL to match; an absent one is not given.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash, base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

struct UrlPatternComponentResult {
  std::string input;
  // The named and numbered groups in pattern order; a group that took part in no match is absent.
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// Splits a pattern's constructor string ("https://example.com/:id") into its components. The result
// holds only the components the text gives, with "" for the ones it implies as empty.
// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
Result<UrlPatternInit> parse_constructor_string(std::string_view input);

namespace url_pattern_detail {
struct CompiledPattern;
}

class UrlPattern {
 public:
  // https://urlpattern.spec.whatwg.org/#url-pattern-create
  static Result<UrlPattern> create(std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
                                   UrlPatternOptions options = {});
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  // The normalized pattern string of each component.
  std::string_view protocol() const;
  std::string_view username() const;
  std::string_view password() const;
  std::string_view hostname() const;
  std::string_view port() const;
  std::string_view pathname() const;
  std::string_view search() const;
  std::string_view hash() const;

  // True when some component holds a regular expression group ("(\\d+)").
  bool has_regexp_groups() const;

  // Matching a parsed URL. A match that the regular expression engine stopped at one of its limits, before
  // it knew the answer, is an error: neither a match nor a "no match".
  Result<bool> test(const Url& url) const;
  Result<std::optional<UrlPatternResult>> exec(const Url& url) const;

  // Matching text: a URL string parsed against an optional base URL string, or components that are
  // completed and canonicalized as for a URL. Input that does not make a URL matches nothing.
  // https://urlpattern.spec.whatwg.org/#url-pattern-match
  Result<std::optional<UrlPatternResult>> exec(std::string_view input,
                                               std::optional<std::string_view> base_url = std::nullopt) const;
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInit& input) const;
  Result<bool> test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  Result<bool> test(const UrlPatternInit& input) const;

 private:
  explicit UrlPattern(std::shared_ptr<const url_pattern_detail::CompiledPattern> compiled)
      : compiled_(std::move(compiled)) {}

  std::shared_ptr<const url_pattern_detail::CompiledPattern> compiled_;
};

}  // namespace base
