// The web application reads its window's state through the bridge, on the whole program: what it gets is what the
// desktop shows.
#include <gtest/gtest.h>

#include "shell/bridge/command_bridge.h"
#include "context/build_settings.h"
#include "shell/detail/app_state.h"
#include "support/app_under_test.h"

using test_support::AppUnderTest;
using test_support::PrivateEnvironment;

namespace {

struct WindowState : ::testing::Test {
  nlohmann::json ask(AppUnderTest& app, const std::string& command) {
    const nlohmann::json message{{"cmd", command}, {"args", nlohmann::json::object()}};
    return app.ui([&] {
      auto reply = app.main_window().page_call(std::string(context::kProductionOrigin) + "/inbox",
                                               shell::page_message(app.app().raw()->invoke_key, message.dump()));
      EXPECT_TRUE(reply->answered && reply->ok) << command << ": " << reply->json;
      return reply->answered ? nlohmann::json::parse(reply->json) : nlohmann::json();
    });
  }
  PrivateEnvironment env;
};

TEST_F(WindowState, TheProductionPageReadsItsWindowsTitleAndInnerSizeAsTheDesktopReportsThem) {
  shell::sim::SimulatedSetup scaled;
  scaled.monitor = {{0, 0, 3840, 2160}, shell::backend::Rect{0, 0, 3840, 2120}, 2.0, "SIM-1"};
  for (const shell::sim::SimulatedSetup& desktop : {shell::sim::SimulatedSetup{}, scaled}) {
    AppUnderTest app({"/usr/bin/vandrelith-cloud"}, desktop);
    const auto status = app.ui([&] { return app.main_window().status(); });
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(ask(app, "plugin:window|title"), status->title);
    EXPECT_EQ(ask(app, "plugin:window|inner_size"),
              (nlohmann::json{{"width", status->inner.width}, {"height", status->inner.height}}));
    EXPECT_EQ(ask(app, "plugin:window|scale_factor"), status->scale_factor);
    // The program's window: its product name and 1440 x 900 logical pixels.
    EXPECT_EQ(status->title, "Vandrelith Cloud");
    EXPECT_EQ(status->inner.width, 1440 * desktop.monitor.scale_factor);
    EXPECT_EQ(status->inner.height, 900 * desktop.monitor.scale_factor);
  }
}

}  // namespace
