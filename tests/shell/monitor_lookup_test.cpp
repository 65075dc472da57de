// Which monitor a point or a window is on.
#include <gtest/gtest.h>

#include <climits>

#include "shell/plugins/core/window/monitor_lookup.h"

namespace {

using shell::backend::MonitorInfo;
using shell::backend::Point;
using shell::backend::Rect;

// Side by side: "left" 0..1919, "right" 1920..3199, the right one lower and shorter.
const std::vector<MonitorInfo> kMonitors = {{{0, 0, 1920, 1080}, std::nullopt, 1.0, "left"},
                                            {{1920, 200, 1280, 720}, std::nullopt, 1.0, "right"}};

std::string name_of(const std::optional<MonitorInfo>& monitor) { return monitor ? *monitor->name : "none"; }

TEST(MonitorLookup, APointIsOnTheMonitorWhoseAreaHoldsIt) {
  const std::pair<Point, const char*> cases[] = {
      {{0, 0}, "left"},       {{1919, 1079}, "left"},       {{1920, 200}, "right"}, {{3199, 919}, "right"},
      {{1920, 199}, "none"},  {{3200, 500}, "none"},        {{-1, 0}, "none"},      {{0, 1080}, "none"},
      {{INT_MAX, 0}, "none"}, {{INT_MIN, INT_MIN}, "none"},
  };
  for (const auto& [point, expected] : cases) {
    EXPECT_EQ(name_of(shell::monitor_at_point(kMonitors, point)), expected) << point.x << "," << point.y;
  }
  EXPECT_EQ(name_of(shell::monitor_at_point({}, {0, 0})), "none");
}

TEST(MonitorLookup, AWindowIsOnTheMonitorThatHoldsMostOfIt) {
  const std::pair<Rect, const char*> cases[] = {
      {{100, 100, 800, 600}, "left"},
      {{1500, 300, 800, 400}, "left"},   // 420 wide on the left, 380 on the right
      {{1600, 300, 800, 400}, "right"},  // 320 on the left, 480 on the right
      {{1520, 300, 800, 400}, "left"},   // 400 and 400: the first of equals
      {{1800, 0, 800, 150}, "left"},     // above the right monitor's top
      {{5000, 5000, 100, 100}, "none"},
      {{0, 0, 0, 0}, "none"},
      {{INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, "none"},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, "none"},
  };
  for (const auto& [window, expected] : cases) {
    EXPECT_EQ(name_of(shell::monitor_of_window(kMonitors, window)), expected) << window.x << "," << window.y;
  }
}

}  // namespace
