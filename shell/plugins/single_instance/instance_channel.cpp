#include "shell/plugins/single_instance/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "shell/plugins/single_instance/unique_fd.h"

namespace shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// A running instance that is stopping drops the launches it has not answered; each such launch tries again,
// up to this many times, and finds the next running instance (or becomes it).
constexpr int kMaxDroppedHandOvers = 5;
constexpr std::chrono::milliseconds kRetryPause{10};

std::string errno_text(const std::string& what, int error) { return what + ": " + std::strerror(error); }

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // channel_paths() keeps the path shorter than sun_path, so the address stays zero-terminated.
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  return address;
}

// What the server thread shares with the tasks it posts; lives on while the UI loop still holds tasks.
struct Shared {
  std::mutex mutex;
  bool stopping = false;
  std::vector<std::pair<std::uint64_t, bool>> finished;  // connection id, whether the handler ran
  UniqueFd wake;                                         // eventfd that wakes the server thread

  void notify() {
    const std::uint64_t one = 1;
    // Fails only when the counter is saturated, and then the server thread is awake anyway.
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }
};

// Tells the server thread how a posted task went: handled as soon as the handler has returned, or discarded
// unrun when its last copy goes without running (a UI loop that stops with tasks queued).
class Ticket {
 public:
  Ticket(std::shared_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  ~Ticket() { report(); }

  // Runs the handler; one that throws has still had the message, so the sender is answered all the same.
  void run(const MessageHandler& handler, LaunchMessage message) {
    ran_ = true;
    struct Report {
      Ticket* ticket;
      ~Report() { ticket->report(); }
    } report_when_done{this};
    handler(std::move(message));
  }

 private:
  void report() {
    if (reported_) return;
    reported_ = true;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->finished.emplace_back(id_, ran_);
    }
    shared_->notify();
  }

  std::shared_ptr<Shared> shared_;
  std::uint64_t id_;
  bool ran_ = false;
  bool reported_ = false;
};

struct Connection {
  UniqueFd fd;
  std::uint64_t id = 0;
  FrameReader reader;
  Clock::time_point deadline;  // for the whole message to arrive
  bool waiting = false;        // message handed to the UI thread, acknowledgement pending
  bool closed = false;
};

