#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plugins/single_instance/hand_over.h"
#include "shell/plugins/single_instance/unique_fd.h"
#include "shell/plugins/single_instance/wire_frame.h"
#include "support/single_instance_support.h"

namespace shell::single_instance {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using test_support::FakeUiLoop;
using test_support::PrivateRuntimeDir;

// Collects the messages a running instance hands to its UI thread.
class Inbox {
 public:
  MessageHandler handler(const FakeUiLoop& loop, std::chrono::milliseconds delay = 0ms) {
    return [this, &loop, delay](LaunchMessage message) {
      std::this_thread::sleep_for(delay);
      std::lock_guard lock(mutex_);
      if (!loop.on_loop_thread()) off_ui_thread_ = true;
      messages_.push_back(std::move(message));
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
  }
  std::vector<LaunchMessage> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  bool off_ui_thread() {
    std::lock_guard lock(mutex_);
    return off_ui_thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LaunchMessage> messages_;
  bool off_ui_thread_ = false;
};

}  // namespace

// How a failed check shows a message.
void PrintTo(const LaunchMessage& message, std::ostream* out) {
  *out << "{directory \"" << message.directory << "\", args";
  for (const auto& arg : message.args) *out << " \"" << arg.substr(0, 80) << "\"";
  *out << "}";
}

namespace {

LaunchMessage expected_message(const std::vector<std::string>& args) {
  return {current_directory().value_or(""), args};
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A peer that speaks to the socket directly, as a broken or hostile program would.
class RawPeer {
 public:
  explicit RawPeer(const std::string& socket_path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_un address = address_of(socket_path);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawPeer() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Sends what the server takes before it hangs up.
  void send_lossy(const std::string& bytes) {
    [[maybe_unused]] const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  // Everything the server sends until it closes the connection, or nothing if it is still open at the timeout.
  std::optional<std::string> reply_until_closed(std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = Clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd fd{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char buffer[256];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

// Holds the instance lock without serving the socket, as an instance that is still starting does.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

// Joins a thread when the test ends, however it ends.
struct JoinAtExit {
  std::thread& thread;
  ~JoinAtExit() {
    if (thread.joinable()) thread.join();
  }
};

class SingleInstanceChannel : public testing::Test {
 protected:
  Startup start(const std::vector<std::string>& args, FakeUiLoop& loop, Inbox& inbox,
                std::chrono::milliseconds delay = 0ms) {
    return start_single_instance(runtime.identifier(), args, loop.poster(), inbox.handler(loop, delay));
  }
  // A later launch that nobody serves: its own loop and inbox stay unused unless it becomes the primary.
  Role launch(const std::vector<std::string>& args) {
    FakeUiLoop unused;
    Inbox none;
    return start(args, unused, none).role;
  }

  PrivateRuntimeDir runtime;
  FakeUiLoop loop;
  Inbox inbox;
};

TEST_F(SingleInstanceChannel, SecondLaunchReturnsOnlyAfterTheUiThreadHandledIt) {
  loop.start();
  const Startup primary = start({"/usr/bin/app"}, loop, inbox, 150ms);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;
  ASSERT_NE(primary.guard, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(runtime.socket_path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  const std::vector<std::string> args = {"/usr/bin/app", "vandrelithcloud://conversation/abc-123", "", "\xC3\xA9"};
  const Startup second = start_single_instance(runtime.identifier(), args, loop.poster(), [](LaunchMessage) {
    ADD_FAILURE() << "a launch that handed over handles nothing";
  });
  EXPECT_EQ(second.role, Role::kHandedOver) << second.reason;
  EXPECT_EQ(second.guard, nullptr);
  // No waiting here: the message must already have been handled when the launch returned.
  EXPECT_EQ(inbox.messages(), std::vector<LaunchMessage>{expected_message(args)});
  EXPECT_FALSE(inbox.off_ui_thread());
}

TEST_F(SingleInstanceChannel, LaunchesWaitWhileTheUiLoopIsNotRunningYet) {
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;

  std::atomic<int> finished{0};
  std::vector<Role> roles(2, Role::kOrdinary);
  std::vector<std::thread> launches;
  for (int i = 0; i < 2; ++i)
    launches.emplace_back([&, i] {
      roles[i] = launch({"app", "launch-" + std::to_string(i)});
      ++finished;
    });
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(finished.load(), 0) << "a launch returned before its message was handled";
  EXPECT_TRUE(inbox.messages().empty());

  loop.start();
  for (auto& thread : launches) thread.join();
  EXPECT_EQ(roles, std::vector<Role>(2, Role::kHandedOver));
  EXPECT_EQ(inbox.messages().size(), 2u);
}

TEST_F(SingleInstanceChannel, MessageWithAnotherTagIsAnsweredAndIgnored) {
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;

  RawPeer peer(runtime.socket_path());
  ASSERT_TRUE(peer.connected());
  peer.send(encode_frame(1543, "/d|app|x\0"s));
  EXPECT_EQ(peer.reply_until_closed(2s), std::optional<std::string>(std::string(1, kAcknowledgement)));

  EXPECT_EQ(launch({"app", "real"}), Role::kHandedOver);
  EXPECT_EQ(inbox.messages(), std::vector<LaunchMessage>{expected_message({"app", "real"})});
}

TEST_F(SingleInstanceChannel, GarbageAndSilentPeersAreDroppedWithoutHarm) {
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;

  RawPeer silent(runtime.socket_path());
  ASSERT_TRUE(silent.connected());

  for (const std::string& garbage : {"GET / HTTP/1.1\r\nHost: x\r\n\r\n"s, "\x06\x06\0\0\xFF\xFF\xFF\xFF"s,
                                     encode_frame(kLaunchMessageTag, std::string(kMaxFrameData + 1, 'x'))}) {
    RawPeer peer(runtime.socket_path());
    ASSERT_TRUE(peer.connected());
    peer.send_lossy(garbage);
    EXPECT_EQ(peer.reply_until_closed(2s), std::optional<std::string>("")) << "dropped without an answer";
  }
  {
    RawPeer gives_up(runtime.socket_path());  // half a message, then gone
    gives_up.send(encode_frame(kLaunchMessageTag, "/d|app|half\0"s).substr(0, 12));
  }

  // The silent peer holds nobody up...
  const auto before = Clock::now();
  EXPECT_EQ(launch({"app", "while-silent"}), Role::kHandedOver);
  EXPECT_LT(Clock::now() - before, 1s);
  // ...and is dropped once its time is up.
  EXPECT_EQ(silent.reply_until_closed(kPeerReadTimeout + 2s), std::optional<std::string>(""));

  EXPECT_EQ(launch({"app", "after"}), Role::kHandedOver);
  EXPECT_EQ(inbox.messages(), (std::vector<LaunchMessage>{expected_message({"app", "while-silent"}),
                                                          expected_message({"app", "after"})}));
}

TEST_F(SingleInstanceChannel, WaitsForTheSocketWhileTheLockHolderIsStillStarting) {
  HeldLock starting(runtime.lock_path());
  const std::vector<std::string> args = {"app", "vandrelithcloud://oauth-complete"};
  std::optional<Role> role;
  const auto before = Clock::now();
  std::thread later([&] { role = launch(args); });
  const JoinAtExit join_at_exit{later};

  std::this_thread::sleep_for(400ms);
  // The instance opens its socket only now; the launch must still be waiting for it. (Declared after the
  // join, so that a failed check closes these first and the launch gives up.)
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = address_of(runtime.socket_path());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 4), 0);
  pollfd ready{listener.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 3000), 1) << "the launch did not wait for the socket";
  UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
  FrameReader reader;
  char buffer[4096];
  while (reader.state() == FrameReader::State::kNeedMore) {
    const ssize_t n = ::recv(peer.get(), buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ASSERT_EQ(reader.state(), FrameReader::State::kComplete);
  EXPECT_EQ(reader.frame().tag, kLaunchMessageTag);
  EXPECT_EQ(reader.frame().data, encode_launch_text(current_directory(), args));

  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(role.has_value()) << "returned before the acknowledgement";
  ASSERT_EQ(::send(peer.get(), &kAcknowledgement, 1, MSG_NOSIGNAL), 1);
  later.join();
  EXPECT_EQ(role, Role::kHandedOver);
  EXPECT_GE(Clock::now() - before, 400ms);
}

TEST_F(SingleInstanceChannel, LockHeldButNoSocketRunsOrdinaryAfterABoundedWait) {
  HeldLock stuck(runtime.lock_path());
  const auto before = Clock::now();
  FakeUiLoop unused;
  const Startup startup = start({"app"}, unused, inbox);
  const auto waited = Clock::now() - before;
  EXPECT_EQ(startup.role, Role::kOrdinary);
  EXPECT_EQ(startup.guard, nullptr);
  EXPECT_GE(waited, kSocketWaitBound);
  EXPECT_LT(waited, kSocketWaitBound + 1500ms);
}

TEST_F(SingleInstanceChannel, StoppingPassesUnansweredLaunchesOnToTheNextInstance) {
  Startup first = start({"app"}, loop, inbox);  // its UI loop never runs
  ASSERT_EQ(first.role, Role::kPrimary);

  FakeUiLoop next_loop;
  next_loop.start();
  Inbox next_inbox;
  std::optional<Startup> next;
  std::thread waiting([&] { next = start({"app", "waiting"}, next_loop, next_inbox); });
  std::this_thread::sleep_for(300ms);
  first.guard->stop();
  waiting.join();
  ASSERT_TRUE(next.has_value());
  ASSERT_EQ(next->role, Role::kPrimary) << "the waiting launch takes over once the lock is free";

  EXPECT_EQ(launch({"app", "third"}), Role::kHandedOver);
  EXPECT_EQ(next_inbox.messages(), std::vector<LaunchMessage>{expected_message({"app", "third"})});
  loop.start();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(inbox.messages().empty()) << "a stopped instance handles nothing more";
}

// Runs `body` in a child process; the child's exit code is body's result.
pid_t fork_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int wait_exit_code(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(SingleInstanceChannel, KilledInstanceLeavesItsSocketAndTheNextLaunchStillRuns) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = fork_child([&] {
    FakeUiLoop child_loop;
    child_loop.start();
    Inbox child_inbox;
    const Startup startup = start({"app"}, child_loop, child_inbox);
    const char role = startup.role == Role::kPrimary ? 'P' : 'X';
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &role, 1);
    while (true) ::pause();
    return 0;
  });
  ::close(ready[1]);
  char role = 0;
  ASSERT_EQ(::read(ready[0], &role, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(role, 'P');
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  EXPECT_EQ(wait_exit_code(child), 128 + SIGKILL);

  struct stat info {};
  ASSERT_EQ(::stat(runtime.socket_path().c_str(), &info), 0) << "the killed instance's socket is still there";
  ASSERT_TRUE(S_ISSOCK(info.st_mode));

  loop.start();
  const Startup next = start({"app"}, loop, inbox);
  ASSERT_EQ(next.role, Role::kPrimary) << next.reason;
  EXPECT_EQ(launch({"app", "after-kill"}), Role::kHandedOver);
  EXPECT_EQ(inbox.messages(), std::vector<LaunchMessage>{expected_message({"app", "after-kill"})});
}

TEST_F(SingleInstanceChannel, OtherUsersReachNeitherTheSocketNorTheLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary);
  const pid_t child = fork_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = address_of(runtime.socket_path());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno != EACCES) return 11;
    if (::open(runtime.lock_path().c_str(), O_RDWR) >= 0 || errno != EACCES) return 12;
    return 0;
  });
  EXPECT_EQ(wait_exit_code(child), 0);
}

TEST_F(SingleInstanceChannel, AnotherUsersLaunchOnASocketLeftOpenIsRefusedByThePeerCheck) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary);
  // Folder and socket opened on purpose: only the server's own check of the peer is left.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(runtime.socket_path().c_str(), 0777), 0);
  const pid_t child = fork_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    RawPeer peer(runtime.socket_path());
    if (!peer.connected()) return 11;
    // The server may close the connection before the frame is all sent: that is a refusal as well.
    peer.send_lossy(encode_frame(kLaunchMessageTag, "/home/other|app|vandrelithcloud://oauth-complete\0"s));
    const auto reply = peer.reply_until_closed(5s);
    if (!reply) return 13;           // still open: the message was taken
    return reply->empty() ? 0 : 14;  // 14: answered, so it was handed over
  });
  EXPECT_EQ(wait_exit_code(child), 0);
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);  // else this launch would look for another folder

