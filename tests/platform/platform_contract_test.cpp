// What the shell relies on from a desktop backend. The same test runs on every backend, each with its own driver
// (desktop_driver.h): on the simulated desktop under CTest, and on GTK under a virtual X display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop_driver.h"

using ::testing::AnyOf;
using ::testing::ElementsAre;
using namespace shell::backend;

namespace {

// Records what a window reports so tests can wait on it and check it; only the close, destroy,
// focus, load and menu callbacks keep anything, and the rest answer with fixed values.
class Recorder : public WindowEvents {
 public:
  // Returned from close_requested; tests set it to true to let the next close request go through.
  bool allow_close = false;
  int close_requests = 0;
  int destroyed_count = 0;
  // One entry per focus_changed call, in arrival order; tests read back() for the latest state.
  std::vector<bool> focus;
  std::vector<std::string> loads;  // "commit <url>" and "finish <url>", in order

  bool close_requested() override {
    ++close_requests;
    return allow_close;
  }
  void destroyed() override { ++destroyed_count; }
  void focus_changed(bool focused) override { focus.push_back(focused); }
  bool navigation_requested(std::string_view) override { return true; }
  DownloadDecision download_requested(std::string_view, std::string) override { return {false, {}}; }
  void download_finished(std::string_view, std::optional<std::string>, bool) override {}
  void page_message(std::string_view, std::string_view, PageReply reply) override { reply(false, "null"); }
  void document_committed(std::string_view url) override { loads.push_back("commit " + std::string(url)); }
  void page_load_finished(std::string_view url) override { loads.push_back("finish " + std::string(url)); }
  // Ids land in chosen in the order the menu callback fires; tests compare the whole sequence, so
  // a disabled item that reported would shift it.
  void menu_item_activated(std::string id) override { chosen.push_back(std::move(id)); }
  std::vector<std::string> chosen;
};

// Tray counterpart of Recorder: keeps only the ids of chosen tray menu items, in order.
class TrayRecorder : public TrayEvents {
 public:
  std::vector<std::string> chosen;
  void menu_item_activated(std::string id) override { chosen.push_back(std::move(id)); }
};

// Builds a plain menu item; kind, icon and sub-items keep their defaults, and callers change them
// afterwards for check, separator and submenu entries.
MenuItemSpec menu_item(std::string id, std::string label, bool enabled) {
  MenuItemSpec item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.enabled = enabled;
  return item;
}

// The baseline spec most tests start from: a 640x480 logical client area with a 320x240 minimum on
// about:blank, which the size, status and load tests then expect back.
WindowSpec window_spec(const std::string& title) {
  WindowSpec spec;
  spec.label = "contract";
  spec.url = "about:blank";
  spec.title = title;
  spec.inner_size = {640, 480};
  spec.min_inner_size = LogicalSize{320, 240};
  return spec;
}

// Fixture that gives each test a fresh driver and platform; SetUp stops the test if initialize
// fails, so every test body can assume an initialised platform.
class PlatformContract : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver comes first because it makes the platform, and the same driver is then used to
    // inspect what that platform put on the desktop.
    driver_ = test_support::make_desktop_driver();
    platform_ = driver_->make_platform();
    auto status = platform_->initialize();
    ASSERT_TRUE(status) << status.error().message;
  }

  // Runs body on the UI thread inside the event loop, then ends the loop.
  void on_ui(const std::function<void()>& body) {
    // An ASSERT failing inside body only returns from body, so quit(0) still runs and the loop
    // still ends; the loop's code is then expected to be the 0 passed here.
    const int code = platform_->run_event_loop([&] {
      body();
      platform_->quit(0);
    });
    EXPECT_EQ(code, 0);
  }

  // Returns nullptr after a non-fatal failure when creation fails, which is why each caller
  // follows with ASSERT_TRUE(window).
  std::unique_ptr<NativeWindow> make_window(const WindowSpec& spec, WindowEvents& events) {
    auto made = platform_->create_window(spec, events);
    if (!made) {
      ADD_FAILURE() << made.error().message;
      return nullptr;
    }
    // The window is passed to driver_->made while still held by the Result, before ownership moves
    // to the caller.
    driver_->made(**made);
    return std::move(*made);
  }

  std::unique_ptr<test_support::DesktopDriver> driver_;
  std::unique_ptr<Platform> platform_;
};

