#pragma once
// A page's call to a native command, as the command bridge hands it on after its checks.
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/acl/command_grant.h"
#include "shell/app/app_handle.h"
#include "shell/windows/window.h"

namespace shell {

// Answers the page once; later answers are ignored.
class Responder {
 public:
  using Reply = std::function<void(bool ok, std::string json)>;
  Responder() = default;
  explicit Responder(Reply reply) : state_(std::make_shared<State>(State{std::move(reply), false})) {}

  void resolve(const nlohmann::json& value) const { send(true, value.dump()); }
  // Resolves with a value already written as JSON text, as a large answer is, in place of a JSON value.
  void resolve_text(std::string json_text) const { send(true, std::move(json_text)); }
  void reject(const std::string& error) const { send(false, nlohmann::json(error).dump()); }

 private:
  struct State {
    Reply reply;
    bool answered;
  };
  void send(bool ok, std::string json) const {
    if (!state_ || state_->answered) return;
    state_->answered = true;
    if (state_->reply) state_->reply(ok, std::move(json));
  }
  std::shared_ptr<State> state_;
};

struct Invoke {
  std::string command;
  // The argument object; for a call that carried raw bytes, `raw_bytes` is set, `args` is null and `bytes` holds
  // them.
  nlohmann::json args;
  bool raw_bytes = false;
  std::string bytes;
  // The Base64 texts of the binary values the call carries, each named in `args` as {"$bytes": its place here}.
  // They are views into the page's message: read them before the handler returns, never later.
  std::vector<std::string_view> attachments;
  std::optional<AppHandle> app;  // the application; the bridge always sets it
  std::optional<Window> window;  // the window holding the calling web view
  std::string webview_label;
  Responder responder;
  // The grants that let the call through, in table order; their command scopes apply while it runs.
  std::vector<CommandGrant> grants;
};

// The application's command handler: true when it took the call.
using InvokeHandler = std::function<bool(Invoke&)>;

// The bridge's argument error for `key` of `command`.
std::string invalid_args_error(const std::string& command, const std::string& key, const std::string& cause);

// A command's page arguments, by key, for the command's own name `command`: the value, or the bridge's argument
// error (a missing key, a raw bytes payload, or what the JSON reader says of a value of the wrong type or range).
base::Result<std::string> string_arg(const Invoke& invoke, std::string_view command, std::string_view key);
base::Result<std::int64_t> int64_arg(const Invoke& invoke, std::string_view command, std::string_view key);

// The window of the calling web view, which must hold that web view alone.
base::Result<Window> webview_window(const Invoke& invoke);

}  // namespace shell