  // Messages are taken in the order they come: had the other user's been handed over, it would be first.
  EXPECT_EQ(launch({"app", "own"}), Role::kHandedOver);
  EXPECT_EQ(inbox.messages(), std::vector<LaunchMessage>{expected_message({"app", "own"})});
}

// Holds the lock and a socket that takes connections into its listen queue but never serves them: a running
// instance that is stopped or stuck.
class HungInstance {
 public:
  HungInstance(const PrivateRuntimeDir& runtime, int backlog) : lock_(runtime.lock_path()) {
    const sockaddr_un address = address_of(runtime.socket_path());
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_.get(), backlog), 0);
  }

 private:
  HeldLock lock_;
  UniqueFd listener_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
};

TEST_F(SingleInstanceChannel, ALaunchGivesUpOnARunningInstanceThatDoesNotAnswer) {
  constexpr LaunchTimings kShort{kSocketWaitBound, 300ms};
  struct Case {
    std::string what;
    std::size_t argument_bytes;  // past the socket's buffers, the send itself waits
    bool queue_full;             // the connection itself is not taken
  };
  for (const Case& c :
       {Case{"a short message", 10, false}, Case{"a message larger than the socket buffers", 3 << 20, false},
        Case{"a full listen queue", 10, true}}) {
    PrivateRuntimeDir own_runtime;
    HungInstance hung(own_runtime, 0);
    std::optional<RawPeer> queued;
    if (c.queue_full) {
      queued.emplace(own_runtime.socket_path());  // the one connection a listen queue of 0 holds
      ASSERT_TRUE(queued->connected());
    }
    FakeUiLoop unused;
    const auto before = Clock::now();
    const Startup startup = start_single_instance(
        own_runtime.identifier(), {"app", std::string(c.argument_bytes, 'a')}, unused.poster(), [](LaunchMessage) {},
        kShort);
    const auto waited = Clock::now() - before;
    EXPECT_EQ(startup.role, Role::kFailed) << c.what << ": " << startup.reason;
    EXPECT_NE(startup.reason.find("does not answer"), std::string::npos) << c.what << ": " << startup.reason;
    EXPECT_GE(waited, kShort.answer_wait) << c.what;
    // Well short of the socket wait, which a launch that let one wait run after another would also spend; the
    // margin is for a loaded machine.
    EXPECT_LT(waited, kShort.answer_wait + 2s) << c.what;
  }
}