// Checks that the spec reaches the desktop: the window is shown at once, keeps its title, lands on
// about:blank and gets its inner and minimum sizes. URL and size go through settle, while title,
// visibility and minimum size are read straight away.
TEST_F(PlatformContract, AWindowHasItsTitleSizesAndFirstPage) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Contract window"), events);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->is_visible());
    EXPECT_EQ(driver_->title(*window), "Contract window");
    EXPECT_TRUE(driver_->settle([&] { return window->current_url() == "about:blank"; })) << window->current_url();
    EXPECT_TRUE(driver_->settle([&] {
      const LogicalSize size = driver_->inner_size(*window);
      return size.width == 640 && size.height == 480;
    })) << driver_->inner_size(*window).width
        << "x" << driver_->inner_size(*window).height;
    const auto min = driver_->min_inner_size(*window);
    ASSERT_TRUE(min);
    EXPECT_EQ(min->width, 320);
    EXPECT_EQ(min->height, 240);
  });
}

TEST_F(PlatformContract, AWindowReportsItsStateAsTheDesktopShowsIt) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Status window"), events);
    ASSERT_TRUE(window);
    // status reports physical pixels, so the logical 640x480 is scaled and rounded; at a scale of
    // 1.5 the condition asks for 960x720. Focus is part of the condition so the focused flag
    // checked later is settled too.
    const auto sized = [&] {
      auto status = window->status();
      return status && status->inner.width == std::lround(640 * status->scale_factor) &&
             status->inner.height == std::lround(480 * status->scale_factor) && status->focused;
    };
    ASSERT_TRUE(driver_->settle(sized));
    auto status = window->status();
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->title, driver_->title(*window));
    EXPECT_GE(status->scale_factor, 1.0);
    // The state alone says the same of everything but the geometry.
    auto state = window->state();
    ASSERT_TRUE(state) << state.error().message;
    // Compares every field that is not geometry in one expectation, so state and status must agree
    // on all ten at once.
    EXPECT_EQ(std::tie(state->title, state->scale_factor, state->visible, state->focused, state->minimized,
                       state->maximized, state->decorated, state->resizable, state->closable, state->enabled),
              std::tie(status->title, status->scale_factor, status->visible, status->focused, status->minimized,
                       status->maximized, status->decorated, status->resizable, status->closable, status->enabled));
    // The driver's logical inner size, scaled by the window's own factor, must give the same
    // physical size that status reports.
    const LogicalSize seen = driver_->inner_size(*window);
    EXPECT_EQ(status->inner.width, std::lround(seen.width * status->scale_factor));
    EXPECT_EQ(status->inner.height, std::lround(seen.height * status->scale_factor));
    // The frame lies around the client area, and the web view fills the client area.
    EXPECT_LE(status->outer.x, status->inner.x);
    EXPECT_LE(status->outer.y, status->inner.y);
    EXPECT_GE(status->outer.x + status->outer.width, status->inner.x + status->inner.width);
    EXPECT_GE(status->outer.y + status->outer.height, status->inner.y + status->inner.height);
    EXPECT_EQ(status->webview.x, 0);
    EXPECT_EQ(status->webview.y, 0);
    EXPECT_EQ(status->webview.width, status->inner.width);
    EXPECT_EQ(status->webview.height, status->inner.height);
    EXPECT_TRUE(status->visible);
    EXPECT_TRUE(status->decorated);
    EXPECT_TRUE(status->resizable);
    EXPECT_TRUE(status->maximizable);
    EXPECT_TRUE(status->minimizable);
    EXPECT_TRUE(status->closable);
    EXPECT_TRUE(status->enabled);
    EXPECT_FALSE(status->minimized);
    EXPECT_FALSE(status->maximized);
    EXPECT_FALSE(status->fullscreen);
    EXPECT_FALSE(status->always_on_top);
    EXPECT_FALSE(status->devtools_open);

    // The minimize comes from the desktop side, not the window API, and status must notice it; the
    // hide that follows must show in status at once, with no settle.
    driver_->minimize(*window);
    EXPECT_TRUE(driver_->settle([&] { return window->status() && window->status()->minimized; }));
    EXPECT_TRUE(window->hide());
    ASSERT_TRUE(window->status());
    EXPECT_FALSE(window->status()->visible);
    EXPECT_TRUE(window->destroy());
    // After destroy, status returns an error rather than stale values.
    EXPECT_FALSE(window->status());
  });
}

TEST_F(PlatformContract, TheMaximizeToggleMaximizesAndRestores) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Maximize me"), events);
    ASSERT_TRUE(window);
    const auto inner_width = [&] { return window->status() ? window->status()->inner.width : 0; };
    const auto maximized = [&] { return window->status() && window->status()->maximized; };
    // restored is taken only after focus and a non-zero width, so it is the settled unmaximized
    // width that both later waits compare against.
    ASSERT_TRUE(driver_->settle([&] { return driver_->has_focus(*window) && inner_width() > 0; }));
    const int restored = inner_width();
    EXPECT_TRUE(window->toggle_maximize());
    // A maximized window must be wider than the restored one, and toggling again must restore
    // exactly that width.
    EXPECT_TRUE(driver_->settle([&] { return maximized() && inner_width() > restored; })) << inner_width();
    EXPECT_TRUE(window->toggle_maximize());
    EXPECT_TRUE(driver_->settle([&] { return !maximized() && inner_width() == restored; })) << inner_width();
  });
}

