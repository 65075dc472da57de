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

  // Where the engine stops at a limit, test and exec may stop at different components: only answers compare.
  const auto differ = [](const base::Result<bool>& a, const base::Result<bool>& b) {
    return a.ok() && b.ok() && *a != *b;
  };
  const auto matched = [](const base::Result<std::optional<base::UrlPatternResult>>& exec) -> base::Result<bool> {
    if (!exec.ok()) return exec.error();
    return exec->has_value();
  };
  if (const std::optional<base::Url> url = base::Url::parse(url_text)) {
    if (differ(copy.test(*url), matched(pattern->exec(*url)))) fail("test and exec differ on a parsed URL", input);
    if (differ(pattern->test(*url), pattern->test(url->href()))) fail("parsed URL and its text differ", input);
  }
  if (differ(pattern->test(url_text, "https://app.vandrelith.cloud/dir/"),
             matched(pattern->exec(url_text, "https://app.vandrelith.cloud/dir/")))) {
    fail("test and exec differ on text", input);
  }
  base::UrlPatternInit init;
  init.pathname = std::string(url_text);
  init.hostname = std::string(url_text.substr(0, url_text.find('/')));
  init.search = std::string(url_text);
  if (differ(pattern->test(init), matched(pattern->exec(init)))) fail("test and exec differ on components", input);
  return 0;
}
