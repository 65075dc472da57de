#pragma once
// The running instance's side of the channel: it keeps the instance lock and serves the instance socket on a
// thread of its own, hands each launch message to the UI thread and answers the sender once it has been handled.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "base/result.h"
#include "shell/plugins/single_instance/instance_directory.h"
#include "shell/plugins/single_instance/launch_message.h"
#include "shell/plugins/single_instance/unique_fd.h"

namespace shell::single_instance {

// How long the running instance waits for a connected peer to send its whole message.
constexpr std::chrono::milliseconds kPeerReadTimeout{5000};
// Connections read side by side. A launch sends its message as soon as it is connected, so a peer still
// unfinished when this many are open is the likeliest to be idle: the oldest one makes room for a newcomer.
constexpr std::size_t kMaxConnections = 64;
// How long accepting rests when the system has no descriptor or memory left for a new connection.
constexpr std::chrono::milliseconds kAcceptPause{100};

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

// With `lock` held, binds a fresh socket at paths.socket (a file left there was left by an instance that died)
// and serves it: each complete message tagged kLaunchMessageTag is decoded and given to `handler` through
// `post`, and the sender gets its acknowledgement only once that task has run. A message with another tag is
// acknowledged and ignored; a peer that sends more than kMaxFrameData, stops early, stays silent past
// kPeerReadTimeout or belongs to another user is dropped. A peer that hangs up before its answer waits for none: its
// message is not handled, if the UI thread has not handled it yet.
base::Result<std::unique_ptr<InstanceGuard>> serve_instance(ChannelPaths paths, UniqueFd lock, PostToUi post,
                                                            MessageHandler handler);

}  // namespace shell::single_instance