TEST_F(PlatformContract, TheDeveloperToolsToggle) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Developer tools"), events);
    ASSERT_TRUE(window);
    // Developer tools are toggled only once the page is ready; after each toggle, status must
    // agree with what the driver sees, read without waiting.
    ASSERT_TRUE(driver_->settle([&] { return driver_->page_ready(*window); }));
    EXPECT_TRUE(window->toggle_devtools());
    EXPECT_TRUE(driver_->settle([&] { return driver_->devtools_shown(*window); }));
    const auto open = [&] { return window->status() && window->status()->devtools_open; };
    EXPECT_TRUE(open());
    EXPECT_TRUE(window->toggle_devtools());
    EXPECT_TRUE(driver_->settle([&] { return !driver_->devtools_shown(*window); }));
    EXPECT_FALSE(open());
  });
}

TEST_F(PlatformContract, MonitorsThePointerAndTheTheme) {
  // Monitor and theme queries run before on_ui, outside the event loop; only the pointer move
  // needs the loop.
  const MonitorInfo primary = platform_->primary_monitor();
  const std::vector<MonitorInfo> all = platform_->monitors();
  ASSERT_FALSE(all.empty());
  // The primary monitor must be one of the listed monitors, matched by its full rectangle.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const MonitorInfo& m) {
    return m.monitor.x == primary.monitor.x && m.monitor.y == primary.monitor.y &&
           m.monitor.width == primary.monitor.width && m.monitor.height == primary.monitor.height;
  }));
  for (const MonitorInfo& monitor : all) {
    EXPECT_GT(monitor.monitor.width, 0);
    EXPECT_GE(monitor.scale_factor, 1.0);
    // A name may be absent, but when present it must not be empty.
    if (monitor.name) EXPECT_FALSE(monitor.name->empty());
  }
  EXPECT_TRUE(platform_->theme());
  on_ui([&] {
    // The target is offset from the primary monitor's origin so it lies on that monitor;
    // cursor_position must report exactly those coordinates.
    const Point to{primary.monitor.x + 120, primary.monitor.y + 64};
    driver_->move_pointer(to);
    EXPECT_TRUE(driver_->settle([&] {
      const auto at = platform_->cursor_position();
      return at && at->x == to.x && at->y == to.y;
    }));
  });
}

TEST_F(PlatformContract, SizesNoDesktopCanGiveAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each case breaks one rule: a non-positive or non-finite inner size, a negative minimum, or a
  // position that is not a number.
  struct Case {
    const char* what;
    LogicalSize inner;
    std::optional<LogicalSize> min;
    std::optional<LogicalPosition> position;
  };
  const Case cases[] = {
      {"zero width", {0, 480}, std::nullopt, std::nullopt},
      {"negative height", {640, -1}, std::nullopt, std::nullopt},
      {"not a number", {nan, 480}, std::nullopt, std::nullopt},
      {"infinite", {640, inf}, std::nullopt, std::nullopt},
      {"negative minimum", {640, 480}, LogicalSize{-1, 10}, std::nullopt},
      {"position not a number", {640, 480}, std::nullopt, LogicalPosition{nan, 0}},
  };
  on_ui([&] {
    for (const Case& c : cases) {
      Recorder events;
      WindowSpec spec = window_spec(c.what);
      spec.inner_size = c.inner;
      spec.min_inner_size = c.min;
      spec.position = c.position;
      // create_window is called directly rather than through make_window, since failure is the
      // expected result and make_window would record it as a test failure.
      EXPECT_FALSE(platform_->create_window(spec, events)) << c.what;
    }
  });
}

TEST_F(PlatformContract, FocusingNeedsAShownWindowAndNeverShowsOne) {
  on_ui([&] {
    Recorder events;
    WindowSpec spec = window_spec("Hidden at first");
    // Created hidden so the test can check that set_focus fails without making the window visible.
    spec.visible = false;
    auto window = make_window(spec, events);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->is_visible());
    EXPECT_FALSE(window->set_focus());
    EXPECT_FALSE(window->is_visible());

    EXPECT_TRUE(window->show());
    EXPECT_TRUE(window->is_visible());
    // unminimize comes before set_focus so focus is requested on a restored window.
    EXPECT_TRUE(window->unminimize());
    EXPECT_TRUE(window->set_focus());
    // Waits for both the desktop's focus and a focus_changed callback, then checks that the last
    // callback said focused.
    EXPECT_TRUE(driver_->settle([&] { return driver_->has_focus(*window) && !events.focus.empty(); }));
    ASSERT_FALSE(events.focus.empty());
    EXPECT_TRUE(events.focus.back());

    EXPECT_TRUE(window->hide());
    EXPECT_FALSE(window->is_visible());
    // Hiding must take focus away, and the recorder's latest focus entry must then be false.
    EXPECT_TRUE(driver_->settle([&] { return !driver_->has_focus(*window) && !events.focus.back(); }));
  });
}

