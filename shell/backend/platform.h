#pragma once
// What a desktop backend gives the shell. One backend is linked into each executable: the program links the GTK
// backend, tests link the simulated one. The shell calls a Platform on the UI thread unless a method says otherwise,
// and a backend calls the shell's WindowEvents and TrayEvents on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/windows/image.h"

namespace shell::backend {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Point {
  int x = 0;
  int y = 0;
};

struct MonitorInfo {
  Rect monitor;                   // physical pixels
  std::optional<Rect> work_area;  // physical pixels; absent when the platform cannot tell
  double scale_factor = 1.0;
  std::optional<std::string> name;  // the desktop's name for it (an output such as "DP-1"); absent when it has none
};

enum class Theme { kLight, kDark };

// A window as the desktop shows it now.
struct WindowStatus {
  std::string title;
  Rect inner;    // the client area on the desktop, physical pixels
  Rect outer;    // the client area with the window manager's frame
  Rect webview;  // the web view, relative to the client area's top-left corner
  double scale_factor = 1.0;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool enabled = false;
  bool always_on_top = false;
  bool devtools_open = false;
};

// The thickness of the frame a decorated window adds on each side of its client area, in physical pixels.
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct WindowSpec {
  std::string label;
  std::string url;  // serialized first URL
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalPosition> position;  // outer top-left corner
  std::string user_agent;                   // empty: the web view's own
  std::optional<std::string> data_directory;
  // Run at the start of every document of the main frame, before the page's own scripts, in this order.
  std::vector<std::string> start_scripts;
  // Name of the page-to-native message channel. Only `bridge_script` can post to it: it runs in a script world of
  // its own, in the top document alone, at the start of every document, before the start scripts. Each message it
  // posts is "<the document's origin>\n<the rest>", and the backend hands the two on apart.
  std::string bridge_channel;
  std::string bridge_script;
  bool visible = true;
  bool focused = true;
  bool decorated = true;
  bool resizable = true;
};

struct DownloadDecision {
  bool allow = true;
  std::string destination;  // a file path; empty: the web view's own choice
};

// Called with the JSON text the native side answers a page call with: ok=false rejects with that text as the error.
using PageReply = std::function<void(bool ok, std::string json)>;

class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // The user or the system asked to close the window; false keeps it open.
  virtual bool close_requested() = 0;
  virtual void destroyed() = 0;
  virtual void focus_changed(bool focused) = 0;
  // A navigation (or a request for a new window) of the main frame is about to start; false cancels it.
  virtual bool navigation_requested(std::string_view target_url) = 0;
  // proposed_destination: the file path the web view proposes, empty when it proposes none.
  virtual DownloadDecision download_requested(std::string_view url, std::string proposed_destination) = 0;
  virtual void download_finished(std::string_view url, std::optional<std::string> path, bool success) = 0;
  // A message the bridge script posted: sender_origin is the serialized origin of the document that sent it, as the
  // engine reports it ("null" for an opaque one), never a URL the page wrote into the message.
  virtual void page_message(std::string_view sender_origin, std::string_view message, PageReply reply) = 0;
  // A new document took the main frame (a load or a reload committed; not a change within the document, such as
  // history.pushState): what the page set up in the earlier document is gone. Reported before the load finishes.
  virtual void document_committed(std::string_view url) = 0;
  virtual void page_load_finished(std::string_view url) = 0;
  // An item of the window's menu bar or of a menu it popped up was chosen, in the menu or one of its submenus. A
  // check item has already changed its mark.
  virtual void menu_item_activated(std::string id) = 0;
};

struct MenuItemSpec {
  enum class Kind { kNormal, kCheck, kSeparator, kSubmenu };
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;
  Kind kind = Kind::kNormal;
  bool checked = false;             // check items
  std::optional<RgbaImage> icon;    // normal items
  std::vector<MenuItemSpec> items;  // submenus
};

// Used on the UI thread only; every operation fails once the window is destroyed.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual base::Status show() = 0;
  virtual base::Status hide() = 0;
  virtual base::Status unminimize() = 0;
  // Fails on a hidden window, which it never shows: show it first.
  virtual base::Status set_focus() = 0;
  virtual base::Status set_badge_count(std::optional<std::int64_t> count) = 0;
  virtual base::Status eval_script(std::string_view script) = 0;
  virtual base::Status load_url(std::string_view url) = 0;
  // Reports destroyed() before it returns.
  virtual base::Status destroy() = 0;
  virtual std::string current_url() const = 0;
  virtual bool is_visible() const = 0;
  virtual base::Result<WindowStatus> status() const = 0;
  // The status without its geometry (inner, outer and webview are left empty): the title and the flags, which a
  // backend may read without asking the display server anything.
  virtual base::Result<WindowStatus> state() const { return status(); }
  // Maximizes the window, or restores it when it is maximized; the window manager may take a moment.
  virtual base::Status toggle_maximize() = 0;
  // Opens the web view's developer tools, or closes them when they are open.
  virtual base::Status toggle_devtools() = 0;
  // The menu bar above the web view shows these items; an empty list takes the bar away. The bar is part of the
  // client area, so the web view is that much shorter (WindowStatus::webview says where it is).
  virtual base::Status set_menu_bar(std::vector<MenuItemSpec> items) = 0;
  // Opens these items as a context menu over the web view, its corner at `at` (logical pixels from the web view's
  // top-left corner), or at the mouse pointer when `at` is absent. It stays open until an item is chosen or the user
  // dismisses it; a later popup replaces it. Fails on a hidden window, for an empty list, and where the desktop does
  // not let the menu open.
  virtual base::Status popup_menu(std::vector<MenuItemSpec> items, std::optional<LogicalPosition> at) = 0;
};

