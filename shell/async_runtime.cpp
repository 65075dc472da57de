/*
 * A pool of worker threads that grows as needed and drains one shared task queue under one mutex.
 * The destructor lets the workers empty the queue before it joins them.
 */
#include "shell/async_runtime.h"

namespace shell {

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void AsyncRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
    // Example with a limit of 2: the first task starts a worker (0 + 1 > 0), and a second task,
    // sent while the first runs, starts another (1 + 1 > 1). Later tasks only queue.
    if (workers_.size() < worker_count_ && busy_ + tasks_.size() > workers_.size()) {
      workers_.emplace_back([this] { worker_main(); });
    }
  }
  wake_.notify_one();
}

void AsyncRuntime::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
}

void AsyncRuntime::worker_main() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    // A worker reaches this return only when stopping with an empty queue, so tasks queued before
    // destruction still run.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++busy_;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task's failure ends that task only; the run time and the program go on.
    }
    lock.lock();
    --busy_;
    if (tasks_.empty() && busy_ == 0) idle_.notify_all();
  }
}

}  // namespace shell
