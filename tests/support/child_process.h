#pragma once
// A program run as a child process that a test talks to: lines to its standard input, lines from its output.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Forks and runs argv[0] with the extra environment, its standard streams on the given descriptors (-1: keep).
pid_t start_child(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int in_fd,
                  int out_fd, int err_fd);

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void send_line(const std::string& line);
  // Reads standard output until a line satisfies `wanted`; returns it, or nothing after the timeout.
  std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& wanted,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }
  // Waits for the child to end: its exit code, or nothing after the timeout (the child is then killed).
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  bool reaped_ = false;
};

}  // namespace test_support