TEST_F(SingleInstanceChannel, ALaunchTooLargeToHandOverFailsInsteadOfRunningOnItsOwn) {
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary);
  const Startup startup = start_single_instance(runtime.identifier(), {"app", std::string(kMaxFrameData, 'a')},
                                                loop.poster(), [](LaunchMessage) {});
  EXPECT_EQ(startup.role, Role::kFailed);
  EXPECT_EQ(startup.guard, nullptr);
  EXPECT_NE(startup.reason.find("too long to hand over"), std::string::npos) << startup.reason;
  EXPECT_TRUE(inbox.messages().empty());
}

// The resident set size of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST_F(SingleInstanceChannel, ARealLaunchIsHandedOverAfterAChurnOfShortLivedPeers) {
  loop.start();
  // A UI thread that takes a while over each message, as the program's does when it brings its window forward.
  const Startup primary = start({"app"}, loop, inbox, 2ms);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;
  const std::size_t before = resident_bytes();

  // Each peer connects, sends something and hangs up without waiting for any answer: at once, or once its whole
  // message has had the time to be read and handed on.
  const std::string whole = encode_frame(kLaunchMessageTag, "/d|app|vandrelithcloud://churn\0"s);
  const std::string large_start = encode_frame(kLaunchMessageTag, std::string(kMaxFrameData, 'x')).substr(0, 1 << 20);
  const std::vector<std::string> garbage = {whole, large_start, "GET / HTTP/1.1\r\n\r\n"s, whole.substr(0, 11),
                                            std::string(64, '\xFF')};
  std::atomic<bool> churning{true};
  std::atomic<int> connections{0};
  std::vector<std::thread> churn;
  for (int t = 0; t < 8; ++t) {
    churn.emplace_back([&, t] {
      for (std::size_t n = t; churning; ++n) {
        RawPeer peer(runtime.socket_path());
        if (!peer.connected()) continue;
        peer.send_lossy(garbage[n % garbage.size()]);
        if (n % garbage.size() == 0 && n % 2 == 0) std::this_thread::sleep_for(5ms);
        ++connections;
      }
    });
  }
  std::this_thread::sleep_for(3s);
  churning = false;
  for (auto& thread : churn) thread.join();

  const auto started = Clock::now();
  EXPECT_EQ(launch({"app", "real"}), Role::kHandedOver) << "after " << connections << " connections";
  EXPECT_LT(Clock::now() - started, 2s) << "after " << connections << " connections";
  const auto messages = inbox.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), expected_message({"app", "real"}));
  // Messages whose senders have gone wait for the UI thread no more than connections are open at once.
  EXPECT_LE(loop.most_queued(), kMaxConnections) << "after " << connections << " connections";
  const std::size_t after = resident_bytes();
  EXPECT_LT(after, before + (64u << 20)) << "grew from " << (before >> 20) << " to " << (after >> 20) << " MiB";
  std::cerr << connections << " connections; " << messages.size() << " messages handled; queue " << loop.most_queued()
            << "; RSS " << (before >> 20) << " -> " << (after >> 20) << " MiB\n";
}

