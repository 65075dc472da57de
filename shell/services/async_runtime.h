#pragma once
// The shell's async run time: a small pool of worker threads, started on first use.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned worker_count = 2);
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;
  // Stops taking tasks and waits for the workers to finish what they run. When the last task of a worker is what
  // destroys the run time, that worker is let go instead of waited for.
  ~AsyncRuntime();

  // Runs task on a worker thread. Nobody waits for it: the join handle is not kept.
  void spawn(std::function<void()> task);
  // Waits until every spawned task has finished and has been released.
  void wait_idle();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    unsigned busy = 0;
    bool stopping = false;
  };
  static void worker_main(std::shared_ptr<State> state);

  unsigned worker_count_;
  // Shared with the workers, so that a worker let go by the destructor still has it.
  std::shared_ptr<State> state_;
  std::vector<std::thread> workers_;
};

}  // namespace shell
