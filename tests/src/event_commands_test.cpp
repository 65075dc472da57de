// App events through the page API's event and app commands: listeners per web view, emits to everyone and to a
// target, and the deep-link event of a second launch reaching the web application's page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/detail/app_state.h"
#include "src/app_hosts.h"
#include "src/deep_links.h"
#include "support/app_under_test.h"
#include "support/page_caller.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A page on the bundled local scheme, used to show that it is granted the same commands as the
// production origin.
constexpr const char* kLocalPage = "vandrelith-app://localhost/index.html";

// One call of __VANDRELITH_DELIVER_EVENT__ as a page would receive it.
struct Delivery {
  // The handler number the page passed when it listened, echoed back as the delivery's first
  // argument.
  std::int64_t handler;
  nlohmann::json event;
  bool operator==(const Delivery&) const = default;
};

// Keeps only scripts that start with the delivery call and end with ")", then splits at the first
// comma. The digits before it are the handler, and the text up to the final parenthesis is parsed
// as the event JSON, so "__VANDRELITH_DELIVER_EVENT__(7,{...})" gives handler 7. An empty script
// fails the prefix check before back() is read.
std::vector<Delivery> deliveries(const std::vector<std::string>& scripts) {
  constexpr std::string_view kCall = "__VANDRELITH_DELIVER_EVENT__(";
  std::vector<Delivery> found;
  for (const std::string& script : scripts) {
    if (script.rfind(kCall, 0) != 0 || script.back() != ')') continue;
    const std::size_t comma = script.find(',');
    found.push_back({std::stoll(script.substr(kCall.size(), comma - kCall.size())),
                     nlohmann::json::parse(script.substr(comma + 1, script.size() - comma - 2))});
  }
  return found;
}

struct EventCommands : ::testing::Test {
  using Answer = test_support::PageAnswer;
  // Sends a command as a page at the given address in the named window would, and returns whether
  // it succeeded with its value or error text.
  Answer call(const std::string& page, const std::string& cmd, const nlohmann::json& args,
              const std::string& window = "main") {
    return test_support::call_from_page(app, page, cmd, args, window);
  }
  Answer call_page(const std::string& cmd, const nlohmann::json& args, const std::string& window = "main") {
    return call(production_page, cmd, args, window);
  }
  // Only the main window is granted the commands: a listener of another web view is made as its call would make it.
  std::uint64_t listen(const std::string& event, std::int64_t handler, const std::string& window = "main",
                       const nlohmann::json& target = nullptr) {
    if (window != "main") {
      // The returned number is the listener id that later appears in the delivered event's id
      // field and that unlisten takes.
      return app.app().raw()->events.listen_page(event, window, shell::EventTarget::labelled(window), handler);
    }
    nlohmann::json args{{"event", event}, {"handler", handler}};
    // A null target is left out of the arguments, so the command applies its default target.
    if (!target.is_null()) args["target"] = target;
    const auto answer = call_page("plugin:event|listen", args, window);
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value.get<std::uint64_t>();
  }
  // What each window's page was delivered since the last look.
  std::vector<Delivery> delivered(const std::string& window = "main") {
    return app.ui([&] {
      auto& scripts = app.desktop().window(window)->evaluated_scripts;
      auto found = deliveries(scripts);
      // Clearing after reading makes each call report only what arrived since the previous one,
      // which is why tests call it once to discard earlier output.
      scripts.clear();
      return found;
    });
  }
  void open_second_window() {
    app.ui([&] {
      // A second web view, labelled settings, on the production page, so emits with window and
      // label targets have two pages to reach.
      auto built = shell::WebviewWindowBuilder(app.app(), "settings", *base::Url::parse(production_page)).build();
      ASSERT_TRUE(built) << built.error().message;
    });
    // After its first document committed, which would drop listeners made before.
    app.ui([] { return 0; });
  }

