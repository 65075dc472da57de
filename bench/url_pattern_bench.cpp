// Compiling and matching URL patterns as the command authority uses them: bare https origins in
// the remote-grant form (pathname, search and hash "*"), matched against the URL of a calling page.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "base/url/url.h"
#include "base/url_pattern/url_pattern.h"

namespace {

using base::Url;
using base::UrlPattern;
using base::UrlPatternInit;

constexpr const char* kProduction = "https://app.vandrelith.cloud";
constexpr const char* kPageUrl = "https://app.vandrelith.cloud/inbox?conversation=abc-123&tab=all#latest";

UrlPattern compile_remote_grant(const std::string& text) {
  UrlPatternInit init = *base::parse_constructor_string(text);
  if (!init.pathname || init.pathname->empty() || *init.pathname == "/") init.pathname = "*";
  if (!init.search || init.search->empty()) init.search = "*";
  if (!init.hash || init.hash->empty()) init.hash = "*";
  return *UrlPattern::create(init);
}

void BM_CompileRemoteGrant(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compile_remote_grant(kProduction));
}
BENCHMARK(BM_CompileRemoteGrant);

void BM_MatchParsedUrl(benchmark::State& state) {
  const UrlPattern pattern = compile_remote_grant(kProduction);
  const Url url = *Url::parse(kPageUrl);
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}
BENCHMARK(BM_MatchParsedUrl);

void BM_MatchOtherOrigin(benchmark::State& state) {
  const UrlPattern pattern = compile_remote_grant(kProduction);
  const Url url = *Url::parse("https://staging.vandrelith.cloud/inbox");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}
BENCHMARK(BM_MatchOtherOrigin);

// The page URL arrives as text with each call: parsing it is part of the check.
void BM_ParseAndMatch(benchmark::State& state) {
  const UrlPattern pattern = compile_remote_grant(kProduction);
  const std::string page = kPageUrl;
  for (auto _ : state) {
    const std::optional<Url> url = Url::parse(page);
    benchmark::DoNotOptimize(url && pattern.test(*url).value());
  }
}
BENCHMARK(BM_ParseAndMatch);

// A component that needs the regular expression engine, for comparison.
void BM_ExecRegexpPathname(benchmark::State& state) {
  const UrlPattern pattern = *UrlPattern::create("https://app.vandrelith.cloud/inbox/:id(\\d+)/*");
  const Url url = *Url::parse("https://app.vandrelith.cloud/inbox/12345/files/report.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.exec(url));
}
BENCHMARK(BM_ExecRegexpPathname);

void BM_CopyPattern(benchmark::State& state) {
  const UrlPattern pattern = compile_remote_grant(kProduction);
  for (auto _ : state) {
    UrlPattern copy = pattern;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyPattern);

}  // namespace

BENCHMARK_MAIN();
