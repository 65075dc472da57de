#pragma once
// One running instance per user and application identifier. The first launch takes an exclusive lock and
// serves a Unix socket; a later launch hands its directory and arguments over that socket and learns that it
// should end. Both live in the directory of instance_directory().
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/plugins/single_instance/instance_directory.h"
#include "shell/plugins/single_instance/launch_message.h"
#include "shell/plugins/single_instance/wire_frame.h"

namespace shell::single_instance {

// How long a launch that finds the lock held waits for the running instance to open its socket (it may be
// still starting) before it carries on as an ordinary instance.
constexpr std::chrono::milliseconds kSocketWaitBound{3000};
// How long the running instance waits for a connected peer to send its whole message.
constexpr std::chrono::milliseconds kPeerReadTimeout{5000};

enum class Role {
  Primary,     // holds the lock and serves the socket: the running instance
  HandedOver,  // the running instance has handled this launch's message: end the process with code 0
  Ordinary,    // no lock, or no running instance answered: run as a plain instance that serves nobody
};

// Runs a task on the UI thread. Called from the server thread; must be safe to call from any thread and
// may queue the task until the UI loop runs.
using PostToUi = std::function<void(std::function<void()>)>;
// Receives each launch message, on the UI thread.
using MessageHandler = std::function<void(LaunchMessage)>;

// Keeps the lock and the socket server of the running instance for as long as it lives.
class InstanceGuard {
 public:
  struct State;
  explicit InstanceGuard(std::unique_ptr<State> state);
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // Stops serving: joins the server thread, closes the socket and its connections, removes the socket file
  // and releases the lock. Launches still waiting for their acknowledgement are dropped unanswered and try
  // again, so they find the next running instance. Safe to call more than once.
  void stop();
  const ChannelPaths& paths() const;

 private:
  std::unique_ptr<State> state_;
};

struct Startup {
  Role role = Role::Ordinary;
  std::unique_ptr<InstanceGuard> guard;  // set for Primary only
  std::string reason;                    // why this launch is Ordinary; empty otherwise
};

// Decides this launch's role. As Primary it serves the socket on a thread of its own: each complete message
// tagged kLaunchMessageTag is decoded and given to `on_message` through `post_to_ui`, and the sender gets its
// acknowledgement only once that task has run. A message with another tag is acknowledged and ignored; a
// peer that sends more than kMaxFrameData, stops early, stays silent past kPeerReadTimeout or belongs to
// another user is dropped. As a later launch it sends encode_launch_text(current_directory(), args) and waits
// for the acknowledgement.
Startup start_single_instance(const std::string& identifier, const std::vector<std::string>& args, PostToUi post_to_ui,
                              MessageHandler on_message);

}  // namespace shell::single_instance
