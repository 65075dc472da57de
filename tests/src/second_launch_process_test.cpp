// Real processes of the program on the simulated desktop: a running instance and the launches that follow it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "src/app_hosts.h"
#include "support/app_under_test.h"
#include "support/child_process.h"

using test_support::ChildProcess;
using test_support::PrivateEnvironment;
using ::testing::HasSubstr;

namespace {

// Each child gets only the sim's stdio control and the listed folder variables, copied from the
// PrivateEnvironment the test set. All launches therefore share the same runtime and temp folders,
// and so the same instance lock and socket.
std::vector<std::string> child_environment() {
  std::vector<std::string> environment{"VANDRELITH_SIM_CONTROL=stdio"};
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    environment.push_back(std::string(name) + "=" + std::getenv(name));
  }
  return environment;
}

std::string program() { return test_support::binary_path("src/vandrelith-cloud-sim"); }

// The lines are parsed with exceptions off, so a line that is not JSON becomes a non-object and
// never matches.
std::function<bool(const std::string&)> event_is(const std::string& name) {
  return [name](const std::string& line) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    return record.is_object() && record.value("event", "") == name;
  };
}

using Clock = std::chrono::steady_clock;

// The running instance's socket in that folder, or nothing.
std::optional<std::string> socket_in(const std::string& folder) {
  // The error_code overload makes a missing folder yield no entries instead of throwing, so the
  // lookup answers nullopt. The first entry whose path ends in "-siw" is taken as the instance
  // socket.
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
    if (entry.path().string().ends_with("-siw")) return entry.path().string();
  return std::nullopt;
}

// Time the process has spent on a processor so far, user and system.
std::chrono::milliseconds cpu_time(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which ends at the last ")": state is field 3, utime 14, stime 15.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number)
    if (number >= 14) ticks += std::stoll(field);
  // The summed fields count clock ticks. Example: 250 ticks at 100 ticks per second is 250 * 1000
  // / 100 = 2500 ms.
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

}  // namespace

// Closing the main window only hides it (the "hide" event), so the instance keeps running. The
// second launch then hands over its link and exits with 0. The running instance turns the link
// into a navigation script and shows, restores and focuses the window again, which "state main"
// confirms.
TEST(SecondLaunchProcess, HandsTheLinkToTheRunningInstanceAndEndsWithZero) {
  PrivateEnvironment env;
  ChildProcess first({program()}, child_environment());
  // The tray icon is the last thing setup makes.
  ASSERT_TRUE(first.wait_for_line(event_is("tray")));
  first.send_line("close main");
  ASSERT_TRUE(first.wait_for_line(event_is("hide")));

  const auto second =
      test_support::run_process({program(), "vandrelithcloud://conversation/abc-123"}, child_environment(), "", 10);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  // It reached the desktop (so its whole context was built) but made no window and no tray icon.
  EXPECT_THAT(second.out, HasSubstr("\"event\":\"desktop\""));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("\"event\":\"window\"")));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("\"event\":\"tray\"")));

  const std::string script =
      "window.location.href = '" + std::string(vandrelith::APP_BASE_URL) + "/inbox?conversation=abc-123';";
  // The running instance had handled the message before the second launch ended.
  const auto eval = first.wait_for_line(event_is("eval"), std::chrono::milliseconds(100));
  ASSERT_TRUE(eval);
  EXPECT_EQ(nlohmann::json::parse(*eval)["script"], script);

  first.send_line("state main");
  const auto state = first.wait_for_line(event_is("state"));
  ASSERT_TRUE(state);
  const auto record = nlohmann::json::parse(*state);
  EXPECT_TRUE(record["visible"]);
  EXPECT_FALSE(record["minimized"]);
  EXPECT_TRUE(record["focused"]);

  first.send_line("tray main-tray quit");
  EXPECT_EQ(first.wait(), 0);
}

// The first instance is killed with SIGKILL at the end of its block and leaves a stale socket
// file. The next launch must still become the running instance, and a later oauth-complete link
// reaches it as a page reload.
TEST(SecondLaunchProcess, AnInstanceKilledHardLeavesNoRunningInstanceBehind) {
  PrivateEnvironment env;
  {
    ChildProcess doomed({program()}, child_environment());
    ASSERT_TRUE(doomed.wait_for_line(event_is("tray")));
  }  // killed with SIGKILL: its socket file stays behind
  ChildProcess next({program()}, child_environment());
  ASSERT_TRUE(next.wait_for_line(event_is("tray"))) << "the next launch did not become the running instance";
  const auto later =
      test_support::run_process({program(), "vandrelithcloud://oauth-complete"}, child_environment(), "", 10);
  EXPECT_EQ(later.exit_code, 0);
  const auto eval = next.wait_for_line(event_is("eval"));
  ASSERT_TRUE(eval);
  EXPECT_EQ(nlohmann::json::parse(*eval)["script"], "window.location.reload();");
  next.send_line("tray main-tray quit");
  EXPECT_EQ(next.wait(), 0);
}

