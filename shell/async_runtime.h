#pragma once
// The shell's async run time: a small pool of worker threads, started on first use.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned worker_count = 2) : worker_count_(worker_count) {}
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Stops taking tasks and waits for the workers to finish what they run.
  ~AsyncRuntime();

  // Runs task on a worker thread. Nobody waits for it: the join handle is not kept.
  void spawn(std::function<void()> task);
  // Waits until every spawned task has finished (tests use it to settle the run time).
  void wait_idle();

 private:
  void worker_main();

  unsigned worker_count_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  unsigned busy_ = 0;
  bool stopping_ = false;
};

}  // namespace shell