// Whether the server has closed the connection (the peer reads its end) within `wait`.
bool closed_within(int fd, std::chrono::milliseconds wait) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(SingleInstanceChannel, APeerThatDripsItsMessageIsDroppedAtItsFirstDeadline) {
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;
  const std::string frame = encode_frame(kLaunchMessageTag, "/d|app|" + std::string(100, 'x') + "\0"s);
  UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = address_of(runtime.socket_path());
  ASSERT_EQ(::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const auto connected = Clock::now();
  // One byte at a time, each well within the deadline of the one before.
  bool closed = false;
  for (std::size_t i = 0; i + 1 < frame.size() && !closed; ++i) {
    if (::send(peer.get(), &frame[i], 1, MSG_NOSIGNAL) != 1) break;
    closed = closed_within(peer.get(), 250ms);
    if (Clock::now() - connected > kPeerReadTimeout + 3s) break;
  }
  EXPECT_TRUE(closed || closed_within(peer.get(), 1s)) << "the dripping peer was never dropped";
  const auto held = Clock::now() - connected;
  EXPECT_GE(held, kPeerReadTimeout - 100ms);
  EXPECT_LT(held, kPeerReadTimeout + 1500ms) << "the deadline moved with the bytes";
  EXPECT_TRUE(inbox.messages().empty());
}

TEST_F(SingleInstanceChannel, ANewcomerPastTheConnectionLimitTakesTheOldestUnfinishedPlace) {
  loop.start();
  const Startup primary = start({"app"}, loop, inbox);
  ASSERT_EQ(primary.role, Role::kPrimary) << primary.reason;
  std::vector<std::unique_ptr<RawPeer>> silent;
  for (std::size_t i = 0; i < kMaxConnections; ++i) {
    silent.push_back(std::make_unique<RawPeer>(runtime.socket_path()));
    ASSERT_TRUE(silent.back()->connected());
  }
  // All are taken in and held; none is dropped while there is room.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(silent.front()->reply_until_closed(200ms).has_value()) << "dropped with room to spare";

  RawPeer newcomer(runtime.socket_path());
  ASSERT_TRUE(newcomer.connected());
  EXPECT_EQ(silent.front()->reply_until_closed(1500ms), std::optional<std::string>(""))
      << "the oldest peer keeps its place past " << kMaxConnections << " connections";
  for (std::size_t i = 1; i < silent.size(); i += 9) {
    EXPECT_FALSE(silent[i]->reply_until_closed(50ms).has_value()) << "peer " << i << " dropped as well";
  }
  silent.front().reset();
  EXPECT_EQ(launch({"app", "after"}), Role::kHandedOver);
}

// The descriptors this process has open, highest first.
int highest_open_descriptor() {
  int highest = 2;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
    ::closedir(dir);
  }
  return highest;
}

