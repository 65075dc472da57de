/*
 * Completes and processes the components of a UrlPatternInit, either as a pattern to compile or as
 * a URL to match. Processing starts from the given defaults. When the init has a base URL,
 * components the init leaves out are inherited from it, in order from protocol down to hash. Each
 * component the init gives is then processed. A pattern component keeps its text, and inherited
 * base URL text is escaped so it matches literally; a URL component is canonicalized. Protocol is
 * processed before port and pathname because both read the resulting protocol.
 */
#include "base/url_pattern/url_pattern_init.h"

#include "base/url/url.h"
#include "base/url_pattern/canonicalize.h"
#include "base/url_pattern/pattern_parser.h"

namespace base::url_pattern_detail {
namespace {

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_a_base_url_string(std::string_view input, InitType type) {
  // A URL keeps the base URL's text as is; a pattern escapes it so that its characters match
  // literally.
  if (type != InitType::kPattern) return std::string(input);
  return escape_a_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_an_absolute_pathname(std::string_view input, InitType type) {
  // For a URL only a leading '/' is absolute. A pattern also counts "\/" and "{/", which begin
  // with an escaped or grouped slash.
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::kUrl) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type) {
  std::string_view stripped_value = value;
  // Only one trailing colon is removed: "https:" becomes "https".
  if (!stripped_value.empty() && stripped_value.back() == ':') stripped_value.remove_suffix(1);
  if (type == InitType::kPattern) return std::string(stripped_value);
  return canonicalize_a_protocol(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-username-for-init
// https://urlpattern.spec.whatwg.org/#process-password-for-init
// https://urlpattern.spec.whatwg.org/#process-hostname-for-init
Result<std::string> process_for_init(std::string_view value, InitType type,
                                     Result<std::string> (*canonicalize)(std::string_view)) {
  // Pattern text is kept as written; it is canonicalized later, piece by piece, when it is
  // compiled.
  if (type == InitType::kPattern) return std::string(value);
  return canonicalize(value);
}

// https://urlpattern.spec.whatwg.org/#process-port-for-init
Result<std::string> process_port_for_init(std::string_view port_value, std::string_view protocol_value, InitType type) {
  if (type == InitType::kPattern) return std::string(port_value);
  return canonicalize_a_port(port_value, protocol_value);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Result<std::string> process_pathname_for_init(std::string_view pathname_value, std::string_view protocol_value,
                                              InitType type) {
  if (type == InitType::kPattern) return std::string(pathname_value);
  // An empty protocol is treated like a special scheme and gets a hierarchical pathname.
  if (protocol_value.empty() || Url::is_special_scheme(protocol_value)) {
    return canonicalize_a_pathname(pathname_value);
  }
  return canonicalize_an_opaque_pathname(pathname_value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
// https://urlpattern.spec.whatwg.org/#process-hash-for-init
Result<std::string> process_with_leading_for_init(std::string_view value, char leading, InitType type,
                                                  Result<std::string> (*canonicalize)(std::string_view)) {
  std::string_view stripped_value = value;
  if (!stripped_value.empty() && stripped_value.front() == leading) stripped_value.remove_prefix(1);
  if (type == InitType::kPattern) return std::string(stripped_value);
  return canonicalize(stripped_value);
}

// Sets field from a processing result; false (with error set) on failure.
bool assign(std::optional<std::string>& field, Result<std::string> value, Error& error) {
  // On failure field is left unchanged and error receives the error to return.
  if (!value) {
    error = value.error();
    return false;
  }
  field = std::move(value).value();
  return true;
}

}  // namespace

Result<UrlPatternInit> process_a_urlpatterninit(const UrlPatternInit& init, InitType type,
                                                const UrlPatternInit& defaults) {
  // The result never carries a base URL; its components are folded in below.
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base_url;
  if (init.base_url) {
    // A component of the base URL is taken only while init gives none as specific or less.
    base_url = Url::parse(*init.base_url);
    if (!base_url) return make_error("invalid base URL \"" + *init.base_url + "\"");
    if (!init.protocol) result.protocol = process_a_base_url_string(base_url->scheme(), type);
    // Username and password are inherited only when matching a URL. A pattern leaves them absent,
    // so they later become "*".
    if (type != InitType::kPattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_a_base_url_string(base_url->username(), type);
    }
    if (type != InitType::kPattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_a_base_url_string(base_url->password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_a_base_url_string(base_url->host(), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      // The base port goes in as bare digits with no escaping, or "" when the base URL has none.
      result.port = base_url->port() ? std::to_string(*base_url->port()) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_a_base_url_string(base_url->pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_a_base_url_string(base_url->query().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_a_base_url_string(base_url->fragment().value_or(""), type);
    }
  }
  Error error;
  // Protocol goes first because port and pathname processing read result.protocol.
  if (init.protocol && !assign(result.protocol, process_protocol_for_init(*init.protocol, type), error)) return error;
  if (init.username &&
      !assign(result.username, process_for_init(*init.username, type, canonicalize_a_username), error)) {
    return error;
  }
  if (init.password &&
      !assign(result.password, process_for_init(*init.password, type, canonicalize_a_password), error)) {
    return error;
  }
  if (init.hostname &&
      !assign(result.hostname, process_for_init(*init.hostname, type, canonicalize_a_hostname), error)) {
    return error;
  }
  // The protocol may come from the init or from the base URL; with neither it is "".
  if (init.port && !assign(result.port, process_port_for_init(*init.port, result.protocol.value_or(""), type), error)) {
    return error;
  }
  if (init.pathname) {
    result.pathname = *init.pathname;
    // A relative pathname is joined to the base path only when the base path is hierarchical. With
    // base pathname "/x/y" and pathname "z", the text up to the last '/' is "/x/", giving "/x/z".
    if (base_url && !base_url->has_opaque_path() && !is_an_absolute_pathname(*result.pathname, type)) {
      // A relative pathname goes after the base path's last "/".
      const std::string base_url_path = process_a_base_url_string(base_url->pathname(), type);
      const std::size_t slash_index = base_url_path.rfind('/');
      if (slash_index != std::string::npos) {
        result.pathname = base_url_path.substr(0, slash_index + 1) + *result.pathname;
      }
    }
    // The joined pathname is processed as a whole, so canonicalization sees the complete path.
    if (!assign(result.pathname, process_pathname_for_init(*result.pathname, result.protocol.value_or(""), type),
                error)) {
      return error;
    }
  }
  if (init.search &&
      !assign(result.search, process_with_leading_for_init(*init.search, '?', type, canonicalize_a_search), error)) {
    return error;
  }
  if (init.hash &&
      !assign(result.hash, process_with_leading_for_init(*init.hash, '#', type, canonicalize_a_hash), error)) {
    return error;
  }
  return result;
}

// "[" alone is too short and gives false. "[::1]", "{[" and "\[" give true.
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

}  // namespace base::url_pattern_detail
