#pragma once
// The UI thread's event loop: GLib's default main context, with a queue of tasks that any thread may post.
#include <glib.h>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace shell::backend::gtk {

class UiLoop {
 public:
  UiLoop() = default;
  UiLoop(const UiLoop&) = delete;
  UiLoop& operator=(const UiLoop&) = delete;
  ~UiLoop();

  // Makes the calling thread the UI thread.
  void bind_to_current_thread();
  bool is_ui_thread() const;

  // Any thread. Tasks run on the UI thread in posting order; false once the loop has been asked to end.
  bool post(std::function<void()> task);
  // Any thread. The first exit code asked for is the one the loop returns.
  void quit(int exit_code);
  bool quitting() const { return quit_requested_.load(); }

  // Runs the loop on the calling thread, with on_ready as its first task, until quit(); returns the exit code.
  // An exception that a callback let through ends the loop and leaves here.
  int run(std::function<void()> on_ready);

  // Runs a callback that GTK, GLib or WebKit calls: no exception may unwind through their C frames, so one that
  // gets this far ends the loop and is rethrown by run().
  template <class F, class R>
  R guard(F&& callback, R fallback) noexcept {
    try {
      return callback();
    } catch (...) {
      hold_failure(std::current_exception());
      return fallback;
    }
  }
  template <class F>
  void guard_void(F&& callback) noexcept {
    try {
      callback();
    } catch (...) {
      hold_failure(std::current_exception());
    }
  }

 private:
  static gboolean drain_callback(gpointer self);
  static gboolean on_end_signal(gpointer self);
  void drain();
  void schedule_drain_locked();
  void hold_failure(std::exception_ptr failure) noexcept;

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  guint drain_source_ = 0;
  std::exception_ptr failure_;

  std::atomic<bool> quit_requested_{false};
  std::atomic<int> exit_code_{0};
  std::atomic<bool> bound_{false};
  std::thread::id ui_thread_;
};

}  // namespace shell::backend::gtk
