#pragma once
// The whole program, started in this process on the simulated desktop, with its event loop on a thread of its own
// (that thread is the UI thread). Tests act as the user or a page through ui().
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/app_handle.h"
#include "shell/backend/simulated/simulated_platform.h"

namespace test_support {

// Points HOME, XDG_* and TMPDIR at fresh folders of this test, so nothing of the user's is touched.
class PrivateEnvironment {
 public:
  PrivateEnvironment();
  ~PrivateEnvironment();
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

class AppUnderTest {
 public:
  explicit AppUnderTest(std::vector<std::string> args = {"/usr/bin/vandrelith-cloud"},
                        shell::sim::SimulatedSetup desktop = {});
  ~AppUnderTest();

  // Runs fn on the UI thread and waits for it.
  template <class Fn>
  auto ui(Fn fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    if (!desktop().post([task] { (*task)(); })) throw std::runtime_error("the event loop has ended");
    return result.get();
  }

  shell::sim::SimulatedPlatform& desktop() const { return *desktop_; }
  shell::sim::SimulatedWindow& main_window() const;
  const shell::AppHandle& app() const { return *handle_; }

  // Waits for the event loop to end; the exit code, or nothing when a fatal error ended it (see fatal()).
  std::optional<int> wait_exit();
  const std::optional<std::string>& fatal() const { return fatal_; }

 private:
  shell::sim::SimulatedPlatform* desktop_ = nullptr;  // owned by the application
  std::optional<shell::AppHandle> handle_;
  std::thread loop_;
  std::optional<int> exit_code_;
  std::optional<std::string> fatal_;
  bool joined_ = false;
};

// A finished child process.
struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal or timed out
  std::string out;
  std::string err;
};

// Runs program with args (argv[0] included) and the given extra environment, feeding `input` on its standard input.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                          const std::string& input = {}, int timeout_seconds = 30);

std::string binary_path(const std::string& relative);

}  // namespace test_support
