// The notification plugin's page commands as a local page calls them through the bridge, on the whole program and
// the simulated desktop's notification server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/bridge/command_bridge.h"
#include "shell/detail/app_state.h"
#include "src/app_hosts.h"
#include "support/app_under_test.h"

using nlohmann::json;
using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// URL of the packaged page. Pages here pass the notification plugin's ACL, while a page of the web
// application does not.
constexpr const char* kLocalPage = "vandrelith-app://localhost/index.html";
// Upper bound for every wait in until; a condition not met by then fails the test instead of
// hanging it.
constexpr auto kPatience = std::chrono::seconds(5);

// answered is false when no reply came within kPatience; ok tells success from error; value is the
// reply's parsed JSON.
struct Answer {
  bool answered = false;
  bool ok = false;
  json value;
  // An error's text, or the value's JSON.
  std::string text() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// Runs the whole program on a simulated desktop inside a private environment. The desktop is a
// constructor argument so that a subclass can change it.
class NotificationCommands : public ::testing::Test {
 protected:
  explicit NotificationCommands(shell::sim::SimulatedSetup desktop = {})
      : app({"/usr/bin/vandrelith-cloud"}, desktop) {}

  // Calls from `page` in the main window, and waits for the answer, which some commands give from a worker.
  Answer call(const std::string& command, const json& args, const std::string& page = kLocalPage) {
    // Plugin commands travel as "plugin:notification|<command>", with the arguments under "args".
    const json message{{"cmd", "plugin:notification|" + command}, {"args", args}};
    // page_message wraps the JSON with the app's invoke_key. page_call returns a reply that is
    // filled in later, since some commands answer from a worker.
    auto reply = app.ui([&] {
      return app.main_window().page_call(page, shell::page_message(app.app().raw()->invoke_key, message.dump()));
    });
    // On a timeout the failure is recorded, but the call still returns, with answered false and a
    // null value.
    EXPECT_TRUE(until([&] { return reply->answered; })) << command << " was not answered";
    // The reply is read on the UI thread, where it is written.
    return app.ui([&] {
      return Answer{reply->answered, reply->ok, reply->answered ? json::parse(reply->json) : json()};
    });
  }