TEST_F(PlatformContract, AMinimisedWindowComesBack) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Minimised"), events);
    ASSERT_TRUE(window);
    // Minimizes only after the window has focus; unminimize and set_focus must then bring back
    // both the restored state and focus.
    ASSERT_TRUE(driver_->settle([&] { return driver_->has_focus(*window); }));
    driver_->minimize(*window);
    EXPECT_TRUE(driver_->settle([&] { return driver_->is_minimized(*window); }));
    EXPECT_TRUE(window->unminimize());
    EXPECT_TRUE(window->set_focus());
    EXPECT_TRUE(driver_->settle([&] { return !driver_->is_minimized(*window) && driver_->has_focus(*window); }));
    EXPECT_TRUE(window->is_visible());
  });
}

TEST_F(PlatformContract, ACloseRequestCanBeRefusedAndOtherwiseDestroysTheWindow) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Close me"), events);
    ASSERT_TRUE(window);
    // With allow_close false the close is refused: the request is counted, but the window stays
    // visible and no destroyed event arrives.
    driver_->ask_to_close(*window);
    EXPECT_TRUE(driver_->settle([&] { return events.close_requests == 1; }));
    EXPECT_TRUE(window->is_visible());
    EXPECT_EQ(events.destroyed_count, 0);

    // Now close_requested returns true, so the second request destroys the window: close_requests
    // becomes 2, destroyed_count 1, and show and eval_script then fail.
    events.allow_close = true;
    driver_->ask_to_close(*window);
    EXPECT_TRUE(driver_->settle([&] { return events.destroyed_count == 1; }));
    EXPECT_EQ(events.close_requests, 2);
    EXPECT_FALSE(window->is_visible());
    EXPECT_FALSE(window->show());
    EXPECT_FALSE(window->eval_script("1"));
  });
}

TEST_F(PlatformContract, DestroyReportsTheEndOnceAndTheWindowIsUnusableAfter) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Destroy me"), events);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->destroy());
    // Reported before destroy() returns: the shell lets go of the window in that event.
    EXPECT_EQ(events.destroyed_count, 1);
    EXPECT_FALSE(window->is_visible());
    // A second destroy fails and does not report destroyed again; destroy never goes through
    // close_requested, so close_requests stays 0.
    EXPECT_FALSE(window->destroy());
    EXPECT_FALSE(window->set_focus());
    EXPECT_FALSE(window->load_url("about:blank"));
    EXPECT_EQ(events.destroyed_count, 1);
    EXPECT_EQ(events.close_requests, 0);
  });
}

TEST_F(PlatformContract, EveryLoadCommitsANewDocumentBeforeItFinishes) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Loads"), events);
    ASSERT_TRUE(window);
    // The initial about:blank must commit and finish before the second load, so the final list is
    // exactly four entries with each commit before its finish.
    ASSERT_TRUE(driver_->settle([&] { return events.loads.size() >= 2; }));
    EXPECT_THAT(events.loads, ElementsAre("commit about:blank", "finish about:blank"));
    // A data: URL with a title gives a second, distinct document without any network access.
    const std::string second = "data:text/html,<title>second</title>";
    ASSERT_TRUE(window->load_url(second));
    ASSERT_TRUE(driver_->settle([&] { return events.loads.size() >= 4; })) << events.loads.size();
    EXPECT_THAT(events.loads,
                ElementsAre("commit about:blank", "finish about:blank", "commit " + second, "finish " + second));
  });
}

TEST_F(PlatformContract, ScriptsRunInThePageAndBadgesAreTaken) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Scripts"), events);
    ASSERT_TRUE(window);
    // The script runs only after the page is ready; the driver then confirms that the new title
    // came from it.
    ASSERT_TRUE(driver_->settle([&] { return driver_->page_ready(*window); }));
    EXPECT_TRUE(window->eval_script(R"(document.title = "evaluated 1")"));
    EXPECT_TRUE(driver_->settle([&] { return driver_->script_set_title(*window, "evaluated 1"); }));
    // A count sets the badge and nullopt clears it; both must succeed.
    EXPECT_TRUE(window->set_badge_count(3));
    EXPECT_TRUE(window->set_badge_count(std::nullopt));
  });
}

