// From a second launch's process start to its exit after handing its link to the running instance
// (the whole generated context is built in between). The running instance is the headless program.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Starts argv[0] as a path, with no PATH search, with stdout sent to /dev/null and, when stdin_fd
// is given, that descriptor as stdin. Children get this process's environment, including the
// variables set below.
pid_t spawn(const std::vector<std::string>& argv, int stdin_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void SecondLaunchHandOver(benchmark::State& state) {
  char root[] = "/tmp/vandrelith-bench-XXXXXX";
  const std::string dir = mkdtemp(root);
  ::chmod(dir.c_str(), 0700);
  // Both launches inherit these, so they share one private runtime and data folder instead of the
  // user's.
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("VANDRELITH_SIM_CONTROL", "stdio", 1);
  const std::string program = std::string(VANDRELITH_BINARY_DIR) + "/src/vandrelith-cloud-sim";
  // The first instance gets the pipe's read end as stdin; the write end stays open here, so that
  // stdin does not reach end of file during the run.
  int keep_open[2];
  if (pipe(keep_open) != 0) return;
  const pid_t first = spawn({program}, keep_open[0]);
  // Gives the first instance time to start before any second launch looks for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (auto _ : state) {
    const pid_t second = spawn({program, "vandrelithcloud://conversation/abc-123"}, -1);
    int status = 0;
    waitpid(second, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the second launch did not hand over");
  }
  kill(first, SIGTERM);
  waitpid(first, nullptr, 0);
}

}  // namespace

// Measured in real time, since the work happens in child processes rather than on this thread's
// CPU, over a fixed 50 launches.
BENCHMARK(SecondLaunchHandOver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK_MAIN();
