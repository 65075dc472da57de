// Peak memory of fetching (and checking) a 50 MiB update package from a
// loopback HTTPS server. The package is held in memory whole by design; the
// counters show how far above its size the process's peak resident set goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include "shell/plugins/updater/updater.h"
#include "tests/support/minisign_tool.h"
#include "tests/support/update_test_server.h"

namespace {

namespace up = shell::updater;
constexpr std::size_t kPackageSize = 50u << 20;

// Resident kilobytes from /proc/self/status: "VmRSS" now, "VmHWM" the peak.
double status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1));
  return 0;
}

// Writing "5" to clear_refs starts a new peak from the present resident set.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Fixture {
  test_support::NoProxy no_proxy;
  test_support::MinisignKeys keys = test_support::make_minisign_keys();
  std::string package_file = keys.dir + "/package.zip";
  std::string signature;
  std::unique_ptr<test_support::TestServer> server;
  up::Updater updater;

  Fixture() {
    std::string bytes(kPackageSize, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t word = random();
      std::memcpy(&bytes[i], &word, 8);
    }
    bytes[0] = 'P', bytes[1] = 'K', bytes[2] = 3, bytes[3] = 4;
    test_support::write_file(package_file, bytes);
    signature = base::base64_encode(test_support::minisign_sign(keys, package_file, false));
    server =
        std::make_unique<test_support::TestServer>(nlohmann::json{{"/package.zip", {{"body_file", package_file}}}});
    updater.settings.endpoints = {server->url("/unused")};
    updater.settings.pubkey = keys.pubkey_setting;
    updater.extra_ca_file = test_support::test_certificates().ca;
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void run(benchmark::State& state, bool verify) {
  Fixture& f = fixture();
  double worst_growth = 0, worst_peak = 0, baseline = 0;
  for (auto _ : state) {
    reset_peak();
    baseline = status_kib("VmRSS:");
    {
      auto package = up::download_package(f.updater, f.server->url("/package.zip"), nullptr, nullptr);
      if (!package || package->size() != kPackageSize) {
        state.SkipWithError("download failed");
        return;
      }
      if (verify && !up::verify_signature(package->view(), f.signature, f.updater.settings.pubkey)) {
        state.SkipWithError("verification failed");
        return;
      }
    }
    double peak = status_kib("VmHWM:");
    worst_peak = std::max(worst_peak, peak);
    worst_growth = std::max(worst_growth, peak - baseline);
  }
  state.counters["package_MiB"] = kPackageSize / 1048576.0;
  state.counters["baseline_rss_MiB"] = baseline / 1024;
  state.counters["peak_rss_MiB"] = worst_peak / 1024;
  // The figure to hold under package_MiB + 32: how far the peak rose above the start.
  state.counters["peak_growth_MiB"] = worst_growth / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}

void BM_DownloadPackage(benchmark::State& state) { run(state, false); }
void BM_DownloadAndVerifyPackage(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_DownloadPackage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadAndVerifyPackage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