TEST_F(PlatformContract, WindowsAreUsedFromTheUiThreadOnly) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Other thread"), events);
    ASSERT_TRUE(window);
    bool ui = true;
    bool shown = true;
    // The thread is joined inside the UI callback, so its results are read after it ends; from
    // that thread is_ui_thread must be false and show must fail.
    std::thread([&] {
      ui = platform_->is_ui_thread();
      shown = window->show().ok();
    }).join();
    EXPECT_TRUE(platform_->is_ui_thread());
    EXPECT_FALSE(ui);
    EXPECT_FALSE(shown);
  });
}

TEST_F(PlatformContract, TasksPostedFromAnotherThreadRunOnTheUiThreadInOrderUntilQuit) {
  // order is written only by tasks on the UI thread and read after run_event_loop returns and
  // poster is joined; all_on_ui is atomic because it is written inside the tasks.
  std::vector<int> order;
  std::atomic<bool> all_on_ui{true};
  std::thread poster;
  const int code = platform_->run_event_loop([&] {
    poster = std::thread([&] {
      for (int i = 0; i < 200; ++i) {
        // Each task captures its own i, so order records the sequence in which the UI thread ran
        // them.
        EXPECT_TRUE(platform_->post([&, i] {
          if (!platform_->is_ui_thread()) all_on_ui = false;
          order.push_back(i);
        }));
      }
      // The first exit code asked for is the loop's.
      platform_->quit(7);
      platform_->quit(9);
    });
  });
  // poster is joined only after the loop returns, since the loop may end while it is still calling
  // quit(9).
  poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(all_on_ui);
  // Tasks after quit may be dropped, never reordered.
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i));
  // Once the loop has ended, post must refuse new tasks.
  EXPECT_FALSE(platform_->post([] {}));
}

TEST_F(PlatformContract, QuitFromATaskEndsTheLoopWithItsCode) {
  bool later_ran = false;
  const int code = platform_->run_event_loop([&] {
    // Both tasks are queued before either runs; the first ends the loop with 3, and the second
    // must then not run.
    EXPECT_TRUE(platform_->post([&] { platform_->quit(3); }));
    EXPECT_TRUE(platform_->post([&] { later_ran = true; }));
  });
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(later_ran);
}

TEST_F(PlatformContract, ATrayIconHasItsMenuAndOnlyEnabledItemsCanBeChosen) {
  on_ui([&] {
    TrayRecorder events;
    TraySpec spec;
    spec.id = "contract-tray";
    spec.tooltip = "Contract";
    // A 2x2 icon with four bytes per pixel, so 2*2*4 = 16 bytes.
    spec.icon = shell::RgbaImage::owned(std::vector<std::uint8_t>(2 * 2 * 4, 0x80), 2, 2);
    spec.menu = {menu_item("show", "Show", true), menu_item("off", "Not now", false),
                 menu_item("quit", "Quit_All", true)};
    auto tray = platform_->create_tray(spec, events);
    ASSERT_TRUE(tray) << tray.error().message;
    driver_->made(**tray);
    EXPECT_THAT(driver_->menu_labels(**tray), ElementsAre("Show", "Not now", "Quit_All"));
    // Items are chosen by label; the disabled "Not now" reports nothing, so only quit and show
    // arrive, in the order chosen. The label with an underscore must also come back from
    // menu_labels exactly as written.
    driver_->choose(**tray, "Quit_All");
    driver_->choose(**tray, "Not now");
    driver_->choose(**tray, "Show");
    EXPECT_THAT(events.chosen, ElementsAre("quit", "show"));

    // A copy of the working spec with only the id cleared, so the refusal comes from the empty id
    // alone.
    TraySpec nameless = spec;
    nameless.id.clear();
    EXPECT_FALSE(platform_->create_tray(nameless, events));
  });
}

