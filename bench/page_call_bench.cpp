// A page call's native side, from the posted message to the answer: decoding, classification, the access check,
// dispatch and the answer. An allowed small call (set_badge from a packaged page) and a refused one
// (desktop_notify from the production origin).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/bridge/command_bridge.h"
#include "shell/backend/simulated/simulated_platform.h"
#include "shell/detail/app_state.h"
#include "tests/support/page_call_app.h"

namespace {

// One application on a simulated platform, shared by both benchmarks through program(). The
// platform reference is taken before the unique_ptr moves into the application, so the simulated
// window "main" can still be looked up once the webview window is built.
struct Program {
  Program() {
    auto platform = std::make_unique<shell::sim::SimulatedPlatform>();
    shell::sim::SimulatedPlatform& desktop = *platform;
    application =
        std::make_unique<shell::Application>(test_support::make_page_call_app("page_call_bench", std::move(platform)));
    handle = std::make_unique<shell::AppHandle>(application->handle());
    (void)shell::WebviewWindowBuilder(*handle, "main", *base::Url::parse("https://app.vandrelith.cloud/")).build();
    window = desktop.window("main");
  }
  // Wraps cmd and args as JSON together with the application's invoke key, in the form a page
  // posts.
  std::string message(const std::string& cmd, const nlohmann::json& args) const {
    return shell::page_message(handle->raw()->invoke_key, nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  }

  std::unique_ptr<shell::Application> application;
  std::unique_ptr<shell::AppHandle> handle;
  shell::sim::SimulatedWindow* window = nullptr;
};

Program& program() {
  static Program instance;
  return instance;
}

// page is the URL of the calling page, which the access check judges. A reply whose ok differs
// from the expected one stops the run with an error, so a wrong setup cannot pass as a fast one.
void run_calls(benchmark::State& state, const std::string& page, const std::string& message, bool ok) {
  auto& p = program();
  for (auto _ : state) {
    auto reply = p.window->page_call(page, message);
    benchmark::DoNotOptimize(reply);
    if (reply->ok != ok) {
      state.SkipWithError(("unexpected answer: " + reply->json).c_str());
      break;
    }
  }
}

void AllowedSmallCall(benchmark::State& state) {
  run_calls(state, "vandrelith-app://localhost/index.html", program().message("set_badge", {{"count", 3}}), true);
}
BENCHMARK(AllowedSmallCall);

void RefusedCall(benchmark::State& state) {
  run_calls(state, "https://app.vandrelith.cloud/inbox",
            program().message("desktop_notify", {{"title", "New message"}, {"body", "Ann: hello"}}), false);
}
BENCHMARK(RefusedCall);

}  // namespace

BENCHMARK_MAIN();
