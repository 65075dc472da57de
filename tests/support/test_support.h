#pragma once
// Small helpers of the tests: files, private folders, running tools.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/spawn.h"

extern char** environ;

namespace test_support {

// This folder (tests/support), given by the build: a compiler cache may rewrite __FILE__ to a relative path.
inline std::string support_dir() { return VANDRELITH_TEST_SUPPORT_DIR; }

// The system's python3, with its ssl module.
inline std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Everything the tests write lands below the build folder (or TMPDIR).
inline std::string scratch_root() {
#ifdef VANDRELITH_BINARY_DIR
  std::string root = std::string(VANDRELITH_BINARY_DIR) + "/test-tmp";
#else
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/vandrelith-test-tmp";
#endif
  std::filesystem::create_directories(root);
  return root;
}

// A new folder only this user can reach.
inline std::string make_temp_dir(const std::string& name) {
  std::string pattern = scratch_root() + "/" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

// Removes the folder when the last copy of the returned owner goes.
inline std::shared_ptr<void> own_dir(const std::string& dir) {
  return std::shared_ptr<void>(nullptr, [dir](void*) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// Runs a tool to its end, its standard output thrown away; its exit status,
// or -1 when it could not start.
inline int run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a condition for at most `limit`.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace test_support

namespace test_support {

// A ZIP archive of these entries, in this order (see make_zip.py).
inline std::string make_zip(const std::string& entries_json) {
  std::string dir = make_temp_dir("zip");
  write_file(dir + "/entries.json", entries_json);
  if (run({python(), support_dir() + "/make_zip.py", dir + "/entries.json", dir + "/out.zip"}) != 0)
    throw std::runtime_error("make_zip.py failed");
  std::string bytes = read_file(dir + "/out.zip");
  std::filesystem::remove_all(dir);
  return bytes;
}

}  // namespace test_support
