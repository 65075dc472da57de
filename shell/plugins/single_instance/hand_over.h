#pragma once
// One running instance per user and application identifier. A launch takes the exclusive instance lock and
// becomes the running instance (instance_server.h), or, finding the lock held, hands its directory and arguments
// over the instance socket and learns that it should end. Both live in the directory of private_runtime_directory().
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugins/single_instance/instance_server.h"

namespace shell::single_instance {

// How long a launch that finds the lock held waits for the running instance to open its socket (it may be
// still starting) before it carries on as an ordinary instance.
constexpr std::chrono::milliseconds kSocketWaitBound{3000};
// How long a launch that has reached the socket waits for the running instance to take its message and answer.
constexpr std::chrono::milliseconds kAnswerWaitBound{10000};

enum class Role {
  kPrimary,     // holds the lock and serves the socket: the running instance
  kHandedOver,  // the running instance has handled this launch's message: end the process with code 0
  kOrdinary,    // no usable lock or socket: run as a plain instance that serves nobody, saying why
  kFailed,      // an instance runs but this launch could not hand over to it: end the process, saying why
};

struct Startup {
  Role role = Role::kOrdinary;
  std::unique_ptr<InstanceGuard> guard;  // set for kPrimary only
  std::string reason;                    // why this launch is kOrdinary or kFailed; empty otherwise
};

struct LaunchTimings {
  std::chrono::milliseconds socket_wait = kSocketWaitBound;
  std::chrono::milliseconds answer_wait = kAnswerWaitBound;
};

// Decides this launch's role. As kPrimary it serves the socket (serve_instance). As a later launch it sends
// encode_launch_text(current_directory(), args) and waits for the acknowledgement: kHandedOver once it comes;
// kFailed when the message is larger than the running instance takes, or when the running instance has not
// taken and answered it within timings.answer_wait (it is stopped or stuck).
Startup start_single_instance(const std::string& identifier, const std::vector<std::string>& args, PostToUi post_to_ui,
                              MessageHandler on_message, LaunchTimings timings = {});

}  // namespace shell::single_instance
