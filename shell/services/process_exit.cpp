#include "shell/services/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

void end_process(int code) {
  // The two standard streams only: flushing every stream would wait for a thread that is blocked reading one.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace shell
