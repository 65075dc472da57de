/*
 * Starts child processes with posix_spawnp. spawn_program builds a null-terminated argv from the
 * file name and arguments and sets up file actions and signal attributes for the child.
 * open_with_parameters feeds it the Windows-style split of a parameter text.
 */
#include "base/process/spawn.h"

#include <signal.h>
#include <spawn.h>

#include <cstring>

#include "base/process/command_line.h"

extern char** environ;

namespace base::process {

Result<pid_t> spawn_program(const std::string& file, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers borrow from file and arguments, which stay alive through the posix_spawnp call.
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return make_error("cannot prepare to start " + file);
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return make_error("cannot prepare to start " + file);
  }
  // Descriptors such as the single-instance lock must not outlive us in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  // SIGPIPE goes back to its default action in the child, whatever this process set for it.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // posix_spawnp reports failure through its return value rather than errno, hence
  // strerror(failure); both attribute objects are released either way.
  int failure = posix_spawnp(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) return make_error("cannot start " + file + ": " + std::strerror(failure));
  return pid;
}

Result<pid_t> open_with_parameters(const std::string& file, const std::string& parameters) {
  return spawn_program(file, split_windows_command_line(parameters));
}

}  // namespace base::process
