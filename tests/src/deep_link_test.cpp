// A second launch's arguments, the deep-link event, and the routes into the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/plugins/deep_link/deep_link_plugin.h"
#include "src/app_hosts.h"
#include "src/deep_links.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds the navigation script a routed conversation link should produce. The id is spliced in
// unescaped after the application base URL, so "abc-123" gives a script that sets
// window.location.href to the base plus "/inbox?conversation=abc-123".
std::string conversation_script(const std::string& id) {
  return "window.location.href = '" + std::string(vandrelith::APP_BASE_URL) + "/inbox?conversation=" + id + "';";
}

// The exact script an oauth-complete link should make the page evaluate.
const char* const kReload = "window.location.reload();";

// What a second launch with these arguments (after the program path) makes the page evaluate.
std::vector<std::string> scripts_after_second_launch(AppUnderTest& app, std::vector<std::string> args) {
  // Runs on the UI thread, so the window's recorded scripts are read and cleared without racing
  // the event loop. Clearing first leaves only what this one launch evaluated, which lets one app
  // be reused across many cases.
  return app.ui([&] {
    auto& window = app.main_window();
    window.evaluated_scripts.clear();
    // Callers pass only the arguments after the program path, so the path is put back in front to
    // give the full argument list a real second launch delivers, along with its working directory.
    args.insert(args.begin(), "/usr/bin/vandrelith-cloud");
    vandrelith::on_second_instance(app.app(), args, "/home/user");
    return window.evaluated_scripts;
  });
}

}  // namespace

// Closing only hides the main window, and minimizing it as well means the launch has to undo both
// states. Clearing the operations log leaves only what the launch itself did.
TEST(SecondLaunch, RoutesAConversationLinkAndBringsTheWindowForward) {
  PrivateEnvironment env;
  AppUnderTest app;
  app.ui([&] {
    app.main_window().request_close();
    app.main_window().minimize();
    app.main_window().operations.clear();
  });
  EXPECT_THAT(scripts_after_second_launch(app, {"vandrelithcloud://conversation/abc-123"}),
              ElementsAre(conversation_script("abc-123")));
  app.ui([&] {
    auto& window = app.main_window();
    // Once by the deep-link handler, once more by the second-launch handler.
    EXPECT_THAT(window.operations, ElementsAre("show", "unminimize", "set_focus", "show", "unminimize", "set_focus"));
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.minimized);
    EXPECT_TRUE(window.focused);
    // The routed link is also kept as the current deep link: one entry for one launch.
    ASSERT_EQ(app.app().state<shell::DeepLinkState>().current().size(), 1u);
  });
}

