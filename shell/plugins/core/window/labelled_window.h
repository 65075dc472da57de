#pragma once
// The window a window or web-view command acts on.
#include <string_view>

#include "base/result.h"
#include "shell/commands/plugin_commands.h"
#include "shell/windows/window.h"

namespace shell {

// The window that the optional argument `argument` ("label", or "window" for the menu commands) names, else the
// window of the calling web view; `what` names the kind of thing the label is of ("window", "web view") in the error
// for a label that names none.
base::Result<Window> labelled_window(const commands::CommandCall& call, std::string_view what,
                                     const char* argument = "label");

}  // namespace shell