struct TraySpec {
  std::string id;
  std::optional<std::string> tooltip;
  std::optional<RgbaImage> icon;
  std::vector<MenuItemSpec> menu;
  bool menu_on_left_click = true;
};

class TrayEvents {
 public:
  virtual ~TrayEvents() = default;
  // An item of the tray's menu, or of one of its submenus, was chosen. A check item has already changed its mark.
  virtual void menu_item_activated(std::string id) = 0;
};

// Used on the UI thread only. Each change shows at once; a failed one leaves the icon as it was.
class NativeTray {
 public:
  virtual ~NativeTray() = default;
  // The text the desktop shows on hovering; nothing removes it.
  virtual base::Status set_tooltip(std::optional<std::string> text) = 0;
  // The text shown beside the icon, where the desktop shows one; nothing removes it.
  virtual base::Status set_title(std::optional<std::string> text) = 0;
  // Fails for an image whose pixels do not match its size; nothing shows the desktop's fallback icon.
  virtual base::Status set_icon(std::optional<RgbaImage> image) = 0;
  virtual base::Status set_menu(std::vector<MenuItemSpec> items) = 0;
  virtual base::Status set_visible(bool visible) = 0;
  virtual base::Status set_menu_on_left_click(bool on) = 0;
};

struct NotificationAction {
  std::string id;  // what the desktop reports when the user picks it
  std::string label;
};

struct NotificationSpec {
  std::string app_id;  // the application identifier the notification is attributed to
  std::string title;
  std::string body;
  std::string app_name;                     // the name the desktop shows it under; the identifier when empty
  std::vector<NotificationAction> actions;  // buttons, where the desktop shows them
};

// The id the desktop's notification server gave a notification it shows; never 0.
using NotificationId = std::uint32_t;

// What the desktop reports of a notification it showed: the user picked one of its actions, or it is gone.
struct NotificationEvent {
  enum class Kind { kActionInvoked, kClosed };
  Kind kind = Kind::kClosed;
  NotificationId id = 0;
  std::string action;  // the action's id, for kActionInvoked
};
// Called on any thread.
using NotificationListener = std::function<void(const NotificationEvent&)>;

// Serves a request of the local content scheme: the request's path -> bytes and MIME type, or nothing (404).
struct LocalContent {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};
using LocalContentHandler = std::function<std::optional<LocalContent>(std::string_view path)>;

class Platform {
 public:
  virtual ~Platform() = default;
  // Connects to the desktop; fails (for example without a display) before anything else is made.
  virtual base::Status initialize() = 0;
  // Runs the event loop on the calling thread, calling on_ready once when it is ready, until quit(); returns the
  // exit code that quit() was given.
  virtual int run_event_loop(std::function<void()> on_ready) = 0;
  // Any thread: runs task on the UI thread, in posting order. Returns false when the loop can no longer take tasks.
  virtual bool post(std::function<void()> task) = 0;
  // Any thread: ends the event loop with this exit code.
  virtual void quit(int exit_code) = 0;
  // Any thread.
  virtual bool is_ui_thread() const = 0;

  virtual MonitorInfo primary_monitor() = 0;
  // Every monitor, in the desktop's order; empty when it cannot tell.
  virtual std::vector<MonitorInfo> monitors() = 0;
  // The mouse pointer on the desktop, in physical pixels; nothing when there is no pointer.
  virtual std::optional<Point> cursor_position() = 0;
  // The desktop's colour scheme; nothing when it does not say.
  virtual std::optional<Theme> theme() = 0;
  virtual FrameExtents decorated_frame_extents() = 0;

  // Must be called before the first window is created.
  virtual void register_local_content(std::string scheme, LocalContentHandler handler) = 0;
  // Fails for sizes or a position that are not finite numbers of pixels, or an inner size that is not positive.
  virtual base::Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec, WindowEvents& events) = 0;
  virtual base::Result<std::unique_ptr<NativeTray>> create_tray(const TraySpec& spec, TrayEvents& events) = 0;
  // Any thread: shows a desktop notification. Off the UI thread it waits for the server and gives the id the server
  // gave it; on the UI thread it returns once the notification was handed over, with no id. Fails without an
  // application id.
  virtual base::Result<std::optional<NotificationId>> show_notification(const NotificationSpec& spec) = 0;
  // Any thread, waits for the desktop: whether a notification server answers.
  virtual bool notification_server_available() = 0;
  // Any thread, waits for the server: takes a notification it shows away. Fails where the server refuses, for example
  // for a notification that is no longer shown.
  virtual base::Status close_notification(NotificationId id) = 0;
  // Before the first notification: who hears what the server reports of the notifications shown. Replaces the last.
  virtual void set_notification_listener(NotificationListener listener) = 0;
  // Opens a URL with the desktop's default handler, the URL as one argument, never through a shell.
  virtual base::Status open_url(std::string_view url) = 0;
  // Shows a file or folder in the desktop's file manager, selected where the file manager can; else opens the folder
  // that holds it with the default handler. Fails for a path that does not exist.
  virtual base::Status reveal_item(std::string_view path) = 0;
};

// Defined by the backend linked into the executable.
std::unique_ptr<Platform> make_platform();

}  // namespace shell::backend
