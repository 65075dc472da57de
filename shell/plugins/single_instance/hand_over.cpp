#include "shell/plugins/single_instance/hand_over.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>
#include <utility>

#include "shell/plugins/single_instance/socket_address.h"
#include "shell/plugins/single_instance/system_error.h"
#include "shell/plugins/single_instance/unique_fd.h"
#include "shell/plugins/single_instance/wire_frame.h"

namespace shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// A running instance that is stopping drops the launches it has not answered; each such launch tries again,
// up to this many times, and finds the next running instance (or becomes it).
constexpr int kMaxDroppedHandOvers = 5;
constexpr std::chrono::milliseconds kRetryPause{10};

enum class LockAttempt { kAcquired, kHeld, kFailed };

LockAttempt try_lock(int fd) {
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::kAcquired;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockAttempt::kHeld : LockAttempt::kFailed;
  }
}

enum class Delivery {
  kDelivered,   // the running instance has handled the message
  kNoListener,  // no socket, or one left by an instance that died: the running instance may still be starting
  kBusy,        // the socket's listen queue is full: the running instance is not taking launches
  kDropped,     // the running instance closed the connection unanswered
  kUnanswered,  // connected, but no answer by the deadline
  kFailed,      // the system refused; `error` says why
};

struct Attempt {
  Delivery delivery = Delivery::kFailed;
  int error = 0;
  pid_t peer = 0;  // the running instance's process, once connected
};

// Waits until `fd` is ready for `events` or the deadline passes; false at the deadline.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{fd, events, 0};
    const int got = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (got > 0) return true;
    if (got < 0 && errno != EINTR) std::this_thread::sleep_for(kRetryPause);  // short of memory: not our peer's doing
  }
}

// Connects, sends the frame and waits for the acknowledgement, all by `deadline`.
Attempt deliver(const std::string& socket_path, std::string_view frame, Clock::time_point deadline) {
  Attempt attempt;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) {
    attempt.error = errno;
    return attempt;
  }
  const sockaddr_un address = socket_address(socket_path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ECONNREFUSED || error == EINTR) {
      attempt.delivery = Delivery::kNoListener;
    } else if (error == EAGAIN) {
      attempt.delivery = Delivery::kBusy;
    } else {
      attempt.error = error;
    }
    return attempt;
  }
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) attempt.peer = credentials.pid;

  attempt.delivery = Delivery::kUnanswered;
  while (!frame.empty()) {
    const ssize_t sent = ::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      frame.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      attempt.delivery = Delivery::kDropped;
      return attempt;
    }
    if (!wait_ready(fd.get(), POLLOUT, deadline)) return attempt;
  }
  // The running instance answers once its UI thread has handled the message.
  while (true) {
    char answer = 0;
    const ssize_t got = ::recv(fd.get(), &answer, 1, 0);
    if (got == 1) {
      attempt.delivery = answer == kAcknowledgement ? Delivery::kDelivered : Delivery::kDropped;
      return attempt;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      attempt.delivery = Delivery::kDropped;
      return attempt;
    }
    if (!wait_ready(fd.get(), POLLIN, deadline)) return attempt;
  }
}

std::string duration_text(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

Startup ended(Role role, std::string reason) {
  Startup startup;
  startup.role = role;
  startup.reason = std::move(reason);
  return startup;
}

Startup ordinary(std::string reason) { return ended(Role::kOrdinary, std::move(reason)); }

Startup not_answered(pid_t peer, std::chrono::milliseconds wait) {
  const std::string who =
      peer > 0 ? "the running instance (process " + std::to_string(peer) + ")" : "the running instance";
  return ended(Role::kFailed, who + " does not answer: it has not taken this launch within " + duration_text(wait));
}

}  // namespace

Startup start_single_instance(const std::string& identifier, const std::vector<std::string>& args, PostToUi post_to_ui,
                              MessageHandler on_message, LaunchTimings timings) {
  base::Result<ChannelPaths> paths = channel_paths(identifier);
  if (!paths) return ordinary(paths.error().message);
  UniqueFd lock(::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return ordinary(errno_text("cannot open " + paths->lock, errno));

  std::string frame;  // made once the lock turns out to be held
  int dropped = 0;
  Clock::time_point socket_deadline = Clock::now() + timings.socket_wait;
  bool busy = false;  // since busy_since, every attempt found the listen queue full
  Clock::time_point busy_since;
  while (true) {
    switch (try_lock(lock.get())) {
      case LockAttempt::kAcquired: {
        auto guard =
            serve_instance(std::move(paths).value(), std::move(lock), std::move(post_to_ui), std::move(on_message));
        if (!guard) return ordinary(guard.error().message);
        Startup startup;
        startup.role = Role::kPrimary;
        startup.guard = std::move(guard).value();
        return startup;
      }
      case LockAttempt::kFailed: return ordinary(errno_text("cannot lock " + paths->lock, errno));
      case LockAttempt::kHeld: break;
    }
    if (frame.empty()) {
      const std::string text = encode_launch_text(current_directory(), args);
      if (text.size() > kMaxFrameData)
        return ended(Role::kFailed,
                     "the arguments are too long to hand over to the running instance: " + std::to_string(text.size()) +
                         " bytes, at most " + std::to_string(kMaxFrameData));
      frame = encode_frame(kLaunchMessageTag, text);
    }
    const Attempt attempt = deliver(paths->socket, frame, Clock::now() + timings.answer_wait);
    if (attempt.delivery != Delivery::kBusy) busy = false;
    switch (attempt.delivery) {
      case Delivery::kDelivered: {
        Startup startup;
        startup.role = Role::kHandedOver;
        return startup;
      }
      case Delivery::kFailed: return ordinary(errno_text("cannot reach the running instance", attempt.error));
      case Delivery::kUnanswered: return not_answered(attempt.peer, timings.answer_wait);
      case Delivery::kBusy:
        if (!busy) {
          busy = true;
          busy_since = Clock::now();
        }
        if (Clock::now() - busy_since >= timings.answer_wait) return not_answered(0, timings.answer_wait);
        break;
      case Delivery::kDropped:
        if (++dropped > kMaxDroppedHandOvers) return ordinary("the running instance dropped the message");
        socket_deadline = Clock::now() + timings.socket_wait;
        break;
      case Delivery::kNoListener:
        if (Clock::now() >= socket_deadline) return ordinary("no running instance answered");
        break;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace shell::single_instance
