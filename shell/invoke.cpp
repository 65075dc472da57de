#include "shell/invoke.h"

namespace shell {

std::string invalid_args_error(const std::string& command, const std::string& key, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

}  // namespace shell
