#pragma once
// A page's call to a native command, as the command bridge hands it on after its checks.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/acl/command_grant.h"
#include "shell/window.h"

namespace shell {

// Answers the page once; later answers are ignored.
class Responder {
 public:
  using Reply = std::function<void(bool ok, std::string json)>;
  Responder() = default;
  explicit Responder(Reply reply) : state_(std::make_shared<State>(State{std::move(reply), false})) {}

  void resolve(const nlohmann::json& value) const { send(true, value.dump()); }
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
  // The argument object; for a call that carried raw bytes, `raw_bytes` is set and `args` is null.
  nlohmann::json args;
  bool raw_bytes = false;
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

}  // namespace shell
