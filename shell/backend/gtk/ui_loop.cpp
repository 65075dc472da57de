/*
 * Runs the UI thread's GLib main loop and feeds it a queue of tasks that any thread may post.
 * post() appends under the mutex and arms at most one idle source; drain() takes the whole queue
 * at once and runs each task through guard_void, so a throw becomes the held failure. run() hooks
 * the end signals, puts on_ready first, iterates until quit(), then drops the tasks left and
 * rethrows the held failure or returns the first exit code.
 */
#include "shell/backend/gtk/ui_loop.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>
#include <vector>

#include "shell/services/fatal.h"

namespace shell::backend::gtk {

UiLoop::~UiLoop() {
  std::lock_guard lock(mutex_);
  if (drain_source_ != 0) g_source_remove(drain_source_);
}

void UiLoop::bind_to_current_thread() {
  ui_thread_ = std::this_thread::get_id();
  bound_.store(true);
}

bool UiLoop::is_ui_thread() const { return bound_.load() && ui_thread_ == std::this_thread::get_id(); }

bool UiLoop::post(std::function<void()> task) {
  if (!task) return false;
  std::lock_guard lock(mutex_);
  if (quit_requested_.load()) return false;
  tasks_.push_back(std::move(task));
  schedule_drain_locked();
  return true;
}

void UiLoop::schedule_drain_locked() {
  // At most one idle source is pending, so posts made before it fires join the same batch.
  if (drain_source_ != 0) return;
  // Default priority, as a message posted to a window would have: before redraws and idle work.
  drain_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &UiLoop::drain_callback, this, nullptr);
}

gboolean UiLoop::drain_callback(gpointer self) {
  static_cast<UiLoop*>(self)->drain();
  // drain() has already zeroed drain_source_ under the lock, so the next post arms a fresh source.
  return G_SOURCE_REMOVE;
}

void UiLoop::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    drain_source_ = 0;
    batch.swap(tasks_);
  }
  // Tasks posted while this batch runs come after it, in the next one.
  for (auto& task : batch) {
    // Once quit is asked for, the rest of the batch is dropped unrun.
    if (quit_requested_.load()) break;
    guard_void(task);
  }
}

void UiLoop::quit(int exit_code) {
  bool expected = false;
  if (quit_requested_.compare_exchange_strong(expected, true)) exit_code_.store(exit_code);
  // Wakes a g_main_context_iteration blocked in run() so it rechecks quit_requested_ even with no
  // event pending.
  g_main_context_wakeup(nullptr);
}

gboolean UiLoop::on_end_signal(gpointer self) {
  static_cast<UiLoop*>(self)->quit(0);
  return G_SOURCE_CONTINUE;
}

int UiLoop::run(std::function<void()> on_ready) {
  // A logout, `kill` or Ctrl+C in a terminal ends the client as its quit does, so that its clean-up runs.
  std::vector<guint> signal_sources;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    signal_sources.push_back(g_unix_signal_add(signal, &on_end_signal, this));
  {
    std::lock_guard lock(mutex_);
    if (on_ready) tasks_.push_front(std::move(on_ready));
    schedule_drain_locked();
  }
  while (!quit_requested_.load()) g_main_context_iteration(nullptr, TRUE);
  for (guint source : signal_sources) g_source_remove(source);

  std::deque<std::function<void()>> dropped;
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
    if (drain_source_ != 0) {
      g_source_remove(drain_source_);
      drain_source_ = 0;
    }
    failure = std::exchange(failure_, nullptr);
  }
  // Destroyed outside the lock, so a task whose destructor calls post() cannot block on the mutex
  // this thread holds.
  dropped.clear();
  if (failure) std::rethrow_exception(failure);
  return exit_code_.load();
}

void UiLoop::hold_failure(std::exception_ptr failure) noexcept {
  {
    std::lock_guard lock(mutex_);
    // Only the first failure is kept; each later one still calls quit().
    if (!failure_) failure_ = std::move(failure);
  }
  quit(kFatalExitCode);
}

}  // namespace shell::backend::gtk
