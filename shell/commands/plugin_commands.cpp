/*
 * Runs one catalogue command for a plugin and turns the handler's result into the page's answer.
 * It looks the command up by its full key and reads its arguments. It then runs the handler with a
 * CommandCall, whose take_answer and own_error set flags in a Reply local to the call.
 */
#include "shell/commands/plugin_commands.h"

namespace shell::commands {

Responder CommandCall::take_answer() const {
  reply_->taken = true;
  return invoke.responder;
}

base::Error CommandCall::own_error(std::string message) const {
  reply_->own_words = true;
  return base::make_error(std::move(message));
}

base::Error CommandCall::argument_error(std::string_view key, const std::string& cause) const {
  return own_error(invalid_args_error(std::string(args.spec().name), std::string(key), cause));
}

bool run_plugin_command(const AppHandle& app, std::string_view plugin, const std::string& command, Invoke& invoke,
                        const std::function<Answer(const CommandCall&)>& run) {
  const CommandSpec* spec = find_command("plugin:" + std::string(plugin) + "|" + command);
  if (spec == nullptr) return false;
  auto args = CommandArgs::read(invoke, *spec);
  if (!args) {
    invoke.responder.reject(args.error().message);
    return true;
  }
  CommandCall::Reply reply;
  const Answer answer = run(CommandCall(app, invoke, *args, reply));
  // A taken answer wins over whatever the handler returned, even an error.
  if (reply.taken) return true;
  if (answer) {
    invoke.responder.resolve(*answer);
  } else if (reply.own_words) {
    invoke.responder.reject(answer.error().message);
  } else {
    // Without own_error, the error is prefixed with the key, for example "plugin:window|title:
    // ...".
    invoke.responder.reject(std::string(spec->key) + ": " + answer.error().message);
  }
  return true;
}

}  // namespace shell::commands
