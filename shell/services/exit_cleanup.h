#pragma once
// What the process must undo before it ends, however it ends: the normal exit, a restart, or an exit straight
// after starting the update installer. Files of ours in temporary or runtime folders are the case in point.
#include <cstdint>
#include <functional>

namespace shell {

// Registers a clean-up until the returned registration is dropped. The clean-up may run on any thread, at most once.
class ExitCleanup {
 public:
  ExitCleanup() = default;
  explicit ExitCleanup(std::function<void()> cleanup);
  ExitCleanup(ExitCleanup&& other) noexcept;
  ExitCleanup& operator=(ExitCleanup&& other) noexcept;
  ExitCleanup(const ExitCleanup&) = delete;
  ExitCleanup& operator=(const ExitCleanup&) = delete;
  // Unregisters without running the clean-up.
  ~ExitCleanup();

 private:
  std::uint64_t id_ = 0;
};

// Runs every registered clean-up once, newest first; a clean-up registered later waits for the next call.
void run_exit_cleanups();

}  // namespace shell
