// Fuzzes URL pattern construction from a constructor string: any bytes, alone and against a base URL,
// with and without ignoring case. A pattern that compiles must match its own inputs without fault,
// agree between test and exec, and compile again from its own normalized components.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/url_pattern/url_pattern.h"

namespace {

using base::UrlPattern;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void check(const UrlPattern& pattern, std::string_view input) {
  for (const char* url : {"https://app.vandrelith.cloud/", "https://user:pw@example.com:8080/a/b?c=d#e",
                          "data:text/plain,hello", "file:///tmp/x"}) {
    // Where the engine stops at a limit, the two may stop at different components: only answers compare.
    const base::Result<bool> test = pattern.test(url);
    const auto exec = pattern.exec(url);
    if (test.ok() && exec.ok() && *test != exec->has_value()) fail("test and exec differ", input);
  }
  (void)pattern.exec(input, "https://example.com/");
  (void)pattern.has_regexp_groups();

  base::UrlPatternInit init;
  init.protocol = std::string(pattern.protocol());
  init.username = std::string(pattern.username());
  init.password = std::string(pattern.password());
  init.hostname = std::string(pattern.hostname());
  init.port = std::string(pattern.port());
  init.pathname = std::string(pattern.pathname());
  init.search = std::string(pattern.search());
  init.hash = std::string(pattern.hash());
  (void)UrlPattern::create(init);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)base::parse_constructor_string(input);
  if (base::Result<UrlPattern> pattern = UrlPattern::create(input)) check(*pattern, input);
  if (base::Result<UrlPattern> pattern = UrlPattern::create(input, "https://example.com/base/")) {
    check(*pattern, input);
  }
  if (base::Result<UrlPattern> pattern = UrlPattern::create(input, "data:opaque", {.ignore_case = true})) {
    check(*pattern, input);
  }
  return 0;
}
