// The simulated desktop's records: what a test finds there must be a window or tray icon that still exists.
#include <gtest/gtest.h>

#include "shell/backend/simulated/simulated_platform.h"

namespace {

class Quiet : public shell::backend::WindowEvents, public shell::backend::TrayEvents {
 public:
  bool close_requested() override { return true; }
  void destroyed() override {}
  void focus_changed(bool) override {}
  bool navigation_requested(std::string_view) override { return true; }
  shell::backend::DownloadDecision download_requested(std::string_view, std::string) override { return {}; }
  void download_finished(std::string_view, std::optional<std::string>, bool) override {}
  void page_message(std::string_view, std::string_view, shell::backend::PageReply) override {}
  void document_committed(std::string_view) override {}
  void page_load_finished(std::string_view) override {}
  // Both a window's and a tray icon's.
  void menu_item_activated(std::string) override {}
};

TEST(SimulatedPlatform, ForgetsADestroyedWindowAndAReleasedTrayIcon) {
  shell::sim::SimulatedPlatform desktop;
  ASSERT_TRUE(desktop.initialize());
  Quiet events;
  shell::backend::WindowSpec spec;
  spec.label = "main";
  auto first = desktop.create_window(spec, events);
  ASSERT_TRUE(first);
  EXPECT_EQ(desktop.window("main"), first->get());
  desktop.window("main")->request_close();
  EXPECT_EQ(desktop.window("main"), nullptr);

  // A window released without being destroyed, and one made again under the same label.
  auto second = desktop.create_window(spec, events);
  ASSERT_TRUE(second);
  EXPECT_EQ(desktop.window("main"), second->get());
  second->reset();
  EXPECT_EQ(desktop.window("main"), nullptr);

  auto tray = desktop.create_tray({"main-tray", std::nullopt, std::nullopt, {}, true}, events);
  ASSERT_TRUE(tray);
  EXPECT_NE(desktop.tray("main-tray"), nullptr);
  tray->reset();
  EXPECT_EQ(desktop.tray("main-tray"), nullptr);
}

}  // namespace
