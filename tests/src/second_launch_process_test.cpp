// Real processes of the program on the simulated desktop: a running instance and the launches that follow it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include "src/app_hosts.h"
#include "support/app_under_test.h"
#include "support/child_process.h"

using test_support::ChildProcess;
using test_support::PrivateEnvironment;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> child_environment() {
  std::vector<std::string> environment{"VANDRELITH_SIM_CONTROL=stdio"};
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    environment.push_back(std::string(name) + "=" + std::getenv(name));
  }
  return environment;
}

std::string program() { return test_support::binary_path("src/vandrelith-cloud-sim"); }

std::function<bool(const std::string&)> event_is(const std::string& name) {
  return [name](const std::string& line) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    return record.is_object() && record.value("event", "") == name;
  };
}

}  // namespace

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
