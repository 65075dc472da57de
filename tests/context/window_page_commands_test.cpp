// The window and web-view commands as pages call them through the command bridge, on a simulated desktop with two
// monitors (the primary at scale 2) and two windows: what each command answers, and its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/command_bridge.h"
#include "context/build_settings.h"
#include "context/generated_context_builder.h"
#include "shell/backend/simulated/simulated_platform.h"
#include "shell/app/builder.h"
#include "shell/detail/app_state.h"
#include "shell/windows/window.h"

namespace {

using nlohmann::json;

// The second page every table case is also called from; both pages are expected to get the same
// answers, so the main window grants the commands to this origin as well as to the production one.
constexpr const char* kLocalPage = "vandrelith-app://localhost/index.html";

// What the monitor commands answer for the monitor set up first in SetUp, all in physical pixels:
// the work area is the monitor less 60 rows at the bottom (2160 - 2100).
const json kPrimary = {
    {"name", "SIM-1"},
    {"position", {{"x", 0}, {"y", 0}}},
    {"size", {{"width", 3840}, {"height", 2160}}},
    {"workArea", {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 3840}, {"height", 2100}}}}},
    {"scaleFactor", 2.0}};
// Its work area is not known: the whole monitor stands for it.
const json kSecond = {
    {"name", nullptr},
    {"position", {{"x", 3840}, {"y", 0}}},
    {"size", {{"width", 1920}, {"height", 1080}}},
    {"workArea", {{"position", {{"x", 3840}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}}},
    {"scaleFactor", 1.0}};

// Each test gets a fresh application on a simulated desktop; SetUp must finish with both windows
// built, so a failed ASSERT in it ends the test before any command is called.
struct WindowCommands : ::testing::Test {
  void SetUp() override {
    // The context record is filled from the embedded assets and then moved into build(); it is
    // what the application is built from.
    context::EmbeddedAssetProvider provider;
    shell::GeneratedContext record;
    context::build_generated_context(record, provider);
    shell::sim::SimulatedSetup setup;
    // Monitor rectangle, work area, scale factor and name: the values kPrimary expects back, with
    // the scale of 2 doubling every logical size below.
    setup.monitor = {{0, 0, 3840, 2160}, shell::backend::Rect{0, 0, 3840, 2100}, 2.0, "SIM-1"};
    // A second monitor to the right, with neither work area nor name: the answers then carry a
    // null name and the whole monitor as the work area, as kSecond expects.
    setup.other_monitors = {{{3840, 0, 1920, 1080}, std::nullopt, 1.0, std::nullopt}};
    // Frame widths left, right, top, bottom: outer size is inner plus frame, 1600 + 2 + 2 = 1604
    // wide by 1200 + 20 + 2 = 1222 high.
    setup.frame = {2, 2, 20, 2};
    // The cursor starts on the second monitor, whose columns run from 3840 to 5759;
    // cursor_position answers it as is.
    setup.cursor = shell::backend::Point{4000, 10};
    auto platform = std::make_unique<shell::sim::SimulatedPlatform>(setup);
    // The raw pointer is taken before ownership moves into the builder, so the tests can drive the
    // simulated desktop afterwards.
    desktop = platform.get();
    auto builder = shell::Builder::default_builder();
    builder.platform(std::move(platform));
    auto app = builder.arguments({"prog"}).build(std::move(record));
    ASSERT_TRUE(app) << app.error().message;
    // The handle supplies the invoke key that every page message must carry.
    handle.emplace(app->handle());
    const auto production = *base::Url::parse(std::string(context::kProductionOrigin));
    // The main window, 800 x 600 logical, is centred in the work area; every call goes through
    // this window.
    ASSERT_TRUE(
        shell::WebviewWindowBuilder(*handle, "main", production).title("Main").inner_size(800, 600).center().build());
    // Built without centring, so its outer corner sits at the work area's corner (0, 0) and its
    // inner corner at the frame's offset (2, 20).
    ASSERT_TRUE(
        shell::WebviewWindowBuilder(*handle, "settings", production).title("Settings").inner_size(400, 300).build());
  }

  // A command's reply: ok tells success from error, and value holds either the result or the error
  // message as a JSON string.
  struct Answer {
    bool ok = false;
    json value;
  };
  // Sends one command from the given page of the main window, wrapped in a page message with the
  // application's invoke key; with no label in args the commands act on that calling window.
  Answer call(const std::string& command, json args = json::object(), const std::string& page = production_page()) {
    // A case's "{}" is null to the JSON library: the page sends an empty object.
    if (args.is_null()) args = json::object();
    const auto message = json{{"cmd", command}, {"args", std::move(args)}};
    auto reply =
        desktop->window("main")->page_call(page, shell::page_message(handle->raw()->invoke_key, message.dump()));
    // Every command, failing ones included, must be answered; an unanswered reply leaves value
    // null so that the comparison fails as well.
    EXPECT_TRUE(reply->answered) << command;
    return {reply->ok, reply->answered ? json::parse(reply->json) : json()};
  }
  // A page URL under the production origin, used whenever a test names no page.
  static std::string production_page() { return std::string(context::kProductionOrigin) + "/chat"; }

  shell::sim::SimulatedPlatform* desktop = nullptr;  // owned by the application
  std::optional<shell::AppHandle> handle;
};

json position(int x, int y) { return {{"x", x}, {"y", y}}; }
json size(int width, int height) { return {{"width", width}, {"height", height}}; }

// Runs the whole table from the production page and then from the local page, with the same
// expected answers for both.
TEST_F(WindowCommands, EachCommandAnswersFromTheDesktopForTheProductionPageAndTheLocalPage) {
  // "main": 800 x 600 logical is 1600 x 1200 physical, centred in the work area with its frame (left and right 2,
  // top 20): the outer corner at ((3840 - 1604) / 2, (2100 - 1220) / 2). "settings" sits at the work area's corner.
  struct Case {
    std::string command;
    json args;
    json expected;
  };
  // Sizes are physical, logical times 2: 800 x 600 gives 1600 x 1200 and 400 x 300 gives 800 x
  // 600. Inner positions are outer ones plus the left and top frame, (1118 + 2, 440 + 20) = (1120,
  // 460). monitor_from_point takes fractional points: x 3840 is the second monitor's first column,
  // 3839.9 still the primary's, and a point left of 0 or far beyond both monitors gets null. A
  // null label means the calling window.
  const std::vector<Case> cases = {
      {"plugin:window|title", {}, "Main"},
      {"plugin:window|title", {{"label", "settings"}}, "Settings"},
      {"plugin:window|title", {{"label", nullptr}}, "Main"},
      {"plugin:window|inner_size", {}, size(1600, 1200)},
      {"plugin:window|inner_size", {{"label", "settings"}}, size(800, 600)},
      {"plugin:window|outer_size", {}, size(1604, 1222)},
      {"plugin:window|inner_position", {}, position(1120, 460)},
      {"plugin:window|outer_position", {}, position(1118, 440)},
      {"plugin:window|inner_position", {{"label", "settings"}}, position(2, 20)},
      {"plugin:window|outer_position", {{"label", "settings"}}, position(0, 0)},
      {"plugin:window|scale_factor", {}, 2.0},
      {"plugin:window|is_fullscreen", {}, false},
      {"plugin:window|is_minimized", {}, false},
      {"plugin:window|is_maximized", {}, false},
      {"plugin:window|is_focused", {}, true},
      {"plugin:window|is_decorated", {}, true},
      {"plugin:window|is_resizable", {}, true},
      {"plugin:window|is_maximizable", {}, true},
      {"plugin:window|is_minimizable", {}, true},
      {"plugin:window|is_closable", {}, true},
      {"plugin:window|is_visible", {}, true},
      {"plugin:window|is_enabled", {}, true},
      {"plugin:window|is_always_on_top", {}, false},
      {"plugin:window|current_monitor", {}, kPrimary},
      {"plugin:window|primary_monitor", {}, kPrimary},
      {"plugin:window|available_monitors", {}, json::array({kPrimary, kSecond})},
      {"plugin:window|monitor_from_point", {{"x", 3840}, {"y", 1079.5}}, kSecond},
      {"plugin:window|monitor_from_point", {{"x", 3839.9}, {"y", 0}}, kPrimary},
      {"plugin:window|monitor_from_point", {{"x", -0.5}, {"y", 0}}, nullptr},
      {"plugin:window|monitor_from_point", {{"x", 1e300}, {"y", 0}}, nullptr},
      {"plugin:window|cursor_position", {}, position(4000, 10)},
      {"plugin:window|get_all_windows", {}, json::array({"main", "settings"})},
      {"plugin:window|theme", {}, "light"},
      {"plugin:webview|get_all_webviews", {}, json::array({"main", "settings"})},
      {"plugin:webview|webview_position", {}, position(0, 0)},
      {"plugin:webview|webview_size", {}, size(1600, 1200)},
      {"plugin:webview|webview_size", {{"label", "settings"}}, size(800, 600)},
  };
  for (const std::string& page : {production_page(), std::string(kLocalPage)}) {
    for (const Case& c : cases) {
      const Answer answer = call(c.command, c.args, page);
      // The value is printed so that a failing case shows the error message it got.
      EXPECT_TRUE(answer.ok) << c.command << " " << c.args << " from " << page << ": " << answer.value;
      EXPECT_EQ(answer.value, c.expected) << c.command << " " << c.args << " from " << page;
    }
  }
}

// Changes the simulated windows and cursor directly, then checks that each answer reflects the new
// state rather than the state at start.
TEST_F(WindowCommands, AnswersFollowTheWindowAsItChanges) {
  auto& settings = *desktop->window("settings");
  // x 3900 lies within the second monitor (3840 to 5759), so current_monitor moves to kSecond.
  settings.position = {3900, 100};
  // After minimising, settings reports itself minimised and without focus.
  settings.minimize();
  EXPECT_EQ(call("plugin:window|current_monitor", {{"label", "settings"}}).value, kSecond);
  EXPECT_EQ(call("plugin:window|is_minimized", {{"label", "settings"}}).value, true);
  EXPECT_EQ(call("plugin:window|is_focused", {{"label", "settings"}}).value, false);
  // Far outside both monitors, the window is on none and current_monitor answers null.
  settings.position = {-5000, -5000};
  EXPECT_EQ(call("plugin:window|current_monitor", {{"label", "settings"}}).value, nullptr);

  desktop->move_cursor({12, 34});
  EXPECT_EQ(call("plugin:window|cursor_position").value, position(12, 34));

  // Destroying a window removes it from both lists, windows and web views alike.
  EXPECT_TRUE(desktop->window("settings")->destroy());
  EXPECT_EQ(call("plugin:window|get_all_windows").value, json::array({"main"}));
  EXPECT_EQ(call("plugin:webview|get_all_webviews").value, json::array({"main"}));
}

// Each internal_toggle_maximize flips the named window's state and answers null; sizes and
// position follow, and the second toggle restores the centred size.
TEST_F(WindowCommands, TheMaximizeToggleTogglesAndTheSizesFollow) {
  const Answer first = call("plugin:window|internal_toggle_maximize");
  EXPECT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value, nullptr);
  EXPECT_EQ(call("plugin:window|is_maximized").value, true);
  // The work area less the frame.
  EXPECT_EQ(call("plugin:window|inner_size").value, size(3836, 2078));
  EXPECT_EQ(call("plugin:window|outer_position").value, position(0, 0));
  // The web view fills the client area, so its size matches inner_size: 3840 - 2 - 2 = 3836 wide
  // and 2100 - 20 - 2 = 2078 high.
  EXPECT_EQ(call("plugin:webview|webview_size").value, size(3836, 2078));

  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize").ok);
  EXPECT_EQ(call("plugin:window|is_maximized").value, false);
  EXPECT_EQ(call("plugin:window|inner_size").value, size(1600, 1200));

  // A label toggles that window only: main stays unmaximised, and settings records exactly one
  // maximize operation.
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize", {{"label", "settings"}}).ok);
  EXPECT_EQ(call("plugin:window|is_maximized", {{"label", "settings"}}).value, true);
  EXPECT_EQ(call("plugin:window|is_maximized").value, false);
  EXPECT_THAT(desktop->window("settings")->operations, ::testing::ElementsAre("maximize"));
}

