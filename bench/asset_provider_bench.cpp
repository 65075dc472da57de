// The packaged starter page's lookup and decoding: asset_get of each asset and of a path that is not there. The
// "allocs" counter is operator-new allocations per call (the Brotli decoder's own malloc calls are not counted): a
// missing path must make none, since the lookup allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "context/embedded_asset_provider.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// The replaced operator new takes its memory from malloc, so the matching delete frees it there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const context::EmbeddedAssetProvider& provider() {
  static const context::EmbeddedAssetProvider instance;
  return instance;
}

void BM_AssetGet(benchmark::State& state, std::string path) {
  const auto& assets = provider();
  std::size_t bytes = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    auto decoded = assets.asset_get(path);
    bytes = decoded ? decoded->size() : 0;
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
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
