// Cost of the access check's grant lookup for one page call, against this system's command authority.
//
// Not run by CI. Build and run:
//   cmake -S . -B /work/build-bench -DCMAKE_BUILD_TYPE=Release -DVANDRELITH_BUILD_BENCH=ON -DVANDRELITH_BUILD_GTK=OFF
//   cmake --build /work/build-bench --target command_authority_bench -j
//   /work/build-bench/bench/command_authority_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/allocation_counter.h"
#include "context/build_settings.h"
#include "context/command_authority_builder.h"
#include "context/permission_manifests.h"

namespace {

const shell::CommandAuthority& authority() {
  static const shell::CommandAuthority built = context::build_app_command_authority(
      context::build_manifest_table(), context::kProductionOrigin, context::kStagingOrigin);
  return built;
}

// A call from a page of the production origin: its URL is parsed, then matched against the remote grants.
void BM_MatchAllowedRemoteCall(benchmark::State& state) {
  const auto& table = authority();
  const std::string page = std::string(context::kProductionOrigin) + "/chat/42?tab=files#latest";
  const std::size_t before = bench::allocation_count();
  for (auto _ : state) {
    auto grants = shell::match_command_grants(table, "plugin:window|title", "main", "main",
                                              shell::CallerOrigin::remote(base::Url::parse(page)));
    benchmark::DoNotOptimize(grants);
  }
  bench::report_allocations(state, "allocs/call", before);
}
BENCHMARK(BM_MatchAllowedRemoteCall);

// A call from a local page: a key with its one local grant, and a plugin command without a key, as a page may send
// any text.
void BM_MatchLocalCall(benchmark::State& state, std::string_view command) {
  const auto& table = authority();
  const auto caller = shell::CallerOrigin::local();
  const std::size_t before = bench::allocation_count();
  for (auto _ : state) {
    auto grants = shell::match_command_grants(table, command, "main", "main", caller);
    benchmark::DoNotOptimize(grants);
  }
  bench::report_allocations(state, "allocs/call", before);
}
BENCHMARK_CAPTURE(BM_MatchLocalCall, AllowedKey, "plugin:notification|notify");
BENCHMARK_CAPTURE(BM_MatchLocalCall, RefusedUnknownKey, "plugin:window|close");

}  // namespace

BENCHMARK_MAIN();
