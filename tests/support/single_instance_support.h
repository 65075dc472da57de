#pragma once
// Helpers of the instance channel tests: a stand-in UI loop and a private runtime directory.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace test_support {

// A UI thread with a task queue. Tasks posted before start() wait in the queue, as they do while the shell's
// event loop is not yet running; stop() discards what is left.
class FakeUiLoop {
 public:
  ~FakeUiLoop() { stop(); }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    most_queued_ = std::max(most_queued_, queue_.size());
    wake_.notify_one();
  }
  // The most tasks that waited in the queue at once.
  std::size_t most_queued() {
    std::lock_guard lock(mutex_);
    return most_queued_;
  }
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> task) { post(std::move(task)); };
  }

  void start() {
    thread_ = std::thread([this] {
      loop_thread_ = std::this_thread::get_id();
      std::unique_lock lock(mutex_);
      while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
      }
    });
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    std::deque<std::function<void()>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(queue_);
    }
  }

  bool on_loop_thread() const { return loop_thread_.load() == std::this_thread::get_id(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t most_queued_ = 0;
  bool stopping_ = false;
  std::atomic<std::thread::id> loop_thread_{};
  std::thread thread_;
};

// Points XDG_RUNTIME_DIR at a fresh 0700 directory for the life of the object, and names a unique identifier.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "si-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    static int counter = 0;
    identifier_ = "cloud.vandrelith.test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  }
  ~PrivateRuntimeDir() {
    if (saved_)
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  const std::string& path() const { return path_; }
  const std::string& identifier() const { return identifier_; }
  std::string socket_path() const { return path_ + "/" + identifier_ + "-siw"; }
  std::string lock_path() const { return path_ + "/" + identifier_ + "-sim"; }

 private:
  std::string path_;
  std::string identifier_;
  std::optional<std::string> saved_;
};

}  // namespace test_support
