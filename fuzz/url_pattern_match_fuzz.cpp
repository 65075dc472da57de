// Fuzzes matching compiled URL patterns against URLs. The input's first line is a pattern (or a
// pathname pattern when it does not compile as a whole), the rest a URL; the URL is matched as
// parsed, as text and in components, and test and exec must agree each time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.h"
#include "base/url_pattern/url_pattern.h"

namespace {

using base::UrlPattern;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

std::optional<UrlPattern> compile(std::string_view text) {
  if (base::Result<UrlPattern> pattern = UrlPattern::create(text, "https://app.vandrelith.cloud/")) {
    return *pattern;
  }
  base::UrlPatternInit init;
  init.pathname = std::string(text);
  if (base::Result<UrlPattern> pattern = UrlPattern::create(init, {.ignore_case = !text.empty() && text[0] & 1})) {
    return *pattern;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view pattern_text = input.substr(0, newline);
  const std::string_view url_text = newline == std::string_view::npos ? "" : input.substr(newline + 1);
  const std::optional<UrlPattern> pattern = compile(pattern_text);
  if (!pattern) return 0;
  const UrlPattern copy = *pattern;  // copies share the compiled state

  if (const std::optional<base::Url> url = base::Url::parse(url_text)) {
    if (copy.test(*url) != pattern->exec(*url).has_value()) fail("test and exec differ on a parsed URL", input);
    if (pattern->test(*url) != pattern->test(url->href())) fail("parsed URL and its text differ", input);
  }
  if (pattern->test(url_text, "https://app.vandrelith.cloud/dir/") !=
      pattern->exec(url_text, "https://app.vandrelith.cloud/dir/").has_value()) {
    fail("test and exec differ on text", input);
  }
  base::UrlPatternInit init;
  init.pathname = std::string(url_text);
  init.hostname = std::string(url_text.substr(0, url_text.find('/')));
  init.search = std::string(url_text);
  if (pattern->test(init) != pattern->exec(init).has_value()) fail("test and exec differ on components", input);
  return 0;
}
