#pragma once
// The program's own page commands.
#include "shell/invoke.h"

namespace vandrelith {

// The one dispatcher of the program's commands: true when it took the call.
bool invoke_handler(shell::Invoke& invoke);

}  // namespace vandrelith
