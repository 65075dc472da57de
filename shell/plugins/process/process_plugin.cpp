#include "shell/plugins/process/process_plugin.h"

#include <limits>

#include "shell/app_handle.h"

namespace shell {

bool ProcessPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  if (command == "restart") {
    invoke.responder.resolve(nullptr);
    app.restart();
    return true;
  }
  if (command != "exit") return false;
  int code = 0;
  if (invoke.args.is_object() && invoke.args.contains("code")) {
    const auto& value = invoke.args["code"];
    if (!value.is_number_integer() || value.get<std::int64_t>() < std::numeric_limits<int>::min() ||
        value.get<std::int64_t>() > std::numeric_limits<int>::max()) {
      invoke.responder.reject(invalid_args_error(invoke.command, "code", "expected a 32-bit integer"));
      return true;
    }
    code = value.get<int>();
  }
  invoke.responder.resolve(nullptr);
  app.exit(code);
  return true;
}

}  // namespace shell
