/*
 * Starts the whole program in this process on a simulated platform for tests, and also sets up
 * private folders and runs external programs with captured output. The constructor builds the
 * application, runs its event loop on a thread of its own and makes two empty round trips through
 * ui() before returning. The destructor ends the loop unless wait_exit() already joined it, then
 * waits for the async runtime before dropping the handle. run_process forks through start_child
 * and reads both output pipes until each closes or a deadline passes.
 */
#include "support/app_under_test.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "context/generated_context_builder.h"
#include "shell/detail/app_state.h"
#include "src/run.h"
#include "support/child_process.h"

namespace test_support {

// mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700; setenv
// with 1 overwrites any value the variables already had.
PrivateEnvironment::PrivateEnvironment() {
  char pattern[] = "/tmp/vandrelith-test-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = made;
  for (const char* folder : {"home", "data", "config", "runtime", "tmp", "home/Downloads"}) {
    std::filesystem::create_directories(root_ + "/" + folder);
  }
  ::chmod((root_ + "/runtime").c_str(), 0700);
  ::setenv("HOME", (root_ + "/home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
  ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
}

// Errors from remove_all go into the ignored code, so the destructor never throws.
PrivateEnvironment::~PrivateEnvironment() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

AppUnderTest::AppUnderTest(std::vector<std::string> args, shell::sim::SimulatedSetup desktop) {
  // desktop_ keeps a plain pointer while the platform itself moves into the builder and, from
  // there, into the application.
  auto platform = std::make_unique<shell::sim::SimulatedPlatform>(std::move(desktop));
  desktop_ = platform.get();
  shell::Builder builder = vandrelith::assemble_builder();
  builder.arguments(std::move(args)).platform(std::move(platform));
  shell::GeneratedContext context;
  context::EmbeddedAssetProvider provider;
  context::build_generated_context(context, provider);
  auto application = builder.build(std::move(context));
  if (!application) throw std::runtime_error("build failed: " + application.error().message);
  handle_ = application->handle();
  // The loop thread runs app.run(); if it throws, the message lands in fatal_ and exit_code_ stays
  // empty, which is what wait_exit() then returns.
  loop_ = std::thread([this, app = *application]() mutable {
    try {
      exit_code_ = app.run();
    } catch (const std::exception& error) {
      fatal_ = error.what();
    }
  });
  // The ready event and setup run before anything posted after them.
  ui([] {});
  // The windows setup made have posted their first document meanwhile; once it is in, ids a test hands to a page
  // from its own thread stay that page's: a document that comes in later drops the ids of the one before.
  ui([] {});
}

// If wait_exit() has not joined, quit(0) ends the simulated loop so that join() can return;
// joining twice would throw.
AppUnderTest::~AppUnderTest() {
  if (!joined_) {
    desktop_->quit(0);
    loop_.join();
  }
  // Let the async run time finish what setup spawned (the update check), so the application goes here.
  handle_->raw()->async_runtime.wait_idle();
  handle_.reset();
}

shell::sim::SimulatedWindow& AppUnderTest::main_window() const {
  auto* window = desktop_->window("main");
  if (window == nullptr) throw std::runtime_error("no main window");
  return *window;
}

// joined_ makes a second call skip the join and return the stored code again.
std::optional<int> AppUnderTest::wait_exit() {
  if (!joined_) {
    loop_.join();
    joined_ = true;
  }
  return exit_code_;
}

std::string binary_path(const std::string& relative) { return std::string(VANDRELITH_BINARY_DIR) + "/" + relative; }

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                          const std::string& input, int timeout_seconds) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps the unused pipe ends out of the exec'd program; the dup2 copies on 0, 1 and 2
  // in the child do not carry the flag, so they stay open there.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = start_child(argv, environment, in_pipe[0], out_pipe[1], err_pipe[1]);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Closing the write end right after the input gives the child end-of-file on its standard input.
  if (!input.empty()) (void)!::write(in_pipe[1], input.data(), input.size());
  ::close(in_pipe[1]);

  ProcessResult result;
  // The deadline covers the whole read loop; when it passes, the child gets SIGKILL and waitpid
  // then reports a signal, so exit_code becomes -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(child, SIGKILL);
      break;
    }
    // A poll timeout or interruption falls through to recompute the time left, which ends the loop
    // once it reaches zero.
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A read of 0 (end of file) or an error closes that stream; fd -1 makes both poll and the
      // loop skip it, and the loop ends when both are closed.
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace test_support