void send_acknowledgement(const Connection& connection) {
  // One byte into an unused socket buffer does not block; a peer that has gone is no concern of ours.
  [[maybe_unused]] const ssize_t sent = ::send(connection.fd.get(), &kAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Serves the socket on its own thread. All connections are read side by side, each with its own deadline,
// so a silent or slow peer holds up nobody; messages wait for the UI thread without holding the reader.
class Server {
 public:
  Server(UniqueFd listener, std::shared_ptr<Shared> shared, PostToUi post, MessageHandler handler)
      : listener_(std::move(listener)),
        shared_(std::move(shared)),
        post_(std::move(post)),
        handler_(std::move(handler)) {}

  void run() {
    std::vector<pollfd> fds;
    std::vector<Connection*> polled;
    while (true) {
      fds.clear();
      polled.clear();
      fds.push_back({shared_->wake.get(), POLLIN, 0});
      fds.push_back({listener_.get(), POLLIN, 0});
      const Clock::time_point now = Clock::now();
      int timeout = -1;
      for (const auto& connection : connections_) {
        // A connection waiting for the UI thread is watched only for its peer hanging up.
        fds.push_back({connection->fd.get(), static_cast<short>(connection->waiting ? 0 : POLLIN), 0});
        polled.push_back(connection.get());
        if (!connection->waiting) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection->deadline - now).count();
          const int left_ms = static_cast<int>(std::clamp<long long>(left, 0, kPeerReadTimeout.count()));
          if (timeout < 0 || left_ms < timeout) timeout = left_ms;
        }
      }

      if (::poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(kRetryPause);
        continue;
      }

      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(shared_->wake.get(), &count, sizeof count);
        if (answer_finished()) return;
      }
      if (fds[1].revents & POLLIN) accept_all();
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Connection& connection = *polled[i];
        const short events = fds[i + 2].revents;
        if (connection.closed || events == 0) continue;
        if (connection.waiting) {
          if (events & (POLLHUP | POLLERR | POLLNVAL)) connection.closed = true;
          continue;
        }
        read_from(connection);
      }

      const Clock::time_point later = Clock::now();
      for (const auto& connection : connections_)
        if (!connection->waiting && later >= connection->deadline) connection->closed = true;
      std::erase_if(connections_, [](const auto& connection) { return connection->closed; });
    }
  }

 private:
  // Answers the connections whose messages were handled and drops those whose tasks were discarded;
  // returns true when the server is to stop. A stopping server still answers what was handled before.
  bool answer_finished() {
    std::vector<std::pair<std::uint64_t, bool>> finished;
    bool stopping = false;
    {
      std::lock_guard lock(shared_->mutex);
      stopping = shared_->stopping;
      finished.swap(shared_->finished);
    }
    for (const auto& [id, ran] : finished) {
      const auto found = std::find_if(connections_.begin(), connections_.end(),
                                      [id = id](const auto& connection) { return connection->id == id; });
      if (found == connections_.end() || (*found)->closed) continue;
      // An unanswered sender tries again, and finds the next running instance.
      if (ran) send_acknowledgement(**found);
      (*found)->closed = true;
    }
    return stopping;
  }

  void accept_all() {
    while (true) {
      const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      UniqueFd peer(fd);
      ucred credentials{};
      socklen_t size = sizeof credentials;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::geteuid())
        continue;
      auto connection = std::make_unique<Connection>();
      connection->fd = std::move(peer);
      connection->id = next_id_++;
      connection->deadline = Clock::now() + kPeerReadTimeout;
      connections_.push_back(std::move(connection));
    }
  }

  void read_from(Connection& connection) {
    while (true) {
      const ssize_t got = ::recv(connection.fd.get(), buffer_.data(), buffer_.size(), 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) connection.closed = true;
        return;
      }
      if (got == 0) {  // the peer gave up before its message was whole
        connection.closed = true;
        return;
      }
      connection.reader.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
      switch (connection.reader.state()) {
        case FrameReader::State::NeedMore: break;
        case FrameReader::State::Invalid: connection.closed = true; return;
        case FrameReader::State::Complete: dispatch(connection); return;
      }
    }
  }

  void dispatch(Connection& connection) {
    Frame frame = connection.reader.take_frame();
    if (frame.tag != kLaunchMessageTag) {
      send_acknowledgement(connection);
      connection.closed = true;
      return;
    }
    connection.waiting = true;
    auto ticket = std::make_shared<Ticket>(shared_, connection.id);
    std::function<void()> task = [shared = shared_, ticket = std::move(ticket), handler = handler_,
                                  message = decode_launch_text(frame.data)]() mutable {
      {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) return;
      }
      ticket->run(handler, std::move(message));
    };
    try {
      post_(std::move(task));
    } catch (...) {
      // The task, and with it the ticket, is gone: the connection is dropped once the ticket reports.
    }
  }

  UniqueFd listener_;
  std::shared_ptr<Shared> shared_;
  PostToUi post_;
  MessageHandler handler_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::uint64_t next_id_ = 1;
  std::array<char, 64 * 1024> buffer_{};
};

enum class LockAttempt { Acquired, Held, Failed };

LockAttempt try_lock(int fd) {
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::Acquired;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockAttempt::Held : LockAttempt::Failed;
  }
}

enum class HandOver { Delivered, NoListener, Dropped, Failed };

// On Failed, `error` holds the system's error.
HandOver hand_over(const std::string& socket_path, std::string_view frame, int& error) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = errno;
    return HandOver::Failed;
  }
  const sockaddr_un address = socket_address(socket_path);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // No socket yet, or one left by an instance that died: the running instance may still be starting.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR) return HandOver::NoListener;
    error = errno;
    return HandOver::Failed;
  }
  while (!frame.empty()) {
    const ssize_t sent = ::send(fd.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return HandOver::Dropped;
    }
    frame.remove_prefix(static_cast<std::size_t>(sent));
  }
  // The running instance answers once its UI thread has handled the message, however long that takes.
  char answer = 0;
  ssize_t got = 0;
  do {
    got = ::recv(fd.get(), &answer, 1, 0);
  } while (got < 0 && errno == EINTR);
  return got == 1 && answer == kAcknowledgement ? HandOver::Delivered : HandOver::Dropped;
}

Startup ordinary(std::string reason) {
  Startup startup;
  startup.role = Role::Ordinary;
  startup.reason = std::move(reason);
  return startup;
}

}  // namespace

