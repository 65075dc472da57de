#include "shell/services/async_runtime.h"

namespace shell {

AsyncRuntime::AsyncRuntime(unsigned worker_count) : worker_count_(worker_count), state_(std::make_shared<State>()) {}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else if (worker.joinable()) {
      worker.join();
    }
  }
}

void AsyncRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->tasks.push_back(std::move(task));
    if (workers_.size() < worker_count_ && state_->busy + state_->tasks.size() > workers_.size()) {
      workers_.emplace_back(worker_main, state_);
    }
  }
  state_->wake.notify_one();
}

void AsyncRuntime::wait_idle() {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->tasks.empty() && state_->busy == 0; });
}

void AsyncRuntime::worker_main(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
    if (state->tasks.empty()) return;
    std::function<void()> task = std::move(state->tasks.front());
    state->tasks.pop_front();
    ++state->busy;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task's failure ends that task only; the run time and the program go on.
    }
    // Released before the task counts as done: what it holds (an application handle) goes with it.
    task = nullptr;
    lock.lock();
    --state->busy;
    if (state->tasks.empty() && state->busy == 0) state->idle.notify_all();
  }
}

}  // namespace shell
