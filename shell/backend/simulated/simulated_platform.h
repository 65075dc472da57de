#pragma once
// The simulated desktop: a real event loop on the calling thread, and windows, trays, notifications and opened URLs
// as plain records that remember what was done to them. Tests drive it as a user or a page would.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/backend/platform.h"

namespace shell::sim {

class SimulatedPlatform;

struct PageReplyRecord {
  bool answered = false;
  bool ok = false;
  std::string json;
};

class SimulatedWindow : public backend::NativeWindow {
 public:
  SimulatedWindow(backend::WindowSpec spec, backend::WindowEvents& events, SimulatedPlatform& platform);
  ~SimulatedWindow() override;
  SimulatedWindow(const SimulatedWindow&) = delete;
  SimulatedWindow& operator=(const SimulatedWindow&) = delete;

  // What was asked of the window.
  const backend::WindowSpec spec;
  std::string current;  // current URL
  bool visible = true;
  bool minimized = false;
  bool focused = true;
  bool destroyed = false;
  bool maximized = false;
  bool devtools_open = false;
  backend::Point position;                           // the outer top-left corner, physical pixels
  std::optional<std::optional<std::int64_t>> badge;  // last badge request
  std::vector<std::string> evaluated_scripts;
  std::vector<std::string> operations;          // "show", "hide", "unminimize", "set_focus", in order
  std::vector<backend::MenuItemSpec> menu_bar;  // empty: the window has no menu bar
  struct Popup {
    std::vector<backend::MenuItemSpec> items;
    backend::LogicalPosition at;  // logical pixels from the web view's top-left corner
  };
  std::optional<Popup> popup;  // the context menu open now
  // The height the menu bar takes from the web view, in logical pixels.
  static constexpr int kMenuBarHeight = 24;

  // What a user or a page does; call on the UI thread.
  void request_close();
  void minimize();
  // The page has finished loading the current URL. The first load finishes by itself once the loop runs, unless the
  // desktop was set up with first_loads_wait.
  void finish_page_load();
  // A new document of the current URL takes the web view; its load has not finished yet.
  void commit_document();
  // The page reloads: a new document of the current URL takes the web view, and its load finishes.
  void reload();
  // Returns whether the navigation was let through; an allowed one becomes the current URL.
  bool request_navigation(const std::string& url);
  backend::DownloadDecision offer_download(const std::string& url, const std::string& proposed_destination = "");
  // A page call as the bridge script posts it (the invoke key, a line break, the call), from a document of the origin
  // `sender` (a page URL serves too: only its origin is matched); the reply may come later (see the record).
  std::shared_ptr<PageReplyRecord> page_call(const std::string& sender, const std::string& message);
  // The user picks an item of the menu bar, or of the open context menu, which then closes, by its id: as on the
  // tray, a disabled item cannot be picked and a check item changes its mark. Dismissing closes the context menu.
  void choose_menu_bar_item(const std::string& id);
  void choose_popup_item(const std::string& id);
  void dismiss_popup();

  base::Status show() override;
  base::Status hide() override;
  base::Status unminimize() override;
  base::Status set_focus() override;
  base::Status set_badge_count(std::optional<std::int64_t> count) override;
  base::Status eval_script(std::string_view script) override;
  base::Status load_url(std::string_view url) override;
  base::Status destroy() override;
  std::string current_url() const override { return current; }
  bool is_visible() const override { return visible; }
  base::Result<backend::WindowStatus> status() const override;
  base::Status toggle_maximize() override;
  base::Status toggle_devtools() override;
  base::Status set_menu_bar(std::vector<backend::MenuItemSpec> items) override;
  base::Status popup_menu(std::vector<backend::MenuItemSpec> items,
                          std::optional<backend::LogicalPosition> at) override;

 private:
  // Tells the shell when the focus comes or goes, as a window manager does.
  void set_focused(bool now);
  // As on a real desktop, a window is used from the UI thread only, and not once it is destroyed.
  base::Status usable() const;

  backend::WindowEvents& events_;
  SimulatedPlatform& platform_;
};

class SimulatedTray : public backend::NativeTray {
 public:
  SimulatedTray(backend::TraySpec spec, backend::TrayEvents& events, SimulatedPlatform& platform)
      : spec(std::move(spec)), events_(events), platform_(platform) {}
  ~SimulatedTray() override;
  SimulatedTray(const SimulatedTray&) = delete;
  SimulatedTray& operator=(const SimulatedTray&) = delete;

  // What the tray icon shows now: its spec as changed since.
  backend::TraySpec spec;
  std::optional<std::string> title;
  bool visible = true;
  // The user picks a menu item by its id, in the menu or a submenu; a disabled item, or one in a disabled submenu,
  // cannot be picked, and a check item changes its mark. Call on the UI thread.
  void choose(const std::string& id);

  base::Status set_tooltip(std::optional<std::string> text) override;
  base::Status set_title(std::optional<std::string> text) override;
  base::Status set_icon(std::optional<RgbaImage> image) override;
  base::Status set_menu(std::vector<backend::MenuItemSpec> items) override;
  base::Status set_visible(bool visible) override;
  base::Status set_menu_on_left_click(bool on) override;

