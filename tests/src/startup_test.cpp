// Start-up: the plugins and their order, the page scripts, the context thread's failure and setup's failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "context/api_scripts.h"
#include "shell/plugins/core/window/drag_region_script.h"
#include "shell/plugins/notification/notification_plugin.h"
#include "shell/plugins/opener/opener_plugin.h"
#include "src/run.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The first nine names are the core plugins, followed by the six registered plugins. ElementsAre
// checks both the count (fifteen) and the exact order.
TEST(Startup, CorePluginsThenTheSixInRegistrationOrder) {
  PrivateEnvironment env;
  AppUnderTest app;
  EXPECT_THAT(app.app().initialized_plugins(),
              ElementsAre("path", "event", "window", "webview", "app", "resources", "image", "menu", "tray",
                          "single-instance", "updater", "process", "opener", "deep-link", "notification"));
}

TEST(Startup, PagesGetTheNotificationShimFilledInForThisPlatformAndTheOpenerScriptUnchanged) {
  PrivateEnvironment env;
  AppUnderTest app;
  const std::string stored = shell::kNotificationStartScript;
  ASSERT_THAT(stored, HasSubstr("__TEMPLATE_windows__"));

  const auto scripts = app.ui([&] { return app.main_window().spec.start_scripts; });
  std::string expected_shim = stored;
  expected_shim.replace(expected_shim.find("__TEMPLATE_windows__"), 20, "true");
  // The bridge's script first, then the window's drag region, the opener's and the notification plugin's, in
  // registration order, then the six page API scripts, then the one that gives the page its web view's label.
  const auto api_scripts = context::api_script_list();
  // Five scripts are fixed: the bridge, the drag region, the opener, the notification shim and the
  // web-view label. The page API scripts fill the rest, from index 4 on.
  ASSERT_EQ(scripts.size(), 5u + api_scripts.size());
  EXPECT_THAT(scripts[0], HasSubstr("__VANDRELITH_INTERNALS__"));
  EXPECT_EQ(scripts[1], shell::kDragRegionScript);
  EXPECT_EQ(scripts[2], shell::opener_start_script());
  EXPECT_EQ(scripts[3], expected_shim);
  EXPECT_EQ(scripts[3].find("__TEMPLATE_windows__"), std::string::npos);
  for (std::size_t i = 0; i < api_scripts.size(); ++i) EXPECT_EQ(scripts[4 + i], api_scripts[i]);
  EXPECT_THAT(scripts.back(), HasSubstr("__VANDRELITH_WEBVIEW_LABEL__\", {value: \"main\"}"));
}

// This binary's context fails while it is being built. The process ends with 101, and stderr names
// the panicking thread and ends with the failure line, all before any window event is printed.
TEST(Startup, ContextThatCannotBeBuiltEndsWith101BeforeAnyWindow) {
  PrivateEnvironment env;
  const auto result = test_support::run_process({test_support::binary_path("src/vandrelith-cloud-bad-version")},
                                                {"VANDRELITH_SIM_CONTROL=stdio"});
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_THAT(result.err, HasSubstr("thread 'task: creating generated context' panicked"));
  EXPECT_TRUE(result.err.ends_with("the generated context failed during its creation\n")) << result.err;
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("\"window\"")));
}

TEST(Startup, ContextThreadNameIs32Characters) { EXPECT_EQ(std::string(vandrelith::kContextThreadName).size(), 32u); }

// "threadsafe" runs the death test in a fresh copy of the test binary. fail_tray_creation makes
// setup fail after the window exists, and the process exits with 101 and prints the tray error.
TEST(StartupDeathTest, SetupThatFailsAfterTheWindowEndsWith101) {
  PrivateEnvironment env;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shell::sim::SimulatedSetup desktop;
        desktop.fail_tray_creation = true;
        vandrelith::program_entry(std::make_unique<shell::sim::SimulatedPlatform>(desktop));
      },
      ::testing::ExitedWithCode(101), "Failed to setup app: the simulated tray icon cannot be created");
}