TEST_F(PlatformContract, ATrayIconChangesWhatItShowsAndRefusesWhatItCannotShow) {
  on_ui([&] {
    TrayRecorder events;
    TraySpec spec;
    spec.id = "contract-tray-changes";
    spec.tooltip = "Before";
    spec.menu = {menu_item("old", "Old", true)};
    auto made = platform_->create_tray(spec, events);
    ASSERT_TRUE(made) << made.error().message;
    NativeTray& tray = **made;
    driver_->made(tray);

    MenuItemSpec mute = menu_item("mute", "Mute", true);
    mute.kind = MenuItemSpec::Kind::kCheck;
    MenuItemSpec line;
    line.kind = MenuItemSpec::Kind::kSeparator;
    MenuItemSpec more = menu_item("more", "More", true);
    more.kind = MenuItemSpec::Kind::kSubmenu;
    more.items = {menu_item("deep", "Deep", true)};
    MenuItemSpec pictured = menu_item("pictured", "Pictured", true);
    pictured.icon = shell::RgbaImage::owned(std::vector<std::uint8_t>(4 * 4 * 4, 0xff), 4, 4);
    EXPECT_TRUE(tray.set_menu({mute, line, more, pictured}));
    // The separator has no label and appears as an empty string, in its place among the other
    // items.
    EXPECT_THAT(driver_->menu_labels(tray), ElementsAre("Mute", "", "More", "Pictured"));
    driver_->choose(tray, "Mute");
    driver_->choose(tray, "Pictured");
    // "Old" belongs to the replaced menu, so choosing it reports nothing.
    driver_->choose(tray, "Old");
    EXPECT_THAT(events.chosen, ElementsAre("mute", "pictured"));

    // Tooltip, title and icon each accept a value and then nullopt.
    EXPECT_TRUE(tray.set_tooltip(std::string("After")));
    EXPECT_TRUE(tray.set_tooltip(std::nullopt));
    EXPECT_TRUE(tray.set_title(std::string("3")));
    EXPECT_TRUE(tray.set_title(std::nullopt));
    EXPECT_TRUE(tray.set_icon(shell::RgbaImage::owned(std::vector<std::uint8_t>(2 * 2 * 4, 0x40), 2, 2)));
    EXPECT_TRUE(tray.set_icon(std::nullopt));
    // 7 bytes cannot hold a 2x2 image, which needs 2*2*4 = 16, so set_icon must refuse it.
    EXPECT_FALSE(tray.set_icon(shell::RgbaImage::owned(std::vector<std::uint8_t>(7, 0x40), 2, 2)));
    EXPECT_TRUE(tray.set_visible(false));
    EXPECT_TRUE(tray.set_visible(true));
    EXPECT_TRUE(tray.set_menu_on_left_click(true));
    // The contract expects true to be taken for the menu on left click and false to be refused.
    EXPECT_FALSE(tray.set_menu_on_left_click(false));
    // An empty list removes every item rather than being refused.
    EXPECT_TRUE(tray.set_menu({}));
    EXPECT_TRUE(driver_->menu_labels(tray).empty());

    TraySpec bad_icon = spec;
    bad_icon.id = "contract-tray-bad-icon";
    // 3 bytes for a 1x1 image that needs 4, so creating a tray with this icon must fail.
    bad_icon.icon = shell::RgbaImage::owned(std::vector<std::uint8_t>(3, 0), 1, 1);
    EXPECT_FALSE(platform_->create_tray(bad_icon, events));
  });
}

TEST_F(PlatformContract, AMenuBarSitsAboveTheWebViewAndReportsWhatIsChosen) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Menu bar"), events);
    ASSERT_TRUE(window);
    const auto webview = [&] { return window->status() ? window->status()->webview : Rect{}; };
    // Waits for a laid-out web view; without a menu bar it starts at the top of the client area.
    ASSERT_TRUE(driver_->settle([&] { return webview().height > 0; }));
    EXPECT_TRUE(driver_->menu_bar_labels(*window).empty());
    EXPECT_EQ(webview().y, 0);

    MenuItemSpec file = menu_item("file", "File", true);
    file.kind = MenuItemSpec::Kind::kSubmenu;
    file.items = {menu_item("open", "Open", true)};
    MenuItemSpec mute = menu_item("mute", "Mute", true);
    mute.kind = MenuItemSpec::Kind::kCheck;
    ASSERT_TRUE(window->set_menu_bar({file, mute, menu_item("off", "Off", false)}));
    EXPECT_THAT(driver_->menu_bar_labels(*window), ElementsAre("File", "Mute", "Off"));
    // The bar takes its height from the web view; the client area keeps its size.
    EXPECT_TRUE(driver_->settle([&] {
      auto status = window->status();
      // The web view must move down by the bar and end at the bottom of the client area, while the
      // client area stays at 480 logical pixels scaled, for example 480 at scale 1.
      return status && status->webview.y > 0 && status->webview.y + status->webview.height == status->inner.height &&
             status->inner.height == std::lround(480 * status->scale_factor);
    })) << webview().y
        << " " << webview().height;
    // Choosing the disabled "Off" reports nothing, while the check item "Mute" reports its id.
    driver_->choose_in_menu_bar(*window, "Off");
    driver_->choose_in_menu_bar(*window, "Mute");
    EXPECT_THAT(events.chosen, ElementsAre("mute"));

    ASSERT_TRUE(window->set_menu_bar({menu_item("help", "Help", true)}));
    EXPECT_THAT(driver_->menu_bar_labels(*window), ElementsAre("Help"));
    ASSERT_TRUE(window->set_menu_bar({}));
    EXPECT_TRUE(driver_->menu_bar_labels(*window).empty());
    // Removing the bar must give the top of the client area back to the web view.
    EXPECT_TRUE(driver_->settle([&] { return webview().y == 0; })) << webview().y;
    EXPECT_TRUE(window->destroy());
    // After destroy the window refuses a new menu bar.
    EXPECT_FALSE(window->set_menu_bar({file}));
  });
}

