#include "shell/plugins/single_instance/instance_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "shell/plugins/single_instance/socket_address.h"
#include "shell/plugins/single_instance/system_error.h"
#include "shell/plugins/single_instance/wire_frame.h"

namespace shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollFailurePause{10};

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
  // Set once the peer of a waiting connection hangs up: its message is not handled then. Shared with the task.
  std::shared_ptr<std::atomic<bool>> peer_gone;

  // Gives the descriptor back at once; the record goes at the end of the server's round.
  void close() {
    closed = true;
    fd.reset();
  }

  // The peer of a waiting connection has gone. The record keeps its place until the UI thread has dropped the task,
  // so that no more messages wait there than connections are open, however many peers come and go.
  void peer_hung_up() {
    fd.reset();
    if (peer_gone) peer_gone->store(true);
  }
};

void send_acknowledgement(const Connection& connection) {
  if (!connection.fd.valid()) return;
  // One byte into an unused socket buffer does not block; a peer that has gone is no concern of ours.
  [[maybe_unused]] const ssize_t sent = ::send(connection.fd.get(), &kAcknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

int milliseconds_until(Clock::time_point when, Clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kPeerReadTimeout.count()));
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
      const Clock::time_point now = Clock::now();
      int timeout = -1;
      const auto wake_by = [&](Clock::time_point when) {
        const int ms = milliseconds_until(when, now);
        if (timeout < 0 || ms < timeout) timeout = ms;
      };
      // A resting or full server leaves new launches in the listen queue, where they cost it nothing.
      const bool resting = now < accept_resumes_;
      if (resting) wake_by(accept_resumes_);
      const bool accepting = !resting && can_take_a_newcomer();
      fds.push_back({shared_->wake.get(), POLLIN, 0});
      fds.push_back({listener_.get(), static_cast<short>(accepting ? POLLIN : 0), 0});
      for (const auto& connection : connections_) {
        // A connection waiting for the UI thread is watched only for its peer hanging up (poll passes over a
        // record whose peer has gone).
        fds.push_back({connection->fd.get(), static_cast<short>(connection->waiting ? 0 : POLLIN), 0});
        polled.push_back(connection.get());
        if (!connection->waiting) wake_by(connection->deadline);
      }

      if (::poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno != EINTR) std::this_thread::sleep_for(kPollFailurePause);
        continue;
      }

      if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(shared_->wake.get(), &count, sizeof count);
        if (answer_finished()) return;
      }
      if (fds[1].revents & POLLIN) accept_pending();
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Connection& connection = *polled[i];
        const short events = fds[i + 2].revents;
        if (connection.closed || events == 0) continue;
        const bool hung_up = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (connection.waiting) {
          if (hung_up) connection.peer_hung_up();
          continue;
        }
        // A peer that has hung up waits for no answer: what it left behind is not worth reading.
        if (hung_up) {
          connection.close();
          continue;
        }
        read_from(connection);
      }

      const Clock::time_point later = Clock::now();
      for (const auto& connection : connections_)
        if (!connection->closed && !connection->waiting && later >= connection->deadline) connection->close();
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
      (*found)->close();
    }
    return stopping;
  }

  std::size_t open_connections() const {
    return static_cast<std::size_t>(
        std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->closed; }));
  }

  Connection* oldest_unfinished() const {
    for (const auto& connection : connections_)
      if (!connection->closed && !connection->waiting) return connection.get();
    return nullptr;
  }

  bool can_take_a_newcomer() const { return open_connections() < kMaxConnections || oldest_unfinished() != nullptr; }

  // Makes room by closing the oldest connection whose message is not whole yet. Each is read once more first,
  // so a message that has arrived whole is handed on rather than lost, unless its peer has hung up already. False
  // when nothing could be closed.
  bool drop_oldest_unfinished() {
    while (Connection* oldest = oldest_unfinished()) {
      if (has_hung_up(*oldest)) {
        oldest->close();
        return true;
      }
      read_from(*oldest);
      if (oldest->closed) return true;
      if (oldest->waiting) continue;
      oldest->close();
      return true;
    }
    return false;
  }

  static bool has_hung_up(const Connection& connection) {
    pollfd state{connection.fd.get(), 0, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  void accept_pending() {
    // A bounded round, so that a stream of newcomers cannot keep the connections already open from being read.
    for (std::size_t round = 0; round < kMaxConnections; ++round) {
      // Full of messages waiting for the UI thread: newcomers wait in the listen queue.
      if (open_connections() >= kMaxConnections && oldest_unfinished() == nullptr) return;
      const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        // Out of descriptors: an unfinished peer gives its own up. Otherwise (nothing to give up, or no memory)
        // accepting rests a while: retried at once, the failure would only repeat.
        if ((error == EMFILE || error == ENFILE) && drop_oldest_unfinished()) continue;
        accept_resumes_ = Clock::now() + kAcceptPause;
        return;
      }
      UniqueFd peer(fd);
      ucred credentials{};
      socklen_t size = sizeof credentials;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::geteuid())
        continue;
      // Room is made once a newcomer is there, not before: a connection given up for nobody would be lost for
      // nothing. Should every unfinished one turn out to be whole when read, the newcomer goes and tries again.
      if (open_connections() >= kMaxConnections && !drop_oldest_unfinished()) continue;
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
        if (errno != EAGAIN && errno != EWOULDBLOCK) connection.close();
        return;
      }
      if (got == 0) {  // the peer gave up before its message was whole
        connection.close();
        return;
      }
      connection.reader.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
      switch (connection.reader.state()) {
        case FrameReader::State::kNeedMore: break;
        case FrameReader::State::kInvalid: connection.close(); return;
        case FrameReader::State::kComplete: dispatch(connection); return;
      }
    }
  }

  void dispatch(Connection& connection) {
    Frame frame = connection.reader.take_frame();
    if (frame.tag != kLaunchMessageTag) {
      send_acknowledgement(connection);
      connection.close();
      return;
    }
    connection.waiting = true;
    connection.peer_gone = std::make_shared<std::atomic<bool>>(false);
    auto ticket = std::make_shared<Ticket>(shared_, connection.id);
    std::function<void()> task = [shared = shared_, ticket = std::move(ticket), handler = handler_,
                                  peer_gone = connection.peer_gone,
                                  message = decode_launch_text(frame.data)]() mutable {
      {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping) return;
      }
      // A launch that has gone no longer waits for its answer, and may have ended as a failure: it is not handled.
      if (peer_gone->load()) return;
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
  std::vector<std::unique_ptr<Connection>> connections_;  // in the order they were accepted
  std::uint64_t next_id_ = 1;
  Clock::time_point accept_resumes_{};
  std::array<char, 64 * 1024> buffer_{};
};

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

base::Result<std::unique_ptr<InstanceGuard>> serve_instance(ChannelPaths paths, UniqueFd lock, PostToUi post,
                                                            MessageHandler handler) {
  if (::unlink(paths.socket.c_str()) != 0 && errno != ENOENT)
    return base::make_error(errno_text("cannot remove " + paths.socket, errno));
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) return base::make_error(errno_text("cannot create a socket", errno));
  const sockaddr_un address = socket_address(paths.socket);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return base::make_error(errno_text("cannot bind " + paths.socket, errno));
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    const int error = errno;
    ::unlink(paths.socket.c_str());
    return base::make_error(errno_text("cannot listen on " + paths.socket, error));
  }

  auto shared = std::make_shared<Shared>();
  shared->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared->wake.valid()) {
    const int error = errno;
    ::unlink(paths.socket.c_str());
    return base::make_error(errno_text("cannot create an eventfd", error));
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
    return base::make_error(std::string("cannot start the instance server: ") + error.what());
  }
  return std::make_unique<InstanceGuard>(std::move(state));
}

}  // namespace shell::single_instance