TEST_F(SingleInstanceChannel, OutOfDescriptorsWithNothingToDropTheServerRestsInsteadOfSpinning) {
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  const pid_t child = fork_child([&] {
    FakeUiLoop child_loop;
    child_loop.start();
    Inbox child_inbox;
    const Startup startup = start({"app"}, child_loop, child_inbox);
    if (startup.role != Role::kPrimary) return 10;
    // Every descriptor in use: the server can accept nothing, and holds no connection it could give up.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(highest_open_descriptor() + 4);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
    while (::dup(0) >= 0) {
    }
    char byte = 'R';
    if (::write(to_parent[1], &byte, 1) != 1 || ::read(to_child[0], &byte, 1) != 1) return 12;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(1s);
    ::getrusage(RUSAGE_SELF, &after);
    const auto micros = [](const rusage& usage) {
      return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L + usage.ru_utime.tv_usec +
             usage.ru_stime.tv_usec;
    };
    const long busy_ms = (micros(after) - micros(before)) / 1000;
    return ::write(to_parent[1], &busy_ms, sizeof busy_ms) == sizeof busy_ms ? 0 : 13;
  });
  ASSERT_GT(child, 0);
  char ready = 0;
  ASSERT_EQ(::read(to_parent[0], &ready, 1), 1);
  RawPeer waiting(runtime.socket_path());  // queued, and not accepted while no descriptor is free
  ASSERT_TRUE(waiting.connected());
  ASSERT_EQ(::write(to_child[1], &ready, 1), 1);
  long busy_ms = -1;
  EXPECT_EQ(::read(to_parent[0], &busy_ms, sizeof busy_ms), static_cast<ssize_t>(sizeof busy_ms));
  EXPECT_EQ(wait_exit_code(child), 0);
  EXPECT_GE(busy_ms, 0);
  EXPECT_LT(busy_ms, 250) << "processor time spent in one second of failing accepts";
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
}