  const std::string production_page = std::string(vandrelith::APP_BASE_URL) + "/inbox";
  // Declared before app, so the private environment exists before the app starts and, since
  // members are destroyed in reverse order, outlives it.
  PrivateEnvironment env;
  AppUnderTest app;
};

// The event object a page receives: its name, the listener id and the payload as JSON.
nlohmann::json event(const std::string& name, std::uint64_t id, const nlohmann::json& payload) {
  return {{"event", name}, {"id", id}, {"payload", payload}};
}

}  // namespace

TEST_F(EventCommands, TheProductionPageHearsTheLinkOfASecondLaunch) {
  const auto id = listen("deep-link://new-url", 7);
  // Discards anything already delivered, so only the second launch's event is compared.
  delivered();
  const std::string link = "vandrelithcloud://conversation/abc-123";
  app.ui([&] { vandrelith::on_second_instance(app.app(), {"/usr/bin/vandrelith-cloud", link}, "/home/user"); });
  // The payload is a JSON array holding the single link, the same array form the deep-link event
  // accepts.
  EXPECT_THAT(delivered(), ElementsAre(Delivery{7, event("deep-link://new-url", id, {link})}));
}

TEST_F(EventCommands, EmitsReachTheListenersOfTheirTargets) {
  open_second_window();
  std::vector<std::string> native;
  // A listener of the program itself, recording the raw payload text of each sync event.
  app.app().listen("sync", [&](const shell::AppEvent& e) { native.push_back(e.payload); });
  const auto in_main = listen("sync", 1);
  const auto in_settings = listen("sync", 2, "settings");
  // Listener 3 lives in main but hears events aimed at settings. Listener 4 targets any, and
  // listener 5 targets the app.
  const auto main_hears_settings = listen("sync", 3, "main", "settings");
  const auto main_hears_any = listen("sync", 4, "main", {{"kind", "any"}});
  const auto main_hears_app = listen("sync", 5, "main", {{"kind", "app"}});
  // Listener 6 is under another event name and must never be delivered.
  listen("other", 6);

  struct Case {
    std::string command;
    nlohmann::json args;
    std::vector<Delivery> main;
    std::vector<Delivery> settings;
  };
  // The payload holds a quote, a closing script tag and U+2028. They must come back intact after
  // being written into an evaluated script for the comparisons to pass.
  const nlohmann::json payload{{"n", 1}, {"text", "\"</script>\u2028"}};
  const auto ev = [&](std::uint64_t id) { return event("sync", id, payload); };
  // A plain emit reaches every sync listener. A bare string target such as "main" reaches
  // listeners in that window with a default target, plus the any listener. A label target also
  // reaches listeners that named that label. The app target reaches the app and any listeners, and
  // an unknown label reaches only the any listener.
  const std::vector<Case> cases = {
      {"emit",
       {{"event", "sync"}, {"payload", payload}},
       {{1, ev(in_main)}, {3, ev(main_hears_settings)}, {4, ev(main_hears_any)}, {5, ev(main_hears_app)}},
       {{2, ev(in_settings)}}},
      {"emit_to",
       {{"target", "main"}, {"event", "sync"}, {"payload", payload}},
       {{1, ev(in_main)}, {4, ev(main_hears_any)}},
       {}},
      {"emit_to",
       {{"target", {{"kind", "label"}, {"label", "settings"}}}, {"event", "sync"}, {"payload", payload}},
       {{3, ev(main_hears_settings)}, {4, ev(main_hears_any)}},
       {{2, ev(in_settings)}}},
      {"emit_to",
       {{"target", {{"kind", "app"}}}, {"event", "sync"}, {"payload", payload}},
       {{4, ev(main_hears_any)}, {5, ev(main_hears_app)}},
       {}},
      {"emit_to",
       {{"target", {{"kind", "any"}}}, {"event", "sync"}, {"payload", payload}},
       {{1, ev(in_main)}, {3, ev(main_hears_settings)}, {4, ev(main_hears_any)}, {5, ev(main_hears_app)}},
       {{2, ev(in_settings)}}},
      {"emit_to", {{"target", "nobody"}, {"event", "sync"}, {"payload", payload}}, {{4, ev(main_hears_any)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Draining both windows and the native log first limits each case's expectations to its one
    // command.
    delivered();
    delivered("settings");
    native.clear();
    const auto answer = call_page("plugin:event|" + c.command, c.args);
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(delivered(), c.main);
    EXPECT_EQ(delivered("settings"), c.settings);
    // The program's own listeners hear every event, whatever its target.
    EXPECT_THAT(native, ElementsAre(payload.dump()));
  }
}

TEST_F(EventCommands, AListenerGoesWhenUnlistenedOrWhenItsWebViewGoes) {
  open_second_window();
  const auto in_main = listen("sync", 1);
  listen("sync", 2, "settings");
  const nlohmann::json emit{{"event", "sync"}};

  // Only the web view that holds a listener can remove it, and only under its event.
  EXPECT_FALSE(app.app().raw()->events.unlisten_page("settings", "sync", in_main));
  EXPECT_FALSE(call_page("plugin:event|unlisten", {{"event", "other"}, {"eventId", in_main}}).ok);
  EXPECT_TRUE(call_page("plugin:event|unlisten", {{"event", "sync"}, {"eventId", in_main}}).ok);
  const auto again = call_page("plugin:event|unlisten", {{"event", "sync"}, {"eventId", in_main}});
  // A listener already removed is refused on the second attempt.
  EXPECT_FALSE(again.ok);
  EXPECT_THAT(again.value.get<std::string>(), ::testing::HasSubstr("no listener"));

  delivered();
  delivered("settings");
  ASSERT_TRUE(call_page("plugin:event|emit", emit).ok);
  // With main's listener gone, only settings' listener 2 receives the emit.
  EXPECT_THAT(delivered(), IsEmpty());
  EXPECT_EQ(delivered("settings").size(), 1u);

  // Closing settings takes its listener with it. Main's was already unlistened, so none remain
  // under any target.
  app.ui([&] { app.desktop().window("settings")->request_close(); });
  EXPECT_THAT(app.app().raw()->events.page_listeners("sync", shell::EventTarget::any()), IsEmpty());
}

TEST_F(EventCommands, AReloadDropsTheEarlierDocumentsListenersAndResourceIds) {
  const auto before = listen("sync", 1);
  const auto image = call_page("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(image.ok) << image.value;
  // Reloading commits a new document in the same window, and listeners and resource ids belong to
  // the document that made them.
  app.ui([&] { app.main_window().reload(); });

  delivered();
  ASSERT_TRUE(call_page("plugin:event|emit", {{"event", "sync"}}).ok);
  EXPECT_THAT(delivered(), IsEmpty()) << "the new document cannot know handler 1 of the earlier one";
  // The earlier listener id cannot be removed either, since it no longer exists for this window.
  EXPECT_FALSE(call_page("plugin:event|unlisten", {{"event", "sync"}, {"eventId", before}}).ok);
  // The image made before the reload is refused by its id with this exact message.
  EXPECT_EQ(call_page("plugin:image|size", {{"rid", image.value}}).value,
            "plugin:image|size: resource id " + image.value.dump() + " is not one of this page's");

  // The new document may reuse handler number 1. It gets a fresh listener id, which the delivery
  // carries, and an emit without a payload delivers null.
  const auto after = listen("sync", 1);
  ASSERT_TRUE(call_page("plugin:event|emit", {{"event", "sync"}}).ok);
  EXPECT_THAT(delivered(), ElementsAre(Delivery{1, event("sync", after, nullptr)}));
}

TEST_F(EventCommands, AppListenersHearAppEventsAndAreRemovedById) {
  // App listeners are registered through the app plugin, which answers with the id later used to
  // remove them.
  const auto id = call_page("plugin:app|register_listener", {{"event", "back-button"}, {"handler", 9}});
  ASSERT_TRUE(id.ok) << id.value;
  delivered();
  // The program emits JSON text, and the page receives it parsed, as an object.
  app.app().emit("back-button", "{\"canGoBack\":false}");
  EXPECT_THAT(delivered(), ElementsAre(Delivery{9, event("back-button", id.value, {{"canGoBack", false}})}));
  EXPECT_TRUE(call_page("plugin:app|remove_listener", {{"event", "back-button"}, {"id", id.value}}).ok);
  app.app().emit("back-button", "{}");
  // After removal, the same event reaches no page handler.
  EXPECT_THAT(delivered(), IsEmpty());
}

TEST_F(EventCommands, TheAppAnswersItsOwnFacts) {
  const auto& package = app.app().package_info();
  const std::vector<std::pair<std::string, nlohmann::json>> cases = {
      {"version", package.version.to_string()}, {"name", package.name},   {"identifier", app.app().config().identifier},
      {"supports_multiple_windows", true},      {"bundle_type", nullptr},
  };
  for (const auto& [command, expected] : cases) {
    const auto answer = call_page("plugin:app|" + command, nlohmann::json::object());
    EXPECT_TRUE(answer.ok) << command;
    EXPECT_EQ(answer.value, expected) << command;
  }
  // The shell's own version is only checked to parse as a semantic version, not compared with a
  // fixed value.
  const auto shell_version = call_page("plugin:app|vandrelith_version", nlohmann::json::object());
  EXPECT_TRUE(shell_version.ok);
  EXPECT_TRUE(base::SemVer::parse(shell_version.value.get<std::string>()).ok());
}

TEST_F(EventCommands, ArgumentsOfTheWrongShapeAreRefused) {
  // Each case breaks one rule. There is a missing or string handler, an event name that is empty
  // or contains a space or quote, and emit without an event. There is also a target that is a
  // number or boolean, an unknown kind, a label kind without its label, emit_to without a target,
  // a fractional listener id, and remove_listener without its id.
  const std::vector<std::pair<std::string, nlohmann::json>> cases = {
      {"plugin:event|listen", {{"event", "sync"}}},
      {"plugin:event|listen", {{"event", "sync"}, {"handler", "1"}}},
      {"plugin:event|listen", {{"event", "has space"}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", ""}, {"handler", 1}}},
      {"plugin:event|listen", {{"event", "sync"}, {"handler", 1}, {"target", 5}}},
      {"plugin:event|listen", {{"event", "sync"}, {"handler", 1}, {"target", {{"kind", "window"}}}}},
      {"plugin:event|listen", {{"event", "sync"}, {"handler", 1}, {"target", {{"kind", "label"}}}}},
      {"plugin:event|emit", {{"payload", 1}}},
      {"plugin:event|emit", {{"event", "bad\"name"}}},
      {"plugin:event|emit_to", {{"event", "sync"}}},
      {"plugin:event|emit_to", {{"target", true}, {"event", "sync"}}},
      {"plugin:event|unlisten", {{"event", "sync"}, {"eventId", 1.5}}},
      {"plugin:app|register_listener", {{"event", "x y"}, {"handler", 1}}},
      {"plugin:app|remove_listener", {{"event", "x"}}},
  };
  for (const auto& [command, args] : cases) {
    const auto answer = call_page(command, args);
    EXPECT_FALSE(answer.ok) << command << " " << args;
    // Each refusal's message starts with "invalid args", which sets shape errors apart from errors
    // such as "no listener".
    EXPECT_THAT(answer.value.get<std::string>(), ::testing::StartsWith("invalid args")) << command << " " << args;
  }
}

TEST_F(EventCommands, LocalPagesUseTheSameCommands) {
  // Sent from the main window by default, so only the page's origin differs from the other tests.
  const auto answer = call(kLocalPage, "plugin:event|listen", {{"event", "sync"}, {"handler", 1}});
  EXPECT_TRUE(answer.ok) << answer.value;
}
