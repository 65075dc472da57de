#pragma once
// The shell's own plugins, initialised before the program's, in this order.
#include <memory>
#include <vector>

#include "shell/app/plugin.h"

namespace shell {

std::vector<std::unique_ptr<Plugin>> make_core_plugins();

}  // namespace shell
