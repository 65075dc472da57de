/*
 * Writes fatal-error reports to standard error and flushes them at once.
 */
#include "shell/services/fatal.h"

#include <cstdio>

namespace shell {

void report_fatal(const std::string& message) {
  std::fprintf(stderr, "fatal error: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace shell
