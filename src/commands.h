#pragma once
// The program's own page commands: desktop_notify, incoming_call and set_badge.
#include "shell/bridge/invoke.h"

namespace vandrelith {

// The one dispatcher of the program's commands: true when it took the call (and answered it), false for any other
// name, which the bridge then answers as not found.
bool invoke_handler(shell::Invoke& invoke);

}  // namespace vandrelith
