// The program's page commands as a page calls them through the bridge, on the whole program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "shell/bridge/command_bridge.h"
#include "shell/detail/app_state.h"
#include "src/app_hosts.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// URL of the packaged page, the only origin these commands are allowed from.
constexpr const char* kLocalPage = "vandrelith-app://localhost/index.html";

// Each call is made and its answer read within one UI-thread step, so these commands must answer
// before page_call returns.
struct PageCommands : ::testing::Test {
  // What the page gets back.
  struct Answer {
    bool answered = false;
    bool ok = false;
    nlohmann::json value;
  };

  // The discarded JSON kBytes selects a bytes-payload call: the message carries "bytes": 0 instead
  // of "args" and ends with a newline.
  Answer call(const std::string& page, const std::string& cmd, const nlohmann::json& args) {
    nlohmann::json message{{"cmd", cmd}};
    if (args.is_discarded()) {
      message["bytes"] = 0;
    } else {
      message["args"] = args;
    }
    return app.ui([&] {
      auto reply = app.main_window().page_call(
          page, shell::page_message(app.app().raw()->invoke_key, message.dump() + (args.is_discarded() ? "\n" : "")));
      // answered false leaves value null.
      Answer answer{reply->answered, reply->ok, nlohmann::json()};
      if (reply->answered) answer.value = nlohmann::json::parse(reply->json);
      return answer;
    });
  }
  Answer call_local(const std::string& cmd, const nlohmann::json& args) { return call(kLocalPage, cmd, args); }

  // Waits up to five seconds for count notifications to reach the simulated desktop.
  std::vector<shell::backend::NotificationSpec> notifications(std::size_t count) {
    return app.desktop().wait_for_notifications(count, std::chrono::seconds(5));
  }

  PrivateEnvironment env;
  AppUnderTest app;
};

// Matches a notification spec by title and body only.
MATCHER_P2(Shows, title, body, "") { return arg.title == title && arg.body == body; }

const nlohmann::json kBytes = nlohmann::json(nlohmann::json::value_t::discarded);

}  // namespace

// Titles and bodies pass through unchanged, including empty ones and text with quotes, markup and
// ampersands. The icon is accepted and ignored, and every answer is JSON null.
TEST_F(PageCommands, DesktopNotifyShowsTheTextsAsGivenAndAnswersNull) {
  const std::string odd = "\"quoted\" <b>bold</b> & 'single'";
  for (const auto& [title, body] :
       std::vector<std::pair<std::string, std::string>>{{"", ""}, {"New message", "Ann: hello"}, {odd, odd}}) {
    const auto answer = call_local("desktop_notify", {{"title", title}, {"body", body}, {"icon", "ignored"}});
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, nullptr);
  }
  const auto shown = notifications(3);
  // Each call's notification is shown from a worker of its own: calls made together may show in any order.
  EXPECT_THAT(shown, UnorderedElementsAre(Shows("", ""), Shows("New message", "Ann: hello"), Shows(odd, odd)));
  for (const auto& spec : shown) {
    EXPECT_EQ(spec.app_id, "com.vandrelithcloud.desktop");
    EXPECT_EQ(spec.app_name, "Vandrelith Cloud");
  }
}

