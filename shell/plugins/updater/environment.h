#pragma once
// What the update task needs from the program that runs it.
#include <functional>
#include <string>
#include <vector>

#include "base/semver.h"

namespace shell::updater {

struct UpdaterEnvironment {
  base::SemVer current_version;               // the running program's version
  std::string package_kind;                   // "nsis", "msi" or "unknown" (see package_kind())
  std::vector<std::string> program_args;      // the process's own arguments, program path first
  std::string extra_ca_file;                  // a CA trusted beside the system's store; empty for none
  std::function<void()> cleanup_before_exit;  // the shell's exit preparations
  std::function<void(int)> exit_process;      // ends the process with that code
  std::function<void()> restart;              // the shell's restart
};

}  // namespace shell::updater