TEST(SecondLaunch, LinksAndArgumentListsThatRouteOrNot) {
  PrivateEnvironment env;
  AppUnderTest app;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> scripts;
  };
  // The cases show the routing rules. The scheme matches in any letter case, but the host does
  // not. Only the first non-empty path segment is the id, and later segments or a query are
  // ignored. An id with a percent escape, an underscore, a dot or non-ASCII bytes is refused.
  // oauth-complete reloads whatever its path. A form without "//", an unknown host, another
  // scheme, no argument or more than one argument evaluates nothing.
  const std::vector<Case> cases = {
      {{"vandrelithcloud://conversation/abc-123/details?x=1"}, {conversation_script("abc-123")}},
      {{"vandrelithcloud://conversation//abc-123"}, {conversation_script("abc-123")}},
      {{"VANDRELITHCLOUD://conversation/Zz-9"}, {conversation_script("Zz-9")}},
      {{"vandrelithcloud://conversation/"}, {}},
      {{"vandrelithcloud://conversation"}, {}},
      {{"vandrelithcloud://conversation/a%20b"}, {}},
      {{"vandrelithcloud://conversation/a_b"}, {}},
      {{"vandrelithcloud://conversation/a.b"}, {}},
      {{"vandrelithcloud://conversation/\xC3\xA9t\xC3\xA9"}, {}},
      {{"vandrelithcloud://Conversation/abc"}, {}},
      {{"vandrelithcloud:conversation/abc"}, {}},
      {{"vandrelithcloud://oauth-complete"}, {kReload}},
      {{"vandrelithcloud://oauth-complete/any/path?x"}, {kReload}},
      {{"vandrelithcloud://elsewhere/abc"}, {}},
      {{}, {}},
      {{"vandrelithcloud://conversation/abc", "second"}, {}},
      {{"https://conversation/abc"}, {}},
      {{"not a url"}, {}},
  };
  for (const Case& c : cases) {
    // The first argument labels a failing case, with "(none)" for the empty list so it is never
    // indexed.
    EXPECT_EQ(scripts_after_second_launch(app, c.args), c.scripts) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(SecondLaunch, ALinkWithABarArrivesAsTwoArgumentsAndIsNotHandled) {
  PrivateEnvironment env;
  AppUnderTest app;
  // The launch message splits the text at every "|", so the running instance sees two arguments.
  EXPECT_THAT(scripts_after_second_launch(app, {"vandrelithcloud://conversation/abc", "def"}), IsEmpty());
}

TEST(DeepLinkEvent, PayloadsFromAnyoneAreDecodedOrDropped) {
  PrivateEnvironment env;
  AppUnderTest app;
  struct Case {
    std::string payload;
    bool touches_window;
    std::vector<std::string> scripts;
  };
  // A payload is accepted only as a whole JSON array of strings that parse as URLs, with
  // surrounding whitespace allowed. Trailing text, a bare string, a number element, a truncated
  // array or 200 levels of nesting are dropped before the window is touched. An empty array still
  // brings the window forward, and unlike a second launch the event routes any scheme whose host
  // is conversation.
  const std::vector<Case> cases = {
      {"[]", true, {}},
      {"[\"https://conversation/xyz\"]", true, {conversation_script("xyz")}},  // any scheme with that host
      {"[\"vandrelithcloud://conversation/a\", \"vandrelithcloud://conversation/b\"]",
       true,
       {conversation_script("a"), conversation_script("b")}},
      {" [\"vandrelithcloud://oauth-complete\"] \r\n\t", true, {kReload}},
      {"{}", false, {}},
      {"\"vandrelithcloud://conversation/a\"", false, {}},
      {"[1]", false, {}},
      {"[\"not a url\"]", false, {}},
      {"[\"vandrelithcloud://conversation/a\"] x", false, {}},
      {"[", false, {}},
      {std::string(200, '[') + std::string(200, ']'), false, {}},
  };
  for (const Case& c : cases) {
    // Scripts and operations are cleared per case, so each payload is judged only on its own
    // effects.
    app.ui([&] {
      auto& window = app.main_window();
      window.evaluated_scripts.clear();
      window.operations.clear();
      app.app().emit("deep-link://new-url", c.payload);
      EXPECT_EQ(window.evaluated_scripts, c.scripts) << c.payload;
      EXPECT_EQ(!window.operations.empty(), c.touches_window) << c.payload;
    });
  }
}

TEST(DeepLinkEvent, AFirstLaunchWithALinkRoutesNothing) {
  PrivateEnvironment env;
  // A link on the first launch's command line is recorded as the current deep link, yet the page
  // still opens on the base URL root and no routing script runs.
  AppUnderTest app({"/usr/bin/vandrelith-cloud", "vandrelithcloud://conversation/abc-123"});
  app.ui([&] {
    EXPECT_THAT(app.main_window().evaluated_scripts, IsEmpty());
    EXPECT_EQ(app.main_window().current, std::string(vandrelith::APP_BASE_URL) + "/");
    const auto current = app.app().state<shell::DeepLinkState>().current();
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].href(), "vandrelithcloud://conversation/abc-123");
  });
}

TEST(DeepLinkEvent, WithoutAMainWindowNothingHappens) {
  PrivateEnvironment env;
  AppUnderTest app;
  app.ui([&] {
    auto* window = app.desktop().window("main");
    window->evaluated_scripts.clear();
    // A window that really closes: the program vetoes every close, so destroy it the way the platform would.
    (void)window->destroy();
  });
  app.ui([&] {
    // With the main window destroyed, a second launch does not build a new one, and an empty
    // working directory is accepted.
    vandrelith::on_second_instance(app.app(), {"/usr/bin/vandrelith-cloud", "vandrelithcloud://conversation/a"}, "");
    EXPECT_FALSE(app.app().get_window("main"));
  });
}
