// Cost of building the generated context, as the context thread does once at start-up.
//
// Not run by CI. Build and run:
//   cmake -S . -B /work/build-bench -DCMAKE_BUILD_TYPE=Release -DVANDRELITH_BUILD_BENCH=ON -DVANDRELITH_BUILD_GTK=OFF
//   cmake --build /work/build-bench --target context_bench -j
//   /work/build-bench/bench/context_bench
#include <benchmark/benchmark.h>

#include "context/generated_context_builder.h"

namespace {

void BM_BuildGeneratedContext(benchmark::State& state) {
  for (auto _ : state) {
    context::EmbeddedAssetProvider provider;
    shell::GeneratedContext record;
    context::build_generated_context(record, provider);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_BuildGeneratedContext);

}  // namespace

BENCHMARK_MAIN();