struct InstanceGuard::State {
  ChannelPaths paths;
  UniqueFd lock;
  std::shared_ptr<Shared> shared;
  std::unique_ptr<Server> server;
  std::thread thread;
  bool stopped = false;
};

InstanceGuard::InstanceGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}

InstanceGuard::~InstanceGuard() { stop(); }

const ChannelPaths& InstanceGuard::paths() const { return state_->paths; }

void InstanceGuard::stop() {
  if (state_->stopped) return;
  state_->stopped = true;
  {
    std::lock_guard lock(state_->shared->mutex);
    state_->shared->stopping = true;
  }
  state_->shared->notify();
  if (state_->thread.joinable()) state_->thread.join();
  // Remove the name before closing the socket, and release the lock last: a launch arriving now finds no
  // socket, waits, and takes the lock as soon as it is free.
  ::unlink(state_->paths.socket.c_str());
  state_->server.reset();
  state_->lock.reset();
}

namespace {

Startup become_primary(ChannelPaths paths, UniqueFd lock, PostToUi post, MessageHandler handler) {
  // With the lock held, a socket file still here was left by an instance that died.
  if (::unlink(paths.socket.c_str()) != 0 && errno != ENOENT)
    return ordinary(errno_text("cannot remove " + paths.socket, errno));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) return ordinary(errno_text("cannot create a socket", errno));
  const sockaddr_un address = socket_address(paths.socket);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return ordinary(errno_text("cannot bind " + paths.socket, errno));
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    const int error = errno;
    ::unlink(paths.socket.c_str());
    return ordinary(errno_text("cannot listen on " + paths.socket, error));
  }

  auto shared = std::make_shared<Shared>();
  shared->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared->wake.valid()) {
    const int error = errno;
    ::unlink(paths.socket.c_str());
    return ordinary(errno_text("cannot create an eventfd", error));
  }

  auto state = std::make_unique<InstanceGuard::State>();
  state->paths = std::move(paths);
  state->lock = std::move(lock);
  state->shared = shared;
  state->server = std::make_unique<Server>(std::move(listener), shared, std::move(post), std::move(handler));
  try {
    state->thread = std::thread([server = state->server.get()] { server->run(); });
  } catch (const std::system_error& error) {
    ::unlink(state->paths.socket.c_str());
    return ordinary(std::string("cannot start the instance server: ") + error.what());
  }
  Startup startup;
  startup.role = Role::Primary;
  startup.guard = std::make_unique<InstanceGuard>(std::move(state));
  return startup;
}

}  // namespace

Startup start_single_instance(const std::string& identifier, const std::vector<std::string>& args, PostToUi post_to_ui,
                              MessageHandler on_message) {
  base::Result<ChannelPaths> paths = channel_paths(identifier);
  if (!paths) return ordinary(paths.error().message);
  UniqueFd lock(::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return ordinary(errno_text("cannot open " + paths->lock, errno));

  std::string frame;  // made once the lock turns out to be held
  int dropped = 0;
  Clock::time_point deadline = Clock::now() + kSocketWaitBound;
  while (true) {
    switch (try_lock(lock.get())) {
      case LockAttempt::Acquired:
        return become_primary(std::move(paths).value(), std::move(lock), std::move(post_to_ui), std::move(on_message));
      case LockAttempt::Failed: return ordinary(errno_text("cannot lock " + paths->lock, errno));
      case LockAttempt::Held: break;
    }
    if (frame.empty()) {
      const std::string text = encode_launch_text(current_directory(), args);
      if (text.size() > kMaxFrameData) return ordinary("the arguments are too long to hand over");
      frame = encode_frame(kLaunchMessageTag, text);
    }
    int error = 0;
    switch (hand_over(paths->socket, frame, error)) {
      case HandOver::Delivered: {
        Startup startup;
        startup.role = Role::HandedOver;
        return startup;
      }
      case HandOver::Failed: return ordinary(errno_text("cannot reach the running instance", error));
      case HandOver::Dropped:
        if (++dropped > kMaxDroppedHandOvers) return ordinary("the running instance dropped the message");
        deadline = Clock::now() + kSocketWaitBound;
        break;
      case HandOver::NoListener:
        if (Clock::now() >= deadline) return ordinary("no running instance answered");
        break;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace shell::single_instance
