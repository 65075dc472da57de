/*
 * Compiles URL patterns and matches URLs against them. The string form of create splits the
 * constructor string into components and passes them to the component form. That form processes
 * them as a pattern, fills the missing ones with "*", drops a port that is the protocol's default,
 * and compiles each component with its own canonicalizer and options. Matching turns a Url, a URL
 * string or an init into eight component strings. test stops at the first component that fails.
 * exec runs all eight in component order and gathers their groups.
 */
#include "base/url_pattern/url_pattern.h"

#include <array>

#include "base/url/url_chars.h"
#include "base/url_pattern/canonicalize.h"
#include "base/url_pattern/component.h"
#include "base/url_pattern/url_pattern_init.h"

namespace base {
namespace url_pattern_detail {

// https://urlpattern.spec.whatwg.org/#url-pattern-struct
struct CompiledPattern {
  Component protocol, username, password, hostname, port, pathname, search, hash;
};

}  // namespace url_pattern_detail

namespace {

using url_pattern_detail::CompiledPattern;
using url_pattern_detail::Component;
using url_pattern_detail::InitType;

// Text from outside is taken as Unicode scalar values: ill-formed UTF-8 becomes U+FFFD.
std::string scalar_value_string(std::string_view text) {
  // Valid UTF-8 is copied unchanged; only ill-formed input goes through replacement.
  if (url_detail::is_valid_utf8(text)) return std::string(text);
  std::string result;
  url_detail::append_utf8_with_replacement(result, text);
  return result;
}

// Only fields that are present are copied, base_url among them, so an absent field stays absent.
UrlPatternInit scalar_value_init(const UrlPatternInit& init) {
  UrlPatternInit result;
  auto copy = [](const std::optional<std::string>& from, std::optional<std::string>& to) {
    if (from) to = scalar_value_string(*from);
  };
  copy(init.protocol, result.protocol);
  copy(init.username, result.username);
  copy(init.password, result.password);
  copy(init.hostname, result.hostname);
  copy(init.port, result.port);
  copy(init.pathname, result.pathname);
  copy(init.search, result.search);
  copy(init.hash, result.hash);
  copy(init.base_url, result.base_url);
  return result;
}

// The eight components of a URL to match, in component order.
using ComponentInputs = std::array<std::string_view, 8>;

Result<std::optional<UrlPatternResult>> match_components(const CompiledPattern& pattern,
                                                         const ComponentInputs& inputs) {
  // components and results are parallel arrays in component order, so index k names the same
  // component in both, and in inputs.
  const Component* components[8] = {&pattern.protocol, &pattern.username, &pattern.password, &pattern.hostname,
                                    &pattern.port,     &pattern.pathname, &pattern.search,   &pattern.hash};
  UrlPatternResult result;
  UrlPatternComponentResult* results[8] = {&result.protocol, &result.username, &result.password, &result.hostname,
                                           &result.port,     &result.pathname, &result.search,   &result.hash};
  for (int k = 0; k < 8; ++k) {
    Result<std::optional<UrlPatternComponentResult>> component_result = components[k]->exec(inputs[k]);
    // An engine error is returned as is. The first component that does not match returns an empty
    // optional, and the later components are never run.
    if (!component_result) return component_result.error();
    if (!*component_result) return std::optional<UrlPatternResult>();
    *results[k] = std::move(**component_result);
  }
  return std::optional<UrlPatternResult>(std::move(result));
}

Result<bool> test_components(const CompiledPattern& pattern, const ComponentInputs& inputs) {
  // The components most likely to differ go first.
  const std::pair<const Component*, std::string_view> order[8] = {
      {&pattern.hostname, inputs[3]}, {&pattern.protocol, inputs[0]}, {&pattern.port, inputs[4]},
      {&pattern.pathname, inputs[5]}, {&pattern.search, inputs[6]},   {&pattern.hash, inputs[7]},
      {&pattern.username, inputs[1]}, {&pattern.password, inputs[2]}};
  for (const auto& [component, input] : order) {
    const Result<bool> matched = component->matches(input);
    // Returns the error or the false value as soon as one component gives it. Only when all eight
    // match is the result true.
    if (!matched || !*matched) return matched;
  }
  return true;
}

// The components of a parsed URL as matching reads them; port_text holds the port's digits.
ComponentInputs url_inputs(const Url& url, std::string& port_text) {
  // The port's views must outlive this call, so the caller owns port_text; it stays "" when the
  // URL has no port.
  if (url.port()) port_text = std::to_string(*url.port());
  // An absent query or fragment is matched as the empty string.
  return {url.scheme(), url.username(), url.password(),           url.host(),
          port_text,    url.pathname(), url.query().value_or(""), url.fragment().value_or("")};
}

// The components of an init to match, completed and canonicalized; nullopt when they do not make a URL.
std::optional<UrlPatternInit> init_inputs(const UrlPatternInit& input) {
  const std::string empty;
  // Every component defaults to "", so each field of the processed result is set, and inputs_of
  // can dereference all eight.
  UrlPatternInit defaults{empty, empty, empty, empty, empty, empty, empty, empty, std::nullopt};
  Result<UrlPatternInit> apply_result =
      url_pattern_detail::process_a_urlpatterninit(scalar_value_init(input), InitType::kUrl, defaults);
  // Input that fails to process yields nullopt. The callers turn this into "no match", not an
  // error.
  if (!apply_result) return std::nullopt;
  return std::move(apply_result).value();
}

ComponentInputs inputs_of(const UrlPatternInit& init) {
  return {*init.protocol, *init.username, *init.password, *init.hostname,
          *init.port,     *init.pathname, *init.search,   *init.hash};
}

// An unparsable base URL makes the whole input unparsable.
std::optional<Url> parse_input(std::string_view input, std::optional<std::string_view> base_url_string) {
  std::optional<Url> base_url;
  if (base_url_string) {
    base_url = Url::parse(*base_url_string);
    if (!base_url) return std::nullopt;
  }
  return Url::parse(input, base_url ? &*base_url : nullptr);
}

}  // namespace

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
  Result<UrlPatternInit> init = parse_constructor_string(input);
  if (!init) return init.error();
  // A pattern with no protocol, such as "/books/:id", cannot be completed without a base URL.
  if (!base_url && !init->protocol) {
    return make_error("URL pattern \"" + std::string(input) + "\" is relative and has no base URL");
  }
  // A base_url argument replaces any base the constructor string gave.
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& raw_init, UrlPatternOptions options) {
  using namespace url_pattern_detail;
  // Processed as a pattern with no defaults, so components that neither the init nor the base URL
  // gives stay absent until the loop below.
  Result<UrlPatternInit> processed = process_a_urlpatterninit(scalar_value_init(raw_init), InitType::kPattern, {});
  if (!processed) return processed.error();
  UrlPatternInit& init = *processed;
  for (std::optional<std::string>* field : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                                            &init.pathname, &init.search, &init.hash}) {
    // Each component still absent matches anything.
    if (!*field) *field = "*";
  }
  // A port equal to the protocol's default is stored as "". For protocol "https" and port "443"
  // the port pattern becomes "", matching the empty port a URL has when its port is the default.
  if (const std::optional<std::uint16_t> default_port = Url::default_port_of(*init.protocol)) {
    if (*init.port == std::to_string(*default_port)) init.port = "";
  }

  auto compiled = std::make_shared<CompiledPattern>();
  auto compile = [](Component& component, const std::string& text, EncodingCallback callback,
                    const Options& component_options) -> Status {
    Result<Component> result = compile_a_component(text, callback, component_options);
    if (!result) return result.error();
    component = std::move(result).value();
    return Status::success();
  };
  // ignore_case reaches only pathname, search and hash; the first five components always compile
  // with kDefaultOptions or kHostnameOptions.
  Options compile_options = kDefaultOptions;
  compile_options.ignore_case = options.ignore_case;
  Options path_compile_options = kPathnameOptions;
  path_compile_options.ignore_case = options.ignore_case;
  // A hostname pattern starting with "[" (or "{[" or "\[") is canonicalized as an IPv6 address.
  const bool ipv6 = hostname_pattern_is_an_ipv6_address(*init.hostname);
  Status status;
  // The chain stops at the first failing compile, and status then holds that error.
  if (!(status = compile(compiled->protocol, *init.protocol, canonicalize_a_protocol, kDefaultOptions)) ||
      !(status = compile(compiled->username, *init.username, canonicalize_a_username, kDefaultOptions)) ||
      !(status = compile(compiled->password, *init.password, canonicalize_a_password, kDefaultOptions)) ||
      !(status = compile(compiled->hostname, *init.hostname,
                         ipv6 ? canonicalize_an_ipv6_hostname : canonicalize_a_hostname, kHostnameOptions)) ||
      !(status = compile(compiled->port, *init.port, canonicalize_a_port_alone, kDefaultOptions))) {
    return status.error();
  }
  // The pathname's options depend on the compiled protocol, so protocol must be compiled before
  // this point. A special scheme gets "/" as delimiter and prefix; any other protocol gets an
  // opaque pathname with default options.
  const Result<bool> special = protocol_component_matches_a_special_scheme(compiled->protocol);
  if (!special) return special.error();
  if (*special) {
    status = compile(compiled->pathname, *init.pathname, canonicalize_a_pathname, path_compile_options);
  } else {
    status = compile(compiled->pathname, *init.pathname, canonicalize_an_opaque_pathname, compile_options);
  }
  if (!status || !(status = compile(compiled->search, *init.search, canonicalize_a_search, compile_options)) ||
      !(status = compile(compiled->hash, *init.hash, canonicalize_a_hash, compile_options))) {
    return status.error();
  }
  // The compiled state is shared by every copy of the returned pattern.
  return UrlPattern(std::move(compiled));
}

