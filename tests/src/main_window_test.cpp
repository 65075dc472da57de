// The main window as setup builds it, closing to the tray, and the tray menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/windows/window_geometry.h"
#include "src/app_hosts.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;
using ::testing::ElementsAre;

namespace {

// The expected user agent, checked exactly and by its length below.
constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36 Edg/120.0.0.0 VandrelithCloudDesktop/0.1.0";

}  // namespace

TEST(MainWindow, OpensOnTheProductionOriginWithItsSettings) {
  PrivateEnvironment env;
  shell::sim::SimulatedSetup desktop;
  // One 1920 by 1080 monitor whose work area stops at 1040, with frame extents, so the computed
  // position can be checked.
  desktop.monitor = {{0, 0, 1920, 1080}, shell::backend::Rect{0, 0, 1920, 1040}, 1.0};
  desktop.frame = {8, 8, 31, 8};
  AppUnderTest app({"/usr/bin/vandrelith-cloud"}, desktop);
  const auto spec = app.ui([&] { return app.main_window().spec; });
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.url, std::string(vandrelith::APP_BASE_URL) + "/");
  EXPECT_EQ(spec.title, "Vandrelith Cloud");
  EXPECT_EQ(spec.inner_size.width, 1440);
  EXPECT_EQ(spec.inner_size.height, 900);
  ASSERT_TRUE(spec.min_inner_size);
  EXPECT_EQ(spec.min_inner_size->width, 1024);
  EXPECT_EQ(spec.min_inner_size->height, 700);
  ASSERT_TRUE(spec.position);
  // The same corner as the first centring case below, which uses this monitor and frame.
  EXPECT_EQ(spec.position->x, 232);
  EXPECT_EQ(spec.position->y, 54);
  EXPECT_EQ(spec.user_agent, kUserAgent);
  EXPECT_EQ(spec.user_agent.size(), 154u);
  EXPECT_TRUE(spec.visible);
  ASSERT_TRUE(spec.data_directory);
  // With the environment's variables in place, the data directory is the identifier's folder under
  // the private root.
  EXPECT_EQ(*spec.data_directory, env.root() + "/data/com.vandrelithcloud.desktop");
}

TEST(MainWindow, DataDirectoryFallsBackToTheTemporaryDirectoryItself) {
  PrivateEnvironment env;
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  AppUnderTest app;
  const auto spec = app.ui([&] { return app.main_window().spec; });
  // The fallback is the temporary directory with no identifier folder appended, unlike the usual
  // data path.
  EXPECT_EQ(spec.data_directory, env.root() + "/tmp");
}

TEST(MainWindow, CloseHidesAndTrayShowBringsTheSameWindowBackRestoredAndFocused) {
  PrivateEnvironment env;
  AppUnderTest app;
  app.ui([&] {
    auto& window = app.main_window();
    window.minimize();
    // Closing a minimized window only hides it, and the window object survives, so the tray can
    // restore it.
    window.request_close();
    EXPECT_FALSE(window.destroyed);
    EXPECT_FALSE(window.visible);
    window.operations.clear();
    app.desktop().tray("main-tray")->choose("show");
    // Show restores in a fixed order: make visible, unminimize, then focus.
    EXPECT_THAT(window.operations, ElementsAre("show", "unminimize", "set_focus"));
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.minimized);
    EXPECT_TRUE(window.focused);
    // The same window object comes back, not a rebuilt one.
    EXPECT_EQ(&window, app.desktop().window("main"));
  });
}

TEST(MainWindow, TrayMenuAndIcon) {
  PrivateEnvironment env;
  AppUnderTest app;
  const auto spec = app.ui([&] { return app.desktop().tray("main-tray")->spec; });
  EXPECT_EQ(spec.id, "main-tray");
  EXPECT_EQ(spec.tooltip, "Vandrelith Cloud");
  EXPECT_TRUE(spec.menu_on_left_click);
  ASSERT_EQ(spec.menu.size(), 2u);
  EXPECT_EQ(spec.menu[0].id, "show");
  EXPECT_EQ(spec.menu[0].label, "Show Vandrelith Cloud");
  EXPECT_EQ(spec.menu[1].id, "quit");
  EXPECT_EQ(spec.menu[1].label, "Quit");
  for (const auto& item : spec.menu) {
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator);
  }
  ASSERT_TRUE(spec.icon);
  EXPECT_EQ(spec.icon->width(), 16u);
  // An icon 16 pixels wide with four bytes per pixel in 1024 bytes is 16 rows high.
  EXPECT_EQ(spec.icon->rgba().size(), 1024u);
}

TEST(MainWindow, QuitEndsWithCodeZeroWhileTheWindowIsHidden) {
  PrivateEnvironment env;
  AppUnderTest app;
  app.ui([&] {
    // Quitting has to work even when the only window is hidden.
    app.main_window().request_close();
    app.desktop().tray("main-tray")->choose("quit");
  });
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_FALSE(app.fatal());
}

TEST(MainWindow, MenuIdsAreComparedExactly) {
  PrivateEnvironment env;
  AppUnderTest app;
  app.ui([&] {
    auto& window = app.main_window();
    window.request_close();
    window.operations.clear();
    // Ids that differ only in case, have a trailing space or are empty are ignored rather than
    // matched loosely.
    for (const char* id : {"Quit", "SHOW", "show ", "quit ", ""}) app.desktop().tray("main-tray")->choose(id);
    EXPECT_TRUE(window.operations.empty());
    EXPECT_FALSE(window.visible);
  });
  // None of them quit, so the event loop is still running.
  EXPECT_TRUE(app.desktop().loop_running());
}

TEST(Centring, FollowsTheWorkAreaScaleAndFrame) {
  using shell::backend::FrameExtents;
  using shell::backend::MonitorInfo;
  using shell::backend::Rect;
  struct Case {
    MonitorInfo monitor;
    FrameExtents frame;
    shell::backend::LogicalSize inner;
    int x, y;
  };
  // Each expected corner is the work area's origin plus half the room left around the outer
  // window, truncated toward zero.
  const Case cases[] = {
      // The half pixel is dropped.
      {{{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0}, {8, 8, 31, 8}, {1440, 900}, 232, 54},
      // An outer width 177 pixels wider than the work area: 88 pixels left of it, truncated toward zero.
      {{{0, 0, 1279, 1080}, Rect{0, 0, 1279, 1040}, 1.0}, {8, 8, 31, 8}, {1440, 900}, -88, 54},
      // 2160 x 1350 physical pixels at a scale of 1.5, work area offset by a taskbar on the left.
      {{{0, 0, 3840, 2160}, Rect{100, 0, 3740, 2100}, 1.5}, {0, 0, 0, 0}, {1440, 900}, 100 + 790, 375},
      // Without a work area the whole monitor counts.
      {{{0, 0, 1920, 1080}, std::nullopt, 1.0}, {0, 0, 0, 0}, {1440, 900}, 240, 90},
  };
  for (const Case& c : cases) {
    const auto corner = shell::centred_position(c.monitor, c.frame, c.inner);
    EXPECT_EQ(corner.x, c.x);
    EXPECT_EQ(corner.y, c.y);
  }
}
