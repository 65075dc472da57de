/*
 * Finds the window a command acts on: the one named by a label argument, or else the caller's own.
 */
#include "shell/plugins/core/window/labelled_window.h"

#include <string>

#include <nlohmann/json.hpp>

#include "shell/app/app_handle.h"

namespace shell {

base::Result<Window> labelled_window(const commands::CommandCall& call, std::string_view what, const char* argument) {
  // The argument name is chosen by the caller, for example "window" for menu commands.
  if (!call.args.has(argument)) {
    if (!call.invoke.window) return base::make_error("the call comes from no window");
    return *call.invoke.window;
  }
  const std::string label = call.args.string(argument);
  auto window = call.app.get_window(label);
  if (!window)
    return base::make_error("there is no " + std::string(what) + " labelled " + nlohmann::json(label).dump());
  return *window;
}

}  // namespace shell