std::string_view UrlPattern::protocol() const { return compiled_->protocol.pattern_string(); }
std::string_view UrlPattern::username() const { return compiled_->username.pattern_string(); }
std::string_view UrlPattern::password() const { return compiled_->password.pattern_string(); }
std::string_view UrlPattern::hostname() const { return compiled_->hostname.pattern_string(); }
std::string_view UrlPattern::port() const { return compiled_->port.pattern_string(); }
std::string_view UrlPattern::pathname() const { return compiled_->pathname.pattern_string(); }
std::string_view UrlPattern::search() const { return compiled_->search.pattern_string(); }
std::string_view UrlPattern::hash() const { return compiled_->hash.pattern_string(); }

bool UrlPattern::has_regexp_groups() const {
  const CompiledPattern& p = *compiled_;
  return p.protocol.has_regexp_groups() || p.username.has_regexp_groups() || p.password.has_regexp_groups() ||
         p.hostname.has_regexp_groups() || p.port.has_regexp_groups() || p.pathname.has_regexp_groups() ||
         p.search.has_regexp_groups() || p.hash.has_regexp_groups();
}

// port_text lives here so the port view stays valid while matching runs.
Result<bool> UrlPattern::test(const Url& url) const {
  std::string port_text;
  return test_components(*compiled_, url_inputs(url, port_text));
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const Url& url) const {
  std::string port_text;
  return match_components(*compiled_, url_inputs(url, port_text));
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(std::string_view input,
                                                         std::optional<std::string_view> base_url) const {
  const std::optional<Url> url = parse_input(input, base_url);
  // A URL string that does not parse matches nothing; it is not an error.
  if (!url) return std::optional<UrlPatternResult>();
  return exec(*url);
}

Result<bool> UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  const std::optional<Url> url = parse_input(input, base_url);
  // Unparsable input tests false rather than failing.
  if (!url) return false;
  return test(*url);
}

Result<std::optional<UrlPatternResult>> UrlPattern::exec(const UrlPatternInit& input) const {
  const std::optional<UrlPatternInit> init = init_inputs(input);
  if (!init) return std::optional<UrlPatternResult>();
  return match_components(*compiled_, inputs_of(*init));
}

Result<bool> UrlPattern::test(const UrlPatternInit& input) const {
  const std::optional<UrlPatternInit> init = init_inputs(input);
  if (!init) return false;
  return test_components(*compiled_, inputs_of(*init));
}

}  // namespace base
