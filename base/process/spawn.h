#pragma once
// Starting another program directly (never through a shell).
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"

namespace base::process {

// Starts `file` with `arguments` after the program name (which is `file`),
// searching PATH only when `file` has no "/". The child gets this process's
// environment, an empty signal mask and no descriptor beyond 0, 1 and 2.
// An error when the program cannot be started; the caller reaps the child.
Result<pid_t> spawn_program(const std::string& file, const std::vector<std::string>& arguments);

// The "open a file with parameters" operation of a Windows shell, done here:
// the parameter text is split by the Windows command-line rules and the file
// is started with the resulting arguments.
Result<pid_t> open_with_parameters(const std::string& file, const std::string& parameters);

}  // namespace base::process