 private:
  backend::TrayEvents& events_;
  SimulatedPlatform& platform_;
};

// What a test sets before the application is built.
struct SimulatedSetup {
  backend::MonitorInfo monitor{{0, 0, 1920, 1080}, backend::Rect{0, 0, 1920, 1040}, 1.0, "SIM-1"};
  // Beside the primary monitor, in the desktop's order.
  std::vector<backend::MonitorInfo> other_monitors;
  std::optional<backend::Point> cursor = backend::Point{0, 0};
  std::optional<backend::Theme> theme = backend::Theme::kLight;
  backend::FrameExtents frame{};
  bool fail_initialize = false;
  bool fail_window_creation = false;
  bool fail_tray_creation = false;
  bool fail_open_url = false;
  bool notification_server = true;  // whether a notification server answers
  // A window's first load commits its document and then waits for the test's finish_page_load().
  bool first_loads_wait = false;
};

// Tests make one, keep a reference and hand it to the builder (Builder::platform), which owns it from then on.
class SimulatedPlatform : public backend::Platform {
 public:
  explicit SimulatedPlatform(SimulatedSetup setup = {});
  ~SimulatedPlatform() override;

  base::Status initialize() override;
  int run_event_loop(std::function<void()> on_ready) override;
  bool post(std::function<void()> task) override;
  void quit(int exit_code) override;
  // On the UI thread, inside the loop: runs the tasks posted so far, as the loop would run them next.
  void run_pending();
  bool is_ui_thread() const override;
  backend::MonitorInfo primary_monitor() override { return setup_.monitor; }
  std::vector<backend::MonitorInfo> monitors() override;
  std::optional<backend::Point> cursor_position() override;
  std::optional<backend::Theme> theme() override { return setup_.theme; }
  backend::FrameExtents decorated_frame_extents() override { return setup_.frame; }
  void register_local_content(std::string scheme, backend::LocalContentHandler handler) override;
  base::Result<std::unique_ptr<backend::NativeWindow>> create_window(const backend::WindowSpec& spec,
                                                                     backend::WindowEvents& events) override;
  base::Result<std::unique_ptr<backend::NativeTray>> create_tray(const backend::TraySpec& spec,
                                                                 backend::TrayEvents& events) override;
  base::Result<std::optional<backend::NotificationId>> show_notification(
      const backend::NotificationSpec& spec) override;
  bool notification_server_available() override;
  base::Status close_notification(backend::NotificationId id) override;
  void set_notification_listener(backend::NotificationListener listener) override;
  base::Status open_url(std::string_view url) override;
  // No file manager here: the item's folder opens with the default handler, as its file: URL.
  base::Status reveal_item(std::string_view path) override;

  // Records; read them on the UI thread, or after the loop has ended. A destroyed window or a released tray icon
  // is forgotten.
  SimulatedWindow* window(const std::string& label);
  SimulatedTray* tray(const std::string& id);
  std::vector<std::string> opened_urls() const;
  std::vector<backend::NotificationSpec> notifications() const;
  // Any thread: the notifications once there are at least `count`, or as they are when `timeout` has passed.
  std::vector<backend::NotificationSpec> wait_for_notifications(std::size_t count, std::chrono::milliseconds timeout);
  // Any thread: the notifications shown now, by their ids; and the user closing one or picking one of its actions,
  // which the notification listener hears. False for a notification not shown, or an action it does not have.
  std::map<backend::NotificationId, backend::NotificationSpec> shown_notifications() const;
  bool dismiss_notification(backend::NotificationId id);
  bool pick_notification_action(backend::NotificationId id, const std::string& action);
  std::optional<std::string> local_content_scheme() const;
  std::optional<backend::LocalContent> serve_local(std::string_view path) const;
  bool loop_running() const;
  const SimulatedSetup& setup() const { return setup_; }
  // The user moves the mouse pointer; any thread.
  void move_cursor(backend::Point to);

  // Writes one JSON line for every recorded action when tracing is on (headless runs).
  void trace(const std::string& json_line);

  void forget(const SimulatedWindow& window);
  void forget(const SimulatedTray& tray);

 private:
  void start_stdio_control();
  bool end_notification(backend::NotificationId id);

  SimulatedSetup setup_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable notified_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool quitting_ = false;
  bool ended_ = false;
  int exit_code_ = 0;
  std::thread::id ui_thread_;
  std::map<std::string, SimulatedWindow*> windows_;
  std::map<std::string, SimulatedTray*> trays_;
  std::vector<std::string> opened_urls_;
  std::vector<backend::NotificationSpec> notifications_;
  std::map<backend::NotificationId, backend::NotificationSpec> shown_notifications_;
  backend::NotificationId next_notification_id_ = 1;
  backend::NotificationListener notification_listener_;
  std::optional<std::string> local_scheme_;
  backend::LocalContentHandler local_handler_;
  bool tracing_ = false;
  std::thread control_thread_;
};

}  // namespace shell::sim
