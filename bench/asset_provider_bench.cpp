// The packaged starter page's lookup and decoding: asset_get of each asset and of a path that is not there. The
// "allocs" counter is operator-new allocations per call (the Brotli decoder's own malloc calls are not counted): a
// missing path must make none, since the lookup allocates nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/allocation_counter.h"
#include "context/embedded_asset_provider.h"

namespace {

const context::EmbeddedAssetProvider& provider() {
  static const context::EmbeddedAssetProvider instance;
  return instance;
}

void BM_AssetGet(benchmark::State& state, std::string path) {
  const auto& assets = provider();
  std::size_t bytes = 0;
  const std::size_t before = bench::allocation_count();
  for (auto _ : state) {
    auto decoded = assets.asset_get(path);
    bytes = decoded ? decoded->size() : 0;
    benchmark::DoNotOptimize(decoded);
  }
  bench::report_allocations(state, "allocs", before);
  state.counters["decoded_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_AssetGet, index_html, std::string("/index.html"));
BENCHMARK_CAPTURE(BM_AssetGet, main_js, std::string("/main.js"));
BENCHMARK_CAPTURE(BM_AssetGet, styles_css, std::string("/styles.css"));
BENCHMARK_CAPTURE(BM_AssetGet, javascript_svg, std::string("/assets/javascript.svg"));
BENCHMARK_CAPTURE(BM_AssetGet, vandrelith_svg, std::string("/assets/vandrelith.svg"));
BENCHMARK_CAPTURE(BM_AssetGet, missing_path, std::string("/missing.html"));

}  // namespace

BENCHMARK_MAIN();