// The first call opens the tools of the calling web view and the second closes them; the other
// window's tools never open.
TEST_F(WindowCommands, TheDeveloperToolsOfTheCallingWebViewToggle) {
  for (bool open : {true, false}) {
    const Answer answer = call("plugin:webview|internal_toggle_devtools");
    EXPECT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_EQ(desktop->window("main")->devtools_open, open);
    EXPECT_FALSE(desktop->window("settings")->devtools_open);
  }
}

// Each case must fail with the exact message as its value: unknown labels name the full command,
// while argument errors name the argument and the command without its plugin prefix.
TEST_F(WindowCommands, ErrorsNameTheCommandAndWhy) {
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const std::string label_error = "invalid type: expected a string, found the integer 5";
  // Labels are matched exactly, so "Main" finds no window although "main" exists.
  const std::vector<Case> cases = {
      {"plugin:window|title", {{"label", "nowhere"}}, "plugin:window|title: there is no window labelled \"nowhere\""},
      {"plugin:window|internal_toggle_maximize",
       {{"label", "Main"}},
       "plugin:window|internal_toggle_maximize: there is no window labelled \"Main\""},
      {"plugin:window|theme", {{"label", "x"}}, "plugin:window|theme: there is no window labelled \"x\""},
      {"plugin:webview|webview_size",
       {{"label", "nowhere"}},
       "plugin:webview|webview_size: there is no web view labelled \"nowhere\""},
      {"plugin:window|activity_name", {}, "plugin:window|activity_name: windows have no Android activity here"},
      {"plugin:window|scene_identifier", {}, "plugin:window|scene_identifier: windows have no iOS scene here"},
      {"plugin:window|inner_size", {{"label", 5}}, "invalid args `label` for command `inner_size`: " + label_error},
      {"plugin:webview|webview_position",
       {{"label", 5}},
       "invalid args `label` for command `webview_position`: " + label_error},
      {"plugin:window|monitor_from_point",
       {{"x", "1"}, {"y", 2}},
       "invalid args `x` for command `monitor_from_point`: invalid type: expected a number, found a string"},
      {"plugin:window|monitor_from_point",
       {{"x", 1}},
       "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y"},
  };
  for (const Case& c : cases) {
    const Answer answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.value, c.error) << c.command;
  }
  // A page call of raw bytes has no label to read.
  const auto message = json{{"cmd", "plugin:window|title"}, {"bytes", 0}};
  auto reply = desktop->window("main")->page_call(
      production_page(), shell::page_message(handle->raw()->invoke_key, message.dump() + "\nAAEC"));
  EXPECT_EQ(json::parse(reply->json),
            "invalid args `label` for command `title`: command title expected a value for key label but the IPC call "
            "used a bytes payload");
}

// Only the main window's pages are granted: the settings window is refused even on the production
// page, and the main window is refused for a page of another origin. A refusal still counts as an
// answer.
TEST_F(WindowCommands, OnlyTheMainWindowsPagesAreGrantedTheCommands) {
  const auto message = json{{"cmd", "plugin:window|title"}, {"args", json::object()}};
  auto reply = desktop->window("settings")
                   ->page_call(production_page(), shell::page_message(handle->raw()->invoke_key, message.dump()));
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(json::parse(reply->json), "Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(call("plugin:window|title", {}, "https://example.com/").value,
            "Command plugin:window|title not allowed by ACL");
}

}  // namespace
