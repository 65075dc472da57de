// The simulated desktop's side of the contract test: its records are what the user would see.
#include <chrono>
#include <thread>

#include "platform/desktop_driver.h"
#include "shell/backend/simulated/simulated_platform.h"

namespace test_support {
namespace {

using shell::sim::SimulatedTray;
using shell::sim::SimulatedWindow;

// Implements the test's DesktopDriver on top of the simulated platform, so the contract test reads
// what a user would see from the simulation's own records. make_platform creates a
// SimulatedPlatform, hands ownership to the caller and keeps a raw pointer to it. Every later
// query or action downcasts the backend's window or tray to its simulated type and reads or drives
// the fields it keeps. A simulated window acts at once, so the made hooks do nothing, page_ready
// is always true, and settle only pumps the platform's pending work until a condition holds.
// make_platform must run before settle, move_pointer, notifications_shown or opened, because these
// use the stored pointer.
SimulatedWindow& sim(shell::backend::NativeWindow& window) { return static_cast<SimulatedWindow&>(window); }
// Like the window overload, this is an unchecked static_cast, so only a tray that the simulated
// platform made may be passed.
SimulatedTray& sim(shell::backend::NativeTray& tray) { return static_cast<SimulatedTray&>(tray); }

class SimulatedDesktopDriver final : public DesktopDriver {
 public:
  std::unique_ptr<shell::backend::Platform> make_platform() override {
    auto platform = std::make_unique<shell::sim::SimulatedPlatform>();
    // Ownership leaves with the returned unique_ptr, so the driver must not be used after the
    // platform is destroyed.
    platform_ = platform.get();
    return platform;
  }
  void made(shell::backend::NativeWindow&) override {}
  void made(shell::backend::NativeTray&) override {}

  // What the desktop does happens at once; only other threads of the test may take a while.
  bool settle(const std::function<bool()>& condition) override {
    // The condition is tested before any work runs, so a condition that is already true returns at
    // once, and the deadline is checked only on passes where it is still false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // What the loop would run next: a page load, say.
      platform_->run_pending();
      // The 1 ms sleep lets other test threads post work between passes instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void ask_to_close(shell::backend::NativeWindow& window) override { sim(window).request_close(); }
  void minimize(shell::backend::NativeWindow& window) override { sim(window).minimize(); }
  void move_pointer(shell::backend::Point to) override { platform_->move_cursor(to); }
  bool is_minimized(shell::backend::NativeWindow& window) override { return sim(window).minimized; }
  bool devtools_shown(shell::backend::NativeWindow& window) override { return sim(window).devtools_open; }
  bool has_focus(shell::backend::NativeWindow& window) override { return sim(window).focused; }
  std::string title(shell::backend::NativeWindow& window) override { return sim(window).spec.title; }
  shell::backend::LogicalSize inner_size(shell::backend::NativeWindow& window) override {
    return sim(window).spec.inner_size;
  }
  std::optional<shell::backend::LogicalSize> min_inner_size(shell::backend::NativeWindow& window) override {
    return sim(window).spec.min_inner_size;
  }
  bool page_ready(shell::backend::NativeWindow&) override { return true; }
  bool script_set_title(shell::backend::NativeWindow& window, const std::string& title) override {
    for (const std::string& script : sim(window).evaluated_scripts) {
      // This needs the exact assignment text with the title in double quotes: for the title Hi it
      // matches document.title = "Hi", but no script that escapes or spaces the text differently.
      if (script == "document.title = \"" + title + "\"") return true;
    }
    return false;
  }

  std::vector<std::string> menu_labels(shell::backend::NativeTray& tray) override {
    return labels(sim(tray).spec.menu);
  }
  void choose(shell::backend::NativeTray& tray, const std::string& label) override {
    for (const auto& item : sim(tray).spec.menu) {
      // Every item with this label is chosen, not only the first, while the menu bar and popup
      // choose only the first match through id_of.
      if (item.label == label) sim(tray).choose(item.id);
    }
  }

  std::vector<std::string> menu_bar_labels(shell::backend::NativeWindow& window) override {
    return labels(sim(window).menu_bar);
  }
  void choose_in_menu_bar(shell::backend::NativeWindow& window, const std::string& label) override {
    if (auto id = id_of(sim(window).menu_bar, label)) sim(window).choose_menu_bar_item(*id);
  }
  std::vector<std::string> popup_labels(shell::backend::NativeWindow& window) override {
    // When no popup is open, the result is an empty list rather than an error.
    return sim(window).popup ? labels(sim(window).popup->items) : std::vector<std::string>();
  }
  void choose_in_popup(shell::backend::NativeWindow& window, const std::string& label) override {
    if (!sim(window).popup) return;
    if (auto id = id_of(sim(window).popup->items, label)) sim(window).choose_popup_item(*id);
  }
  std::optional<shell::backend::LogicalPosition> popup_corner(shell::backend::NativeWindow& window) override {
    if (!sim(window).popup) return std::nullopt;
    return sim(window).popup->at;
  }

  std::size_t notifications_shown() override { return platform_->notifications().size(); }
  std::vector<std::vector<std::string>> opened() override {
    std::vector<std::vector<std::string>> calls;
    // Each URL becomes a one-element call record, which is the shape that opened() returns.
    for (const std::string& url : platform_->opened_urls()) calls.push_back({url});
    return calls;
  }

 private:
  static std::vector<std::string> labels(const std::vector<shell::backend::MenuItemSpec>& items) {
    std::vector<std::string> found;
    for (const auto& item : items) found.push_back(item.label);
    return found;
  }
  // The first item with the label wins, and no match gives nullopt, so the callers then choose
  // nothing.
  static std::optional<std::string> id_of(const std::vector<shell::backend::MenuItemSpec>& items,
                                          const std::string& label) {
    for (const auto& item : items) {
      if (item.label == label) return item.id;
    }
    return std::nullopt;
  }

  shell::sim::SimulatedPlatform* platform_ = nullptr;  // owned by the test
};

}  // namespace

std::unique_ptr<DesktopDriver> make_desktop_driver() { return std::make_unique<SimulatedDesktopDriver>(); }

}  // namespace test_support