TEST_F(SingleInstanceChannel, AfterADroppedHandOverTheLaunchWaitsAfreshForTheNextInstancesSocket) {
  // The lock stays held throughout, as by an instance that stops and a next one that is still starting.
  HeldLock held(runtime.lock_path());
  constexpr LaunchTimings kTimings{1000ms, 5000ms};
  const std::vector<std::string> args = {"app", "vandrelithcloud://retry"};
  auto listen_at_socket = [&] {
    auto listener = std::make_unique<UniqueFd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = address_of(runtime.socket_path());
    EXPECT_EQ(::bind(listener->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener->get(), 4), 0);
    return listener;
  };
  // Takes one launch's whole message from the listener; the connection, or an invalid one.
  auto take_message = [](const UniqueFd& listener) {
    pollfd ready{listener.get(), POLLIN, 0};
    if (::poll(&ready, 1, 3000) != 1) return UniqueFd(-1);
    UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
    FrameReader reader;
    char buffer[4096];
    while (reader.state() == FrameReader::State::kNeedMore) {
      const ssize_t n = ::recv(peer.get(), buffer, sizeof buffer, 0);
      if (n <= 0) return UniqueFd(-1);
      reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return peer;
  };

  auto first = listen_at_socket();
  std::optional<Role> role;
  std::thread later([&] {
    FakeUiLoop unused;
    role = start_single_instance(
               runtime.identifier(), args, unused.poster(), [](LaunchMessage) {}, kTimings)
               .role;
  });
  const JoinAtExit join_at_exit{later};

  UniqueFd taken = take_message(*first);
  ASSERT_TRUE(taken.valid());
  // Held past the launch's socket wait, then dropped unanswered with the socket gone: an instance stopping.
  std::this_thread::sleep_for(kTimings.socket_wait + 300ms);
  ASSERT_EQ(::unlink(runtime.socket_path().c_str()), 0);
  first.reset();
  taken.reset();

  // The next instance opens its socket a little later, within a socket wait counted from the drop.
  std::this_thread::sleep_for(kTimings.socket_wait / 5);
  auto next = listen_at_socket();
  UniqueFd again = take_message(*next);
  ASSERT_TRUE(again.valid()) << "the launch did not come back after the drop";
  ASSERT_EQ(::send(again.get(), &kAcknowledgement, 1, MSG_NOSIGNAL), 1);
  later.join();
  EXPECT_EQ(role, Role::kHandedOver);
}

std::vector<std::string> load_args(int index) {
  return {"/usr/bin/vandrelith-cloud", "vandrelithcloud://conversation/launch-" + std::to_string(index),
          "with space " + std::to_string(index), "", "\xC3\xBCnicode-" + std::to_string(index)};
}

std::string line_of(const LaunchMessage& message) {
  std::string line = message.directory;
  for (const auto& arg : message.args) line += "\t" + arg;
  return line;
}

TEST_F(SingleInstanceChannel, FiftyLaunchesAtOnceLeaveOneRunningInstanceThatGetsEveryList) {
  constexpr int kLaunches = 50;
  int go[2];
  int stop[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(stop), 0);

  std::map<pid_t, int> index_of;
  for (int i = 0; i < kLaunches; ++i) {
    const std::string report = runtime.path() + "/report-" + std::to_string(i);
    const pid_t pid = fork_child([&, i, report] {
      ::close(go[1]);
      ::close(stop[1]);
      char byte;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      FakeUiLoop child_loop;
      child_loop.start();
      Inbox child_inbox;
      Startup startup = start(load_args(i), child_loop, child_inbox);
      std::ofstream out(report);
      int code = 0;
      if (startup.role == Role::kHandedOver) {
        out << "handed\n";
      } else if (startup.role == Role::kOrdinary) {
        out << "ordinary " << startup.reason << "\n";
        code = 3;
      } else {
        // Serve until the test has seen the others end.
        struct pollfd until {
          stop[0], POLLIN, 0
        };
        ::poll(&until, 1, 30000);
        startup.guard->stop();
        child_loop.stop();
        out << "primary\n";
        for (const auto& message : child_inbox.messages()) out << line_of(message) << "\n";
      }
      out.close();
      child_loop.stop();
      return code;
    });
    ASSERT_GT(pid, 0);
    index_of[pid] = i;
  }
  ::close(go[0]);
  ::close(stop[0]);

  const auto started = Clock::now();
  ::close(go[1]);                                        // all children start together
  std::map<int, std::pair<int, Clock::duration>> ended;  // index -> exit code, time to exit
  bool released = false;
  while (ended.size() < index_of.size()) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      ended[index_of[pid]] = {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Clock::now() - started};
      continue;
    }
    if (!released && (ended.size() == index_of.size() - 1 || Clock::now() - started > 15s)) {
      ::close(stop[1]);  // let the running instance finish
      released = true;
    }
    if (Clock::now() - started > 45s) {
      for (const auto& [child, index] : index_of)
        if (!ended.count(index)) ::kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!released) ::close(stop[1]);

  int primary = -1;
  int primaries = 0;
  std::vector<std::string> received;
  for (int i = 0; i < kLaunches; ++i) {
    std::ifstream in(runtime.path() + "/report-" + std::to_string(i));
    std::string first;
    std::getline(in, first);
    if (first == "primary") {
      ++primaries;
      primary = i;
      for (std::string line; std::getline(in, line);) received.push_back(line);
    } else {
      EXPECT_EQ(first, "handed") << "launch " << i;
      EXPECT_EQ(ended[i].first, 0) << "launch " << i;
      EXPECT_LT(ended[i].second, 5s) << "launch " << i;
    }
  }
  ASSERT_EQ(primaries, 1);
  std::vector<std::string> expected;
  for (int i = 0; i < kLaunches; ++i)
    if (i != primary) expected.push_back(line_of(expected_message(load_args(i))));
  std::sort(received.begin(), received.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace shell::single_instance