TEST_F(PlatformContract, AContextMenuOpensOverAShownWindowUntilAnItemIsChosen) {
  on_ui([&] {
    Recorder events;
    auto window = make_window(window_spec("Context menu"), events);
    ASSERT_TRUE(window);
    ASSERT_TRUE(driver_->settle([&] { return driver_->has_focus(*window) && driver_->page_ready(*window); }));
    const std::vector<MenuItemSpec> items{menu_item("copy", "Copy", true), menu_item("paste", "Paste", false)};
    // An empty item list and a position that is not a number are both refused.
    EXPECT_FALSE(window->popup_menu({}, LogicalPosition{10, 10}));
    EXPECT_FALSE(window->popup_menu(items, LogicalPosition{std::nan(""), 10}));

    // Placed from the web view's corner, below a menu bar.
    ASSERT_TRUE(window->set_menu_bar({menu_item("file", "File", true)}));
    ASSERT_TRUE(driver_->settle([&] { return window->status() && window->status()->webview.y > 0; }));
    auto opened = window->popup_menu(items, LogicalPosition{10, 20});
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_TRUE(driver_->settle([&] { return !driver_->popup_labels(*window).empty(); }));
    EXPECT_THAT(driver_->popup_labels(*window), ElementsAre("Copy", "Paste"));
    // The corner is reported relative to the web view, so it stays 10,20 even though the menu bar
    // moved the web view down.
    const auto corner = driver_->popup_corner(*window);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->x, 10);
    EXPECT_EQ(corner->y, 20);
    // The disabled "Paste" reports nothing; choosing "Copy" reports it and closes the popup.
    driver_->choose_in_popup(*window, "Paste");
    driver_->choose_in_popup(*window, "Copy");
    EXPECT_THAT(events.chosen, ElementsAre("copy"));
    EXPECT_TRUE(driver_->settle([&] { return driver_->popup_labels(*window).empty(); }));

    // At the pointer; a later menu takes the place of an open one.
    ASSERT_TRUE(window->popup_menu({menu_item("first", "First", true)}, std::nullopt));
    ASSERT_TRUE(window->popup_menu({menu_item("second", "Second", true)}, std::nullopt));
    // Only the second popup's labels remain once it has replaced the first.
    EXPECT_TRUE(driver_->settle([&] { return driver_->popup_labels(*window) == std::vector<std::string>{"Second"}; }))
        << driver_->popup_labels(*window).size();
    driver_->choose_in_popup(*window, "Second");
    EXPECT_THAT(events.chosen, ElementsAre("copy", "second"));

    EXPECT_TRUE(window->hide());
    // A hidden window refuses to open a context menu.
    EXPECT_FALSE(window->popup_menu(items, LogicalPosition{10, 20}));
  });
}

