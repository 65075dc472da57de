#pragma once
// The shell's fatal errors: raised as base::Panic, held by the event loop until the current task is done, then
// carried out of the application's run to the program's entry, which reports them and exits with code 101.
#include <string>

#include "base/panic.h"

namespace shell {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] inline void fatal(const std::string& message) { base::panic(message); }

// Writes the fatal-error report for `message` to the standard error stream.
void report_fatal(const std::string& message);

}  // namespace shell