// All fifty race for the instance lock at once. Within 5 s, every launch but one must exit with 0
// after handing over its link.
TEST(SecondLaunchProcess, FiftyLaunchesAtOnceLeaveOneRunningInstanceThatRoutesEveryLink) {
  PrivateEnvironment env;
  constexpr int kLaunches = 50;
  std::vector<std::unique_ptr<ChildProcess>> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{program(), "vandrelithcloud://conversation/id-" + std::to_string(i)},
        child_environment()));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<ChildProcess*> running;
  for (auto& launch : launches) running.push_back(launch.get());
  int handed_over = 0;
  while (running.size() > 1 && std::chrono::steady_clock::now() < deadline) {
    // Each pass gives every remaining launch 1 ms to end. Finished launches are removed and
    // counted, so the loop stops when one is left or the deadline passes.
    std::erase_if(running, [&](ChildProcess* launch) {
      const auto code = launch->wait(std::chrono::milliseconds(1));
      if (!code) return false;
      EXPECT_EQ(*code, 0) << "a launch ended with " << *code;
      ++handed_over;
      return true;
    });
  }
  ASSERT_EQ(running.size(), 1u) << "launches still running after 5 s";
  EXPECT_EQ(handed_over, kLaunches - 1);

  // The running instance was started with a link of its own, which is not routed; every other one is.
  ChildProcess& first = *running.front();
  std::set<std::string> routed;
  // The predicate skips scripts already collected, so a repeated line cannot count twice. The loop
  // stops early if no new eval arrives within 5 s, and the size check below then reports the
  // shortfall.
  while (routed.size() < kLaunches - 1) {
    const auto line = first.wait_for_line(
        [&](const std::string& text) {
          const auto record = nlohmann::json::parse(text, nullptr, false);
          return record.is_object() && record.value("event", "") == "eval" &&
                 !routed.contains(record.value("script", ""));
        },
        std::chrono::seconds(5));
    if (!line) break;
    routed.insert(nlohmann::json::parse(*line)["script"].get<std::string>());
  }
  EXPECT_EQ(routed.size(), static_cast<std::size_t>(kLaunches - 1));
  for (const std::string& script : routed) EXPECT_THAT(script, ::testing::MatchesRegex(".*conversation=id-[0-9]+';"));
  first.send_line("tray main-tray quit");
  EXPECT_EQ(first.wait(), 0);
}

TEST(SecondLaunchProcess, ALaunchGivesUpOnAStoppedRunningInstanceAfterTenSecondsAndSaysSo) {
  PrivateEnvironment env;
  ChildProcess first({program()}, child_environment());
  ASSERT_TRUE(first.wait_for_line(event_is("tray")));
  // SIGSTOP freezes the running instance with its socket still open. Resume's destructor sends
  // SIGCONT on every exit from the test, so the child can still be ended afterwards.
  ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{first.pid()};

  const auto before = Clock::now();
  // The second launch gets 30 s. It must give up on its own after 10 s, exit with 101 and name the
  // stopped process; the 10 to 15 s bounds check how long it waited.
  const auto second =
      test_support::run_process({program(), "vandrelithcloud://conversation/abc-123"}, child_environment(), "", 30);
  const auto waited = Clock::now() - before;
  EXPECT_EQ(second.exit_code, 101) << second.err;
  EXPECT_THAT(second.err, HasSubstr("the running instance (process " + std::to_string(first.pid()) +
                                    ") does not answer: it has not taken this launch within 10 s"));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("\"event\":\"window\"")));
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_LT(waited, std::chrono::seconds(15));
}

TEST(SecondLaunchProcess, AnUnsafeRuntimeDirectoryStillLeadsLaterLaunchesToTheRunningInstance) {
  PrivateEnvironment env;
  // A runtime folder open to all users (0777) is not used for the lock and socket. The program
  // moves them to its own folder under the temp directory, named by the effective user id, and a
  // later launch still finds it there.
  ASSERT_EQ(::chmod((env.root() + "/runtime").c_str(), 0777), 0);
  ChildProcess first({program()}, child_environment());
  ASSERT_TRUE(first.wait_for_line(event_is("tray")));
  // The lock and socket are in the user's own folder under the temporary directory instead.
  EXPECT_TRUE(socket_in(env.root() + "/tmp/vandrelith-" + std::to_string(::geteuid())));
  EXPECT_FALSE(socket_in(env.root() + "/runtime"));

  const auto second =
      test_support::run_process({program(), "vandrelithcloud://oauth-complete"}, child_environment(), "", 10);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("\"event\":\"window\"")));
  const auto eval = first.wait_for_line(event_is("eval"));
  ASSERT_TRUE(eval);
  EXPECT_EQ(nlohmann::json::parse(*eval)["script"], "window.location.reload();");
  first.send_line("tray main-tray quit");
  EXPECT_EQ(first.wait(), 0);
}

