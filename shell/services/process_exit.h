#pragma once
// The one way the process ends, whatever ends it: the event loop's end, a fatal error, a launch that was handed
// over, a restart that could not start the program, an update installer that was started.
namespace shell {

// Flushes the standard output and error streams and ends the process at once with `code`. Static objects are not torn
// down: the shell's threads (the update check, the instance server) may still be at work, and the shell's clean-up has
// already run where there is one to run.
[[noreturn]] void end_process(int code);

}  // namespace shell
