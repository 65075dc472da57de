// Parsing speed of the URL parser: the whole conformance data, and the URLs the program meets.
// Also counts heap allocations per parse of an already-normalised URL.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/url/url.h"
#include "bench/support/allocation_counter.h"

namespace {

using base::Url;

// Six fixed URLs; the DenseRange(0, 5) registrations below index them as 0 to 5, so changing the
// count means changing those ranges too.
const std::vector<std::string>& realistic_urls() {
  // A function-local static is built once, on the first call, so building the list never falls
  // inside a timed loop.
  static const std::vector<std::string> urls = {
      "https://app.vandrelith.cloud",
      "https://app.vandrelith.cloud/inbox?conversation=abc-123&tab=all",
      "https://accounts.google.com/o/oauth2/v2/auth?client_id=123456789012-abcdefghijklmnopqrstuv"
      "wxyz012345.apps.googleusercontent.com&redirect_uri=https%3A%2F%2Fapp.vandrelith.cloud%2Fau"
      "th%2Fcallback%2Fgoogle&response_type=code&scope=openid%20email%20profile%20https%3A%2F%2Fw"
      "ww.googleapis.com%2Fauth%2Fcalendar.readonly&state=eyJyZXR1cm5UbyI6Ii9pbmJveCJ9&access_typ"
      "e=offline&prompt=consent&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_c"
      "hallenge_method=S256",
      "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=6731de76-14a6-49ae"
      "-97bc-6eba6914391e&response_type=code&redirect_uri=https%3A%2F%2Fapp.vandrelith.cloud%2Fau"
      "th%2Fcallback%2Fmicrosoft&response_mode=query&scope=openid%20offline_access%20https%3A%2F%"
      "2Fgraph.microsoft.com%2Fmail.read&state=12345&nonce=678910&code_challenge=YTFjNjI1OWYzMzA3"
      "MTI4ZDY2Njg5M2RkNmVjNDE5YmE&code_challenge_method=S256",
      "vandrelithcloud://conversation/abc-123",
      "file:///home/user/Documents/report%20final.pdf?x=1#page=2",
  };
  return urls;
}

// has_base is kept apart from base because a base string that fails to parse leaves base empty
// while has_base stays true, which lets the loop skip the case instead of parsing the input with
// no base.
struct Case {
  std::string input;
  std::optional<Url> base;
  bool has_base = false;
};

// Loaded once; a missing file yields an empty list, which BM_ConformanceData reports as a skip.
// Malformed JSON or an object without "input" makes nlohmann throw.
const std::vector<Case>& conformance_cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    std::ifstream file(std::string(VANDRELITH_WPT_DIR) + "/urltestdata.json", std::ios::binary);
    if (!file) return out;
    // Elements that are not objects are skipped.
    for (const nlohmann::json& test : nlohmann::json::parse(file)) {
      if (!test.is_object()) continue;
      Case c;
      c.input = test.at("input").get<std::string>();
      if (test.contains("base") && test.at("base").is_string()) {
        c.has_base = true;
        // The base is parsed here, at load time, so the timed loop measures only the parsing of
        // the input.
        c.base = Url::parse(test.at("base").get<std::string>());
      }
      out.push_back(std::move(c));
    }
    return out;
  }();
  return cases;
}

// Items per second, and its inverse: seconds a URL (shown as e.g. "85n").
void count_urls(benchmark::State& state, std::size_t urls_per_iteration) {
  // kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
  // time, and kInvert flips the result: 500 URLs an iteration, 1000 iterations in 1 s gives 500000
  // a second, shown as 2 microseconds a URL.
  const auto urls = static_cast<double>(urls_per_iteration);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls_per_iteration));
  state.counters["time_per_url"] =
      benchmark::Counter(urls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConformanceData(benchmark::State& state) {
  const std::vector<Case>& cases = conformance_cases();
  if (cases.empty()) {
    state.SkipWithError("urltestdata.json not found");
    return;
  }
  for (auto _ : state) {
    for (const Case& c : cases) {
      if (c.has_base && !c.base) continue;  // a base that does not parse: nothing to do
      // The base is passed as a pointer, or nullptr when the case has none.
      benchmark::DoNotOptimize(Url::parse(c.input, c.base ? &*c.base : nullptr));
    }
  }
  count_urls(state, cases.size());
}
BENCHMARK(BM_ConformanceData);

void BM_RealisticSet(benchmark::State& state) {
  const std::vector<std::string>& urls = realistic_urls();
  for (auto _ : state) {
    for (const std::string& url : urls) benchmark::DoNotOptimize(Url::parse(url));
  }
  count_urls(state, urls.size());
}
BENCHMARK(BM_RealisticSet);

void BM_RealisticUrl(benchmark::State& state) {
  // state.range(0) is the index into realistic_urls().
  const std::string& url = realistic_urls()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(Url::parse(url));
  state.SetLabel(url.substr(0, 48));
  count_urls(state, 1);
}
BENCHMARK(BM_RealisticUrl)->DenseRange(0, 5);

// Heap allocations of one parse of a URL that is already in its serialized form.
void BM_AllocationsOfNormalisedUrl(benchmark::State& state) {
  const std::string& url = realistic_urls()[static_cast<std::size_t>(state.range(0))];
  // The parse result is dereferenced without a check, so every listed URL must parse. Parsing it
  // once and taking href() gives the serialized form that the loop parses again.
  const std::string href = Url::parse(url)->href();
  std::size_t allocations = 0;
  for (auto _ : state) {
    // Only the parse lies between the two counter reads; the Url is destroyed at the end of the
    // iteration, outside the counted span.
    const std::size_t before = bench::allocation_count();
    std::optional<Url> url = Url::parse(href);
    allocations += bench::allocation_count() - before;
    benchmark::DoNotOptimize(url);
  }
  state.SetLabel(href.substr(0, 48));
  // The average count per parse over all iterations.
  state.counters["allocs_per_parse"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllocationsOfNormalisedUrl)->DenseRange(0, 5);

}  // namespace

BENCHMARK_MAIN();