  // Polls the UI thread until `condition` holds there.
  template <class Condition>
  bool until(Condition condition) {
    // The condition is evaluated on the UI thread about once a millisecond until it holds or the
    // deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!app.ui(condition)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Waits first for the simulated server's list, then for the plugin's get_active, to reach count.
  // The plugin's list may catch up after the server's.
  bool active_count_is(std::size_t count) {
    return until([&] { return app.desktop().shown_notifications().size() == count; }) &&
           until([&] { return call_now("get_active").size() == count; });
  }

  // Unlike call, this neither goes through app.ui nor waits, so it is used only inside an until
  // condition, which already runs on the UI thread. An error or no answer gives null JSON, whose
  // size() is 0.
  json call_now(const std::string& command) {
    const json message{{"cmd", "plugin:notification|" + command}, {"args", json::object()}};
    auto reply =
        app.main_window().page_call(kLocalPage, shell::page_message(app.app().raw()->invoke_key, message.dump()));
    return reply->answered && reply->ok ? json::parse(reply->json) : json();
  }

  // Copies every script evaluated in the main window so far, taken on the UI thread.
  std::vector<std::string> scripts() {
    return app.ui([&] { return app.main_window().evaluated_scripts; });
  }

  // env is declared before app, so it is built first and torn down last; the program lives
  // entirely inside the private environment.
  PrivateEnvironment env;
  AppUnderTest app;
};

// When error is set, the call must fail with text containing it; otherwise it must succeed with
// exactly value.
struct Case {
  const char* command;
  json args;
  // A value, or an error that contains this text.
  json value;
  // Left null for a case that must succeed.
  const char* error = nullptr;
};

}  // namespace

// With a notification server present, every command answers the local page. Only the channel
// commands fail, and their error names both the missing channels and the command.
TEST_F(NotificationCommands, EveryCommandAnswersALocalPage) {
  // A null value means success answered with JSON null. cancel and remove_active name id 12345,
  // which was never shown, and answer an empty array.
  const Case cases[] = {
      {"is_permission_granted", json::object(), true},
      {"request_permission", json::object(), "granted"},
      {"permission_state", json::object(), "granted"},
      {"check_permissions", json::object(), {{"display", "granted"}}},
      {"notify", {{"options", {{"title", "Hello"}, {"body", "from the page"}}}}, nullptr},
      {"show", {{"options", {{"title", "Shown"}}}}, nullptr},
      {"batch", {{"notifications", json::array({{{"title", "One"}}, {{"title", "Two"}, {"id", 7}}})}}, nullptr},
      {"register_action_types",
       {{"types", json::array({{{"id", "reply"}, {"actions", json::array({{{"id", "open"}, {"title", "Open"}}})}}})}},
       nullptr},
      {"cancel", {{"notifications", json::array({12345})}}, json::array()},
      {"remove_active", {{"notifications", json::array({{{"id", 12345}}})}}, json::array()},
      {"get_pending", json::object(), json::array()},
      {"list_channels", json::object(), json::array()},
      {"create_channel", {{"channel", {{"id", "calls"}, {"name", "Calls"}}}}, nullptr, "has no notification channels"},
      {"delete_channel", {{"id", "calls"}}, nullptr, "has no notification channels"},
  };
  for (const Case& c : cases) {
    // Calls run one after another, so every notify, show and batch call is answered before the
    // active list is checked below.
    const Answer answer = call(c.command, c.args);
    if (c.error) {
      EXPECT_FALSE(answer.ok) << c.command;
      EXPECT_THAT(answer.text(), HasSubstr(c.error)) << c.command;
      EXPECT_THAT(answer.text(), HasSubstr(c.command)) << c.command;
    } else {
      EXPECT_TRUE(answer.ok) << c.command << ": " << answer.value;
      EXPECT_EQ(answer.value, c.value) << c.command;
    }
  }
  // A listener's id is the event bus's, which pages unlisten by.
  EXPECT_GT(call("register_listener", {{"event", "closed"}, {"handler", 3}}).value.get<std::int64_t>(), 0);
  // The five shown: notify, show and the batch's two, all listed once the server has them.
  EXPECT_TRUE(active_count_is(4));
  const Answer active = call("get_active", json::object());
  EXPECT_THAT(active.value, SizeIs(4));
  // The batch's second notification keeps its id 7 and gets an empty body. Its keys appear sorted
  // because the default nlohmann object orders them.
  EXPECT_THAT(active.value.dump(), HasSubstr(R"({"body":"","id":7,"title":"Two"})"));
}

// Texts starting "invalid args `<key>` for command `<cmd>`" come from reading the arguments; the
// others come from the plugin's own checks. 4294967296 is 2^32, one past the largest unsigned
// 32-bit value, and it is refused like the fraction 1.5.
TEST_F(NotificationCommands, ArgumentsOfTheWrongShapeGetTheArgumentError) {
  const Case cases[] = {
      {"notify", json::object(), nullptr,
       "invalid args `options` for command `notify`: command notify missing required key options"},
      {"notify", {{"options", "Hello"}}, nullptr, "invalid args `options` for command `notify`: invalid type"},
      {"notify", {{"options", {{"body", "no title"}}}}, nullptr, "options.title: a notification needs a title"},
      {"show",
       {{"options", {{"title", 5}}}},
       nullptr,
       "invalid args `options` for command `show`: options.title: invalid type"},
      {"notify", {{"options", {{"title", "t"}, {"id", 1.5}}}}, nullptr, "options.id: expected a notification id"},
      {"notify",
       {{"options", {{"title", "t"}, {"id", 4294967296LL}}}},
       nullptr,
       "options.id: expected a notification id"},
      {"batch", {{"notifications", json::array({{{"title", "ok"}}, 3})}}, nullptr, "notifications[1]: expected a map"},
      {"cancel", {{"notifications", json::array({"one"})}}, nullptr, "notifications[0]: expected a notification id"},
      {"remove_active", {{"notifications", 1}}, nullptr, "invalid args `notifications` for command `remove_active`"},
      {"register_action_types",
       {{"types", json::array({{{"id", "x"}, {"actions", json::array({{{"id", "a"}}})}}})}},
       nullptr,
       "an action needs an id and a title"},
      {"register_listener", {{"event", "closed"}, {"handler", "h"}}, nullptr, "invalid args `handler`"},
      {"register_listener", {{"event", "clicked"}, {"handler", 1}}, nullptr, "no notification event \"clicked\""},
      {"delete_channel", {{"id", 3}}, nullptr, "invalid args `id` for command `delete_channel`"},
      {"notify",
       {{"options", {{"title", "later"}, {"schedule", {{"at", "2030-01-01"}}}}}},
       nullptr,
       "cannot schedule them"},
      {"notify",
       {{"options", {{"title", "t"}, {"actionTypeId", "never-registered"}}}},
       nullptr,
       "no action type \"never-registered\" is registered"},
  };
  for (const Case& c : cases) {
    const Answer answer = call(c.command, c.args);
    // The arguments are printed so the failing case can be told apart.
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_THAT(answer.text(), HasSubstr(c.error)) << c.command << " " << c.args;
  }
  // A batch with one bad notification shows none of them.
  EXPECT_THAT(app.desktop().notifications(), IsEmpty());
}

// A page of the web application gets the ACL refusal text, and the command does not run.
TEST_F(NotificationCommands, APageOfTheWebApplicationIsRefused) {
  const Answer answer =
      call("notify", {{"options", {{"title", "x"}}}}, std::string(vandrelith::APP_BASE_URL) + "/inbox");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Command plugin:notification|notify not allowed by ACL");
}

// Title and body reach the server byte for byte, with markup and the ampersand unescaped, under
// the desktop app id. remove_active answers only the ids it actually took away.
TEST_F(NotificationCommands, TheServerShowsTitleAndBodyAndRemoveActiveTakesThemAway) {
  // ASSERT, since the later steps rely on both notifications being shown.
  ASSERT_TRUE(call("notify", {{"options", {{"title", "<b>Ann</b>"}, {"body", "hi & bye"}, {"id", 41}}}}).ok);
  ASSERT_TRUE(call("notify", {{"options", {{"title", "Bob"}, {"id", 42}}}}).ok);
  ASSERT_TRUE(active_count_is(2));
  // shown[0] is Ann's, so notifications() is relied on to keep the order they were shown in.
  const auto shown = app.desktop().notifications();
  ASSERT_THAT(shown, SizeIs(2));
  EXPECT_EQ(shown[0].title, "<b>Ann</b>");
  EXPECT_EQ(shown[0].body, "hi & bye");
  EXPECT_EQ(shown[0].app_id, "com.vandrelithcloud.desktop");
  // An id in use is refused while its notification is shown.
  EXPECT_THAT(call("notify", {{"options", {{"title", "again"}, {"id", 41}}}}).text(), HasSubstr("id 41 is shown"));

  // 41 is shown and 99 never was, so only 41 comes back and 42 stays active.
  const Answer removed = call("remove_active", {{"notifications", json::array({41, 99})}});
  EXPECT_TRUE(removed.ok) << removed.value;
  EXPECT_EQ(removed.value, json::array({41}));
  EXPECT_TRUE(active_count_is(1));
  EXPECT_EQ(call("get_active", json::object()).value, json::parse(R"([{"body":"","id":42,"title":"Bob"}])"));
}

// Listeners get distinct ids. A page-emitted event with the same name must produce no script. A
// server action pick and dismissal must each produce one delivery script, carrying the handler
// number, the event prefixed "notification|", the listener id and the payload.
TEST_F(NotificationCommands, ListenersHearActionsAndCloses) {
  ASSERT_TRUE(call("register_action_types",
                   {{"types", json::array({{{"id", "call"},
                                            {"actions", json::array({{{"id", "answer"}, {"title", "Answer"}}})}}})}})
                  .ok);
  const Answer on_action = call("register_listener", {{"event", "actionPerformed"}, {"handler", 8}});
  const Answer on_close = call("register_listener", {{"event", "closed"}, {"handler", 9}});
  ASSERT_TRUE(on_action.ok && on_close.ok);
  ASSERT_NE(on_action.value, on_close.value);
  // A page's own event of the same name is not the notification server's report.
  const json emit{{"cmd", "plugin:event|emit"},
                  {"args", {{"event", "actionPerformed"}, {"payload", {{"id", 5}, {"actionId", "answer"}}}}}};
  // Scripts are counted before the emit, so the emit would show up among the later scripts if it
  // caused any; the final check allows only the two deliveries.
  const std::size_t before_emit = scripts().size();
  ASSERT_TRUE(app.ui([&] {
    return app.main_window().page_call(kLocalPage, shell::page_message(app.app().raw()->invoke_key, emit.dump()));
  }));
  ASSERT_TRUE(call("notify", {{"options", {{"title", "Call"}, {"id", 5}, {"actionTypeId", "call"}}}}).ok);
  ASSERT_TRUE(active_count_is(1));
  // With exactly one shown notification, the first entry is it. Its key is the server's own id,
  // which the simulated desktop needs for picking an action and dismissing.
  const auto [server_id, spec] = *app.desktop().shown_notifications().begin();
  ASSERT_THAT(spec.actions, SizeIs(1));
  EXPECT_EQ(spec.actions[0].id, "answer");
  EXPECT_EQ(spec.actions[0].label, "Answer");

  // The pick comes before the dismissal, which is why ElementsAre expects the action script before
  // the closed one.
  ASSERT_TRUE(app.desktop().pick_notification_action(server_id, "answer"));
  ASSERT_TRUE(app.desktop().dismiss_notification(server_id));
  // Handler 8 receives the action and handler 9 the close; payload keys appear sorted, actionId
  // before id.
  const std::string action = R"JS(__VANDRELITH_DELIVER_EVENT__(8,{"event":"notification|actionPerformed","id":)JS" +
                             on_action.value.dump() + R"JS(,"payload":{"actionId":"answer","id":5}}))JS";
  const std::string closed = R"JS(__VANDRELITH_DELIVER_EVENT__(9,{"event":"notification|closed","id":)JS" +
                             on_close.value.dump() + R"JS(,"payload":{"id":5}}))JS";
  // evaluated_scripts is read directly because until already runs the condition on the UI thread.
  EXPECT_TRUE(until([&] { return app.main_window().evaluated_scripts.size() >= before_emit + 2; }));
  const auto evaluated = scripts();
  EXPECT_THAT(std::vector<std::string>(evaluated.begin() + before_emit, evaluated.end()), ElementsAre(action, closed));
  // After the dismissal, neither the server nor get_active lists the notification.
  EXPECT_TRUE(active_count_is(0));
}

namespace {

// Same fixture, on a desktop that has no notification server.
class WithoutNotificationServer : public NotificationCommands {
 protected:
  // Static, because it builds the desktop before the base class exists to receive it.
  static shell::sim::SimulatedSetup no_server() {
    shell::sim::SimulatedSetup setup;
    setup.notification_server = false;
    return setup;
  }
  // The base constructor receives the server-less desktop.
  WithoutNotificationServer() : NotificationCommands(no_server()) {}
};

}  // namespace

// Without a server, every permission query answers "denied" or false, yet notify itself still
// answers ok.
TEST_F(WithoutNotificationServer, PermissionIsDeniedAndNothingIsListed) {
  EXPECT_EQ(call("is_permission_granted", json::object()).value, false);
  EXPECT_EQ(call("request_permission", json::object()).value, "denied");
  EXPECT_EQ(call("permission_state", json::object()).value, "denied");
  EXPECT_EQ(call("check_permissions", json::object()).value, json({{"display", "denied"}}));
  // Handed over, and dropped once the desktop said it cannot show it.
  EXPECT_TRUE(call("notify", {{"options", {{"title", "nobody"}}}}).ok);
  // Both lists must become empty within kPatience; call_now runs here on the UI thread inside
  // until.
  EXPECT_TRUE(until([&] { return call_now("get_pending").empty() && call_now("get_active").empty(); }));
}