TEST_F(PlatformContract, ANotificationNeedsAnApplicationId) {
  on_ui([&] {
    // The check below compares against before rather than zero, so only the notification shown
    // here is counted.
    const std::size_t before = driver_->notifications_shown();
    std::atomic<bool> done{false};
    base::Result<std::optional<NotificationId>> shown = base::make_error("not run");
    base::Result<std::optional<NotificationId>> nameless = base::make_error("not run");
    // As the shell does: from a worker thread, which waits for the desktop's answer.
    std::thread worker([&] {
      // The first call gives an application id and must return an id other than 0; the second has
      // an empty one and must fail.
      shown = platform_->show_notification({"com.example.contract", "Contract", "from a worker", "", {}});
      nameless = platform_->show_notification({"", "Contract", "no application", "", {}});
      done = true;
    });
    // The UI thread waits through settle before joining, so it is not stuck in join while the
    // worker's calls are pending.
    EXPECT_TRUE(driver_->settle([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_TRUE(shown->has_value() && **shown != 0);
    EXPECT_FALSE(nameless);
    EXPECT_TRUE(driver_->settle([&] { return driver_->notifications_shown() == before + 1; }))
        << driver_->notifications_shown() << " after " << before;
    // The UI thread hands over and does not wait for the server's id.
    auto handed_over = platform_->show_notification({"com.example.contract", "Contract", "from the UI", "", {}});
    ASSERT_TRUE(handed_over) << handed_over.error().message;
    // From the UI thread the call succeeds without an id: the Result holds an empty optional.
    EXPECT_FALSE(handed_over->has_value());
  });
}

TEST_F(PlatformContract, AShownNotificationClosesByItsIdAndTheListenerHearsIt) {
  std::mutex mutex;
  std::vector<NotificationEvent> heard;
  // Set before the loop starts, so events for the notification shown inside it reach heard.
  platform_->set_notification_listener([&](const NotificationEvent& event) {
    // heard is also read under this mutex in the settle below, so every access goes through the
    // lock.
    std::lock_guard lock(mutex);
    heard.push_back(event);
  });
  on_ui([&] {
    std::atomic<bool> done{false};
    bool available = false;
    base::Result<std::optional<NotificationId>> shown = base::make_error("not run");
    base::Status closed;
    base::Status closed_again;
    std::thread worker([&] {
      available = platform_->notification_server_available();
      shown =
          platform_->show_notification({"com.example.contract", "Contract", "to be closed", "", {{"open", "Open"}}});
      // If no id came back, the ASSERT below stops the test before closed is checked.
      if (shown && shown->has_value()) closed = platform_->close_notification(**shown);
      done = true;
    });
    EXPECT_TRUE(driver_->settle([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(available);
    ASSERT_TRUE(shown && shown->has_value());
    EXPECT_TRUE(closed) << closed.error().message;
    EXPECT_TRUE(driver_->settle([&] {
      std::lock_guard lock(mutex);
      // Looks for a kClosed event carrying the id that was shown; any other events in heard are
      // ignored.
      return std::any_of(heard.begin(), heard.end(), [&](const NotificationEvent& event) {
        return event.kind == NotificationEvent::Kind::kClosed && event.id == **shown;
      });
    }));
  });
  // Cleared after the loop, since the listener refers to mutex and heard, which end with this
  // test.
  platform_->set_notification_listener({});
}

TEST_F(PlatformContract, RevealingAnItemOpensItsFolderWithoutAFileManager) {
  // A real file is made in a temporary folder because reveal_item must refuse paths that do not
  // exist, as the missing.txt check shows.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "contract-reveal";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "item.txt") << "x";
  on_ui([&] {
    const std::size_t before = driver_->opened().size();
    EXPECT_TRUE(platform_->reveal_item((folder / "item.txt").string()));
    EXPECT_TRUE(driver_->settle([&] { return driver_->opened().size() == before + 1; }));
    // The folder as one argument: its file: URL, or its path where the handler takes files by path.
    const auto opened = driver_->opened();
    ASSERT_EQ(opened.size(), before + 1);
    // The entry must hold exactly one argument: the folder either as a file: URL built from its
    // path or as the bare path.
    EXPECT_THAT(opened.back(), ElementsAre(AnyOf("file://" + folder.string(), folder.string())));
    EXPECT_FALSE(platform_->reveal_item((folder / "missing.txt").string()));
    // A relative path and an empty string are refused, as well as a missing file.
    EXPECT_FALSE(platform_->reveal_item("item.txt"));
    EXPECT_FALSE(platform_->reveal_item(""));
  });
  std::filesystem::remove_all(folder);
}

TEST_F(PlatformContract, TheOpenerGetsTheUrlAsOneArgument) {
  // The URL holds characters a shell treats specially ($( ), quotes, ;, |); the opener must
  // receive it unchanged as a single argument.
  const std::string url = "https://example.com/a?q=$(touch%20x)&b='c'%20\"d\";e|f";
  on_ui([&] {
    const std::size_t before = driver_->opened().size();
    EXPECT_TRUE(platform_->open_url(url));
    EXPECT_TRUE(driver_->settle([&] { return driver_->opened().size() == before + 1; }));
    const auto opened = driver_->opened();
    ASSERT_EQ(opened.size(), before + 1);
    EXPECT_THAT(opened.back(), ElementsAre(url));
    // The empty URL and one with an embedded NUL are refused; the view's length of 22 covers the
    // 20 characters of the address, the NUL and the final x.
    EXPECT_FALSE(platform_->open_url(""));
    EXPECT_FALSE(platform_->open_url(std::string_view("https://example.com/\0x", 22)));
  });
}

TEST_F(PlatformContract, ThePrimaryMonitorHasAnAreaAndAScale) {
  // Runs without an event loop; the primary monitor must have a positive area and a scale of at
  // least 1.
  const MonitorInfo monitor = platform_->primary_monitor();
  EXPECT_GT(monitor.monitor.width, 0);
  EXPECT_GT(monitor.monitor.height, 0);
  EXPECT_GE(monitor.scale_factor, 1.0);
  // The work area is optional; when given, its left edge and its right and bottom edges must lie
  // within the monitor.
  if (monitor.work_area) {
    EXPECT_GE(monitor.work_area->x, monitor.monitor.x);
    EXPECT_LE(monitor.work_area->x + monitor.work_area->width, monitor.monitor.x + monitor.monitor.width);
    EXPECT_LE(monitor.work_area->y + monitor.work_area->height, monitor.monitor.y + monitor.monitor.height);
  }
  // Each side of the decorated frame must be zero or more.
  const FrameExtents frame = platform_->decorated_frame_extents();
  EXPECT_GE(frame.left, 0);
  EXPECT_GE(frame.top, 0);
  EXPECT_GE(frame.right, 0);
  EXPECT_GE(frame.bottom, 0);
}

}  // namespace