// The window is hidden and minimized and its operation log cleared, so the log then holds only
// what incoming_call did: show, unminimize and set_focus in that order, before the notification.
TEST_F(PageCommands, IncomingCallBringsTheWindowBackBeforeItAnnouncesTheCaller) {
  app.ui([&] {
    (void)app.main_window().hide();
    app.main_window().minimize();
    app.main_window().operations.clear();
  });
  const std::string caller = "  \"Bob\" <bob@example.com> & co ";
  const auto answer = call_local("incoming_call", {{"caller", caller}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  app.ui([&] {
    auto& window = app.main_window();
    EXPECT_THAT(window.operations, ElementsAre("show", "unminimize", "set_focus"));
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.minimized);
    EXPECT_TRUE(window.focused);
  });
  // The caller's text, spaces and quotes included, goes into the body as given.
  EXPECT_THAT(notifications(1), ElementsAre(Shows("Incoming call", "Call from " + caller)));
}

// badge holds two levels of optional. The outer one is reset before each case and shows that
// set_badge reached the window; the inner one is the count, or nullopt for no badge. Counts above
// zero, up to INT64_MAX, are kept; zero and negatives, down to INT64_MIN, clear it.
TEST_F(PageCommands, SetBadgeAsksForTheCountOrForNoBadge) {
  struct Case {
    nlohmann::json count;
    std::optional<std::int64_t> badge;
  };
  for (const auto& c : {Case{3, 3}, Case{0, std::nullopt}, Case{-1, std::nullopt}, Case{INT64_MAX, INT64_MAX},
                        Case{INT64_MIN, std::nullopt}}) {
    app.ui([&] { app.main_window().badge.reset(); });
    const auto answer = call_local("set_badge", {{"count", c.count}});
    EXPECT_TRUE(answer.ok) << c.count;
    EXPECT_EQ(answer.value, nullptr);
    const auto badge = app.ui([&] { return app.main_window().badge; });
    ASSERT_TRUE(badge) << c.count;
    EXPECT_EQ(*badge, c.badge) << c.count;
  }
}

// Error texts must match exactly. 9223372036854775808 is INT64_MAX + 1. Keys are case-sensitive,
// so "Count" counts as missing. For desktop_notify the title is read before the body, so a null
// body is reported only once the title has passed.
TEST_F(PageCommands, ArgumentsAreTakenInOrderAndTheFirstFailureEndsTheCall) {
  struct Case {
    std::string cmd;
    nlohmann::json args;
    std::string error;
  };
  const std::string badge = "invalid args `count` for command `set_badge`: ";
  const std::vector<Case> cases = {
      {"set_badge", {{"count", 2.5}}, badge + "invalid type: expected a signed 64-bit integer, found the number 2.5"},
      {"set_badge", {{"count", "3"}}, badge + "invalid type: expected a signed 64-bit integer, found a string"},
      {"set_badge",
       {{"count", nlohmann::json::parse("9223372036854775808")}},
       badge + "invalid value: the integer 9223372036854775808 is beyond the signed 64-bit range"},
      {"set_badge", {{"Count", 3}}, badge + "command set_badge missing required key count"},
      {"set_badge", kBytes,
       badge + "command set_badge expected a value for key count but the IPC call used a bytes payload"},
      {"desktop_notify", nlohmann::json::object(),
       "invalid args `title` for command `desktop_notify`: command desktop_notify missing required key title"},
      {"desktop_notify",
       {{"title", "t"}, {"body", nullptr}},
       "invalid args `body` for command `desktop_notify`: invalid type: expected a string, found null"},
      {"desktop_notify", kBytes,
       "invalid args `title` for command `desktop_notify`: command desktop_notify expected a value for key title but "
       "the IPC call used a bytes payload"},
      {"incoming_call",
       {{"caller", 42}},
       "invalid args `caller` for command `incoming_call`: invalid type: expected a string, found the integer 42"},
      {"incoming_call",
       {{"title", "x"}},
       "invalid args `caller` for command `incoming_call`: command incoming_call missing required key caller"},
  };
  // Cleared so that any window operation caused by a failing call would show.
  app.ui([&] { app.main_window().operations.clear(); });
  for (const auto& c : cases) {
    const auto answer = call_local(c.cmd, c.args);
    EXPECT_TRUE(answer.answered);
    EXPECT_FALSE(answer.ok) << c.cmd << " " << c.args;
    EXPECT_EQ(answer.value, c.error);
  }
  // Nothing was done for any of them.
  app.ui([&] {
    EXPECT_TRUE(app.main_window().operations.empty());
    EXPECT_FALSE(app.main_window().badge);
  });
  // No notification may have been shown for any failing call.
  EXPECT_TRUE(app.desktop().notifications().empty());
}

// Command names match exactly: a change of case, a trailing space, a prefix, a suffix and the
// empty name all get "not found". From any other page, even an unknown name gets the ACL text, so
// the ACL refusal comes before the name lookup.
TEST_F(PageCommands, OtherNamesAreNotFoundAndTheWebApplicationIsRefused) {
  for (const std::string name :
       {"greet", "Desktop_notify", "SET_BADGE", "incoming_call ", "set_badges", "plugin_set_badge", ""}) {
    const auto answer = call_local(name, {{"count", 1}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command " + name + " not found");
  }
  const std::string production(vandrelith::APP_BASE_URL);
  const std::string staging = "https://" + std::string(vandrelith::APP_HOSTS[1]);
  // Both app hosts, https localhost and http localhost on port 1430 are all refused alike.
  for (const std::string& page : {production + "/inbox", staging + "/", std::string("https://localhost/"),
                                  std::string("http://localhost:1430/")}) {
    for (const std::string name : {"desktop_notify", "incoming_call", "set_badge", "greet"}) {
      const auto answer = call(page, name, {{"title", "t"}, {"body", "b"}, {"caller", "c"}, {"count", 1}});
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.value, "Command " + name + " not allowed by ACL") << page;
    }
  }
  // No call from a refused page may have set a badge or shown a notification.
  app.ui([&] { EXPECT_FALSE(app.main_window().badge); });
  EXPECT_TRUE(app.desktop().notifications().empty());
}