// Both candidate folders are left open to other users. mkdir's mode is reduced by the umask, so
// chmod sets 0777 exactly. The program then runs alone and warns on stderr, and the "quit" line on
// its stdin ends it with 0.
TEST(SecondLaunchProcess, WithoutAnyPrivateFolderTheProgramRunsOnItsOwnAndSaysSo) {
  PrivateEnvironment env;
  ASSERT_EQ(::chmod((env.root() + "/runtime").c_str(), 0777), 0);
  const std::string own = env.root() + "/tmp/vandrelith-" + std::to_string(::geteuid());
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(own.c_str(), 0777), 0);

  const auto alone = test_support::run_process({program()}, child_environment(), "tray main-tray quit\n", 10);
  EXPECT_EQ(alone.exit_code, 0) << alone.err;
  EXPECT_THAT(alone.out, HasSubstr("\"event\":\"tray\""));
  EXPECT_THAT(alone.err, HasSubstr("later launches will not find it: no private folder for the instance lock and "
                                   "socket: " +
                                   own + " can be reached by other users"));
}

// On Linux, the total size of a command line may reach a quarter of the stack limit. Raising the
// soft limit to 64 MiB lets 36 pieces of 120 KiB (about 4.2 MiB) start at all, and a child started
// afterwards inherits that limit. The running instance still refuses a hand-over that large, so
// the launch exits with 101.
TEST(SecondLaunchProcess, ALaunchTooLargeToHandOverFailsWithAClearError) {
  // Room for a command line larger than the running instance takes (the system allows at most 6 MiB).
  rlimit stack{};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &stack), 0);
  const rlimit saved = stack;
  stack.rlim_cur = 64 << 20;
  // The test is skipped when the hard limit is below 64 MiB, because the soft limit cannot be
  // raised past it.
  if (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < stack.rlim_cur) GTEST_SKIP() << "the stack limit is too low";
  ASSERT_EQ(::setrlimit(RLIMIT_STACK, &stack), 0);
  // The saved limit is put back when the test ends, whichever way it ends.
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_STACK, &limit); }
  } restore{saved};

  PrivateEnvironment env;
  ChildProcess first({program()}, child_environment());
  ASSERT_TRUE(first.wait_for_line(event_is("tray")));
  std::vector<std::string> argv{program()};
  for (int i = 0; i < 36; ++i) argv.push_back(std::string(120 * 1024, 'a'));  // each under the 128 KiB a piece
  const auto second = test_support::run_process(argv, child_environment(), "", 10);
  EXPECT_EQ(second.exit_code, 101) << second.err;
  EXPECT_THAT(second.err, HasSubstr("the arguments are too long to hand over to the running instance"));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("\"event\":\"window\"")));
  first.send_line("tray main-tray quit");
  EXPECT_EQ(first.wait(), 0);
}

// prlimit caps the running instance at 64 descriptors, and the test then holds 300 idle
// connections open on its socket. The instance must stay idle rather than busy-loop on connections
// it cannot accept, and a real launch must still hand over within 2 s.
TEST(SecondLaunchProcess, AFloodPastTheDescriptorLimitNeitherSpinsTheRunningInstanceNorSlowsAHandOver) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  PrivateEnvironment env;
  ChildProcess first({"/usr/bin/prlimit", "--nofile=64", program()}, child_environment());
  ASSERT_TRUE(first.wait_for_line(event_is("tray")));

  // Idle peers, far more than the running instance has descriptors for.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The runtime folder here is private, so the socket is found there.
  const auto path = socket_in(env.root() + "/runtime");
  ASSERT_TRUE(path);
  std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
  std::vector<int> peers;
  for (int i = 0; i < 300; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    peers.push_back(fd);
  }
  struct ClosePeers {
    std::vector<int>& fds;
    ~ClosePeers() {
      for (int fd : fds) ::close(fd);
    }
  } close_peers{peers};

  // A second of the flood standing: the running instance stays idle...
  const auto cpu_before = cpu_time(first.pid());
  const auto flood_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto busy = cpu_time(first.pid()) - cpu_before;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - flood_start);
  // busy * 5 < elapsed keeps the instance under a fifth of wall time; for example, 1000 ms elapsed
  // allows less than 200 ms of processor time.
  EXPECT_LT(busy * 5, elapsed) << busy.count() << " ms of processor time in " << elapsed.count() << " ms";

  // ...and a launch hands over as fast as ever.
  const auto before = Clock::now();
  const auto second =
      test_support::run_process({program(), "vandrelithcloud://conversation/abc-123"}, child_environment(), "", 10);
  const auto handed_over_in = Clock::now() - before;
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_LT(handed_over_in, std::chrono::seconds(2));
  EXPECT_TRUE(first.wait_for_line(event_is("eval")));

  first.send_line("tray main-tray quit");
  EXPECT_EQ(first.wait(), 0);
}
