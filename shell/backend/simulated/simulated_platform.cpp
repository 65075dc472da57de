/*
 * Simulates a desktop for the shell: windows, tray icons, notifications, URL opening and an event
 * loop, all kept in memory where callers can drive and inspect them. SimulatedPlatform owns a task
 * queue that run_event_loop drains on the UI thread. It indexes live windows by label and trays by
 * id as non-owning pointers, which each object's destructor or destroy() removes through forget.
 * Windows and trays report user actions back to the shell through the events objects they were
 * created with: menu picks, close requests, navigation and page loads. Each window method
 * returning a Status or Result checks usable() first. When the control variable is "stdio",
 * actions are traced as JSON lines on standard output, and a reader thread turns standard-input
 * lines into posted commands.
 */
#include "shell/backend/simulated/simulated_platform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace shell::sim {
namespace {

// https://datatracker.ietf.org/doc/html/rfc8089#section-2: the path's bytes, percent-encoded where a URI path
// cannot hold them as they are.
std::string file_uri(const std::string& path) {
  // Upper-case hex digits, indexed by each half of a byte.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // A space (0x20) becomes %20: c >> 4 is 2 and c & 15 is 0; each byte of a multi-byte UTF-8
      // character is encoded on its own, so byte 0xC3 gives %C3.
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace

namespace {

bool is_pixel_count(double value) {
  // Accepts finite values whose magnitude is at most INT_MAX / 2, leaving headroom before a
  // conversion to int; NaN and infinities fail.
  return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<int>::max() / 2);
}

// The sizes a desktop can give a window: whole positive pixels, a minimum of zero or more.
base::Status check_sizes(const backend::WindowSpec& spec) {
  const auto& size = spec.inner_size;
  // Width and height are rounded before the sign test, so 0.4 rounds to 0 and is refused, while
  // 0.6 rounds to 1 and passes.
  if (!is_pixel_count(size.width) || !is_pixel_count(size.height) || std::lround(size.width) <= 0 ||
      std::lround(size.height) <= 0) {
    return base::make_error("the window's inner size is not a positive number of pixels");
  }
  // The optional minimum is checked unrounded: zero, fractions and any other non-negative value in
  // range pass.
  if (const auto& min = spec.min_inner_size;
      min && (!is_pixel_count(min->width) || !is_pixel_count(min->height) || min->width < 0 || min->height < 0)) {
    return base::make_error("the window's minimum inner size is not a number of pixels");
  }
  // Only finiteness and range are checked, so negative coordinates pass.
  if (const auto& at = spec.position; at && (!is_pixel_count(at->x) || !is_pixel_count(at->y))) {
    return base::make_error("the window's position is not a number of pixels");
  }
  return {};
}

}  // namespace

// ---- windows

SimulatedWindow::SimulatedWindow(backend::WindowSpec spec_in, backend::WindowEvents& events,
                                 SimulatedPlatform& platform)
    : spec(std::move(spec_in)),
      current(spec.url),
      visible(spec.visible),
      focused(spec.visible && spec.focused),
      events_(events),
      platform_(platform) {
  // A window placed nowhere goes to the top-left corner of the primary monitor's work area, as a window manager
  // without a placement rule puts it.
  const auto& monitor = platform.setup().monitor;
  // Logical spec coordinates become physical pixels by the primary monitor's scale: position (100,
  // 50) at scale 1.5 becomes (150, 75). The window starts focused only if it also starts visible.
  const double scale = monitor.scale_factor;
  if (spec.position) {
    position = {static_cast<int>(std::lround(spec.position->x * scale)),
                static_cast<int>(std::lround(spec.position->y * scale))};
  } else {
    // With no work area reported, the whole monitor's rectangle is used.
    const backend::Rect area = monitor.work_area.value_or(monitor.monitor);
    position = {area.x, area.y};
  }
}

// forget erases the index entry only while it still points here, so lookups by label and posted
// tasks stop reaching this object.
SimulatedWindow::~SimulatedWindow() { platform_.forget(*this); }

SimulatedTray::~SimulatedTray() { platform_.forget(*this); }

namespace {

// The first enabled item with this id that the user can reach, through enabled submenus only.
backend::MenuItemSpec* reachable_item(std::vector<backend::MenuItemSpec>& items, const std::string& id) {
  // Depth-first in menu order, so with duplicate ids the first reachable one wins. Disabled items
  // and everything under a disabled submenu are skipped, and submenus and separators never match
  // themselves.
  for (auto& item : items) {
    if (!item.enabled) continue;
    if (item.kind == backend::MenuItemSpec::Kind::kSubmenu) {
      if (auto* inner = reachable_item(item.items, id)) return inner;
    } else if (item.kind != backend::MenuItemSpec::Kind::kSeparator && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

// The user picks the item with this id in `items`: whether it could be picked.
bool pick(std::vector<backend::MenuItemSpec>& items, const std::string& id) {
  backend::MenuItemSpec* item = reachable_item(items, id);
  // An unknown id, or one reachable only through a disabled item, is refused without an event.
  if (!item) return false;
  // Picking a check item flips its state in the stored spec before the caller reports the pick;
  // other kinds change nothing.
  if (item->kind == backend::MenuItemSpec::Kind::kCheck) item->checked = !item->checked;
  return true;
}

}  // namespace

void SimulatedTray::choose(const std::string& id) {
  // The tray's visibility is not consulted, so an item of a hidden tray can still be chosen.
  if (pick(spec.menu, id)) events_.menu_item_activated(id);
}

void SimulatedWindow::choose_menu_bar_item(const std::string& id) {
  // After destroy() no pick is made, so check items keep their state.
  if (!destroyed && pick(menu_bar, id)) events_.menu_item_activated(id);
}

void SimulatedWindow::choose_popup_item(const std::string& id) {
  // A refused pick returns before the reset, so the popup stays open.
  if (destroyed || !popup || !pick(popup->items, id)) return;
  // The menu closes before the choice is reported, as a desktop's does.
  popup.reset();
  events_.menu_item_activated(id);
}

// Sends no event; it does nothing when no popup is open, destroyed or not.
void SimulatedWindow::dismiss_popup() { popup.reset(); }

base::Status SimulatedTray::set_tooltip(std::optional<std::string> text) {
  spec.tooltip = std::move(text);
  return {};
}
base::Status SimulatedTray::set_title(std::optional<std::string> text) {
  title = std::move(text);
  return {};
}
base::Status SimulatedTray::set_icon(std::optional<RgbaImage> image) {
  if (image) {
    // An invalid image is refused before spec.icon changes, so the previous icon stays.
    if (auto status = check_image(*image); !status) return status;
  }
  spec.icon = std::move(image);
  return {};
}
base::Status SimulatedTray::set_menu(std::vector<backend::MenuItemSpec> items) {
  spec.menu = std::move(items);
  return {};
}
base::Status SimulatedTray::set_visible(bool now) {
  visible = now;
  return {};
}
// Only true succeeds, and the setting is not stored.
base::Status SimulatedTray::set_menu_on_left_click(bool on) {
  // As an indicator host does: the menu opens on every click.
  if (!on) return base::make_error("the tray host opens the menu on every click on this desktop");
  return {};
}

void SimulatedWindow::set_focused(bool now) {
  // Only a change fires focus_changed, so repeated hide() or minimize() calls report at most once.
  if (focused == now) return;
  focused = now;
  events_.focus_changed(now);
}

void SimulatedWindow::request_close() {
  if (destroyed) return;
  // The shell's handler decides. A true answer closes through destroy(), whose status is dropped,
  // so a close requested off the UI thread does nothing.
  if (events_.close_requested()) (void)destroy();
}

void SimulatedWindow::finish_page_load() {
  if (destroyed) return;
  // Reports current, which load_url or an allowed navigation has set.
  events_.page_load_finished(current);
}

void SimulatedWindow::commit_document() {
  if (destroyed) return;
  events_.document_committed(current);
}

void SimulatedWindow::reload() {
  if (destroyed) return;
  // Commit first, then finish, the order a web view reports a load in. finish_page_load checks
  // destroyed again, so a window destroyed while handling the commit reports no finish.
  commit_document();
  finish_page_load();
}

void SimulatedWindow::minimize() {
  // Not guarded by usable(). It drops the focus, and focus_changed fires only if the window held
  // it.
  minimized = true;
  set_focused(false);
}

bool SimulatedWindow::request_navigation(const std::string& url) {
  // The shell's answer decides whether current moves to url; no load events follow from here.
  const bool allowed = events_.navigation_requested(url);
  if (allowed) current = url;
  return allowed;
}

backend::DownloadDecision SimulatedWindow::offer_download(const std::string& url,
                                                          const std::string& proposed_destination) {
  // The shell's decision is passed straight back; nothing is recorded.
  return events_.download_requested(url, proposed_destination);
}

std::shared_ptr<PageReplyRecord> SimulatedWindow::page_call(const std::string& sender, const std::string& message) {
  // The record is shared with the callback, so it outlives this call if the shell answers later;
  // answered stays false until then.
  auto reply = std::make_shared<PageReplyRecord>();
  events_.page_message(sender, message, [reply](bool ok, std::string json) {
    reply->answered = true;
    reply->ok = ok;
    reply->json = std::move(json);
  });
  return reply;
}

base::Status SimulatedWindow::usable() const {
  // Thread first, then destruction: a destroyed window used off the UI thread reports the thread
  // error.
  if (!platform_.is_ui_thread()) return base::make_error("window operations belong to the UI thread");
  if (destroyed) return base::make_error("the window is destroyed");
  return {};
}

base::Status SimulatedWindow::show() {
  if (auto status = usable(); !status) return status;
  operations.push_back("show");
  // Showing neither gives the focus nor clears minimized; set_focus and unminimize do that.
  visible = true;
  platform_.trace(nlohmann::json{{"event", "show"}, {"window", spec.label}}.dump());
  return {};
}

base::Status SimulatedWindow::hide() {
  if (auto status = usable(); !status) return status;
  operations.push_back("hide");
  visible = false;
  // Hiding drops the focus; focus_changed fires only if it was held.
  set_focused(false);
  platform_.trace(nlohmann::json{{"event", "hide"}, {"window", spec.label}}.dump());
  return {};
}

base::Status SimulatedWindow::unminimize() {
  if (auto status = usable(); !status) return status;
  operations.push_back("unminimize");
  // Restoring neither shows nor focuses the window.
  minimized = false;
  platform_.trace(nlohmann::json{{"event", "unminimize"}, {"window", spec.label}}.dump());
  return {};
}

base::Status SimulatedWindow::set_focus() {
  if (auto status = usable(); !status) return status;
  // The request is logged and traced before the visibility check, so a refused focus still appears
  // in operations and in the trace.
  operations.push_back("set_focus");
  platform_.trace(nlohmann::json{{"event", "set_focus"}, {"window", spec.label}}.dump());
  // Focusing never shows a window: the caller shows it first.
  if (!visible) return base::make_error("a hidden window cannot take the focus");
  // Raising a minimised window restores it, as a window manager does.
  minimized = false;
  set_focused(true);
  return {};
}

base::Status SimulatedWindow::set_badge_count(std::optional<std::int64_t> count) {
  if (auto status = usable(); !status) return status;
  // Any value, including zero, a negative count or nullopt, is stored as given.
  badge = count;
  return {};
}

base::Status SimulatedWindow::eval_script(std::string_view script) {
  if (auto status = usable(); !status) return status;
  // Scripts are recorded, not run.
  evaluated_scripts.emplace_back(script);
  platform_.trace(nlohmann::json{{"event", "eval"}, {"window", spec.label}, {"script", script}}.dump());
  return {};
}

base::Status SimulatedWindow::load_url(std::string_view url) {
  if (auto status = usable(); !status) return status;
  current = std::string(url);
  // As a web view does, later: the new document commits, then its load finishes.
  (void)platform_.post([&platform = platform_, label = spec.label] {
    // The window is looked up by label when the task runs, so nothing happens if it was destroyed
    // or released meanwhile. After quit, post refuses the task and no load events follow.
    if (SimulatedWindow* window = platform.window(label)) window->reload();
  });
  return {};
}

base::Result<backend::WindowStatus> SimulatedWindow::status() const {
  if (auto status = usable(); !status) return status.error();
  const SimulatedSetup& setup = platform_.setup();
  const double scale = setup.monitor.scale_factor;
  // An undecorated window has no frame, so its outer rectangle equals its inner one.
  const backend::FrameExtents frame = spec.decorated ? setup.frame : backend::FrameExtents{};
  backend::WindowStatus status;
  status.title = spec.title;
  status.scale_factor = scale;
  if (maximized) {
    // A maximized window fills the work area, and the frame is subtracted on each side to get the
    // client area.
    status.outer = setup.monitor.work_area.value_or(setup.monitor.monitor);
    status.inner = {status.outer.x + frame.left, status.outer.y + frame.top,
                    status.outer.width - frame.left - frame.right, status.outer.height - frame.top - frame.bottom};
  } else {
    // Inner size 800×600 at scale 1.25 gives 1000×750. With frame extents of 4 left, right and
    // bottom and 30 on top, outer is 1008×784 at position, and inner starts 4 right of it and 30
    // down.
    const int width = static_cast<int>(std::lround(spec.inner_size.width * scale));
    const int height = static_cast<int>(std::lround(spec.inner_size.height * scale));
    status.outer = {position.x, position.y, width + frame.left + frame.right, height + frame.top + frame.bottom};
    status.inner = {position.x + frame.left, position.y + frame.top, width, height};
  }
  // A menu bar sits at the top of the client area, above the web view.
  const int bar = menu_bar.empty() ? 0 : static_cast<int>(std::lround(kMenuBarHeight * scale));
  // The web view rectangle is relative to the client area, while outer and inner are physical
  // screen positions.
  status.webview = {0, bar, status.inner.width, status.inner.height - bar};
  status.visible = visible;
  status.focused = focused;
  status.minimized = minimized;
  status.maximized = maximized;
  status.decorated = spec.decorated;
  status.resizable = spec.resizable;
  // Maximizable follows resizable, as toggle_maximize changes nothing for a fixed-size window.
  status.maximizable = spec.resizable;
  status.minimizable = true;
  status.closable = true;
  status.enabled = true;
  status.devtools_open = devtools_open;
  return status;
}

base::Status SimulatedWindow::toggle_maximize() {
  if (auto status = usable(); !status) return status;
  // The log names the requested direction even when a fixed-size window stays as it is.
  operations.push_back(maximized ? "unmaximize" : "maximize");
  // A window of a fixed size cannot be maximized, as the window managers have it.
  if (spec.resizable) maximized = !maximized;
  return {};
}

base::Status SimulatedWindow::toggle_devtools() {
  if (auto status = usable(); !status) return status;
  devtools_open = !devtools_open;
  return {};
}

base::Status SimulatedWindow::set_menu_bar(std::vector<backend::MenuItemSpec> items) {
  if (auto status = usable(); !status) return status;
  menu_bar = std::move(items);
  return {};
}

base::Status SimulatedWindow::popup_menu(std::vector<backend::MenuItemSpec> items,
                                         std::optional<backend::LogicalPosition> at) {
  if (auto status = usable(); !status) return status;
  if (!visible) return base::make_error("a hidden window cannot show a menu");
  if (items.empty()) return base::make_error("a menu without items cannot be shown");
  // Only finiteness and range are checked, so negative and off-window positions are accepted.
  if (at && (!is_pixel_count(at->x) || !is_pixel_count(at->y))) {
    return base::make_error("the menu's position is not a number of pixels");
  }
  if (!at) {
    // At the pointer, or at the web view's corner where there is none.
    auto window = status();
    if (!window) return window.error();
    // Physical screen coordinates become logical ones relative to the web view. Cursor (1100,
    // 400), client at (100, 80), no menu bar and scale 2 give (500, 160); with no cursor the
    // corner itself gives (0, 0).
    const auto cursor = platform_.cursor_position().value_or(
        backend::Point{window->inner.x + window->webview.x, window->inner.y + window->webview.y});
    at = backend::LogicalPosition{(cursor.x - window->inner.x - window->webview.x) / window->scale_factor,
                                  (cursor.y - window->inner.y - window->webview.y) / window->scale_factor};
  }
  // A new popup replaces any open one without an event.
  popup = Popup{std::move(items), *at};
  platform_.trace(nlohmann::json{{"event", "popup"}, {"window", spec.label}}.dump());
  return {};
}

base::Status SimulatedWindow::destroy() {
  if (auto status = usable(); !status) return status;
  // A second destroy() fails in usable(), so destroyed fires once.
  destroyed = true;
  visible = false;
  platform_.forget(*this);
  // Last: the shell may release this window while it handles the event.
  events_.destroyed();
  return {};
}

// ---- platform

SimulatedPlatform::SimulatedPlatform(SimulatedSetup setup) : setup_(std::move(setup)) {
  const char* control = std::getenv("VANDRELITH_SIM_CONTROL");
  // Tracing, and with it the standard-input control thread, is on only when the variable is
  // exactly "stdio".
  tracing_ = control != nullptr && std::string(control) == "stdio";
}

SimulatedPlatform::~SimulatedPlatform() {
  // The control thread may be blocked in getline on standard input, so it is detached rather than
  // joined, and destruction does not wait for input.
  if (control_thread_.joinable()) control_thread_.detach();
}

base::Status SimulatedPlatform::initialize() {
  // The calling thread becomes the UI thread even when initialization then fails; run_event_loop
  // records it again.
  ui_thread_ = std::this_thread::get_id();
  if (setup_.fail_initialize) return base::make_error("the simulated desktop cannot be reached");
  if (tracing_) start_stdio_control();
  trace(nlohmann::json{{"event", "desktop"}}.dump());
  return {};
}

int SimulatedPlatform::run_event_loop(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    ui_thread_ = std::this_thread::get_id();
    running_ = true;
    // on_ready goes to the front, ahead of tasks posted before the loop started, such as a created
    // window's first load.
    queue_.push_front(std::move(on_ready));
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
    // quitting_ wins over pending work: tasks still queued at quit are dropped unrun.
    if (quitting_) break;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while the task runs, so a task can post, quit or take the mutex itself.
    lock.unlock();
    task();
    lock.lock();
  }
  running_ = false;
  // ended_ makes every later post() fail.
  ended_ = true;
  queue_.clear();
  const int code = exit_code_;
  lock.unlock();
  // Traced after unlocking, because trace takes mutex_ itself.
  trace(nlohmann::json{{"event", "exit"}, {"code", code}}.dump());
  return code;
}

bool SimulatedPlatform::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Refused with false once quit is called or the loop has ended; tasks posted before the loop
    // starts wait in the queue.
    if (ended_ || quitting_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_all();
  return true;
}

void SimulatedPlatform::run_pending() {
  // Runs every task queued so far on the calling thread, without the loop and regardless of
  // quitting_ or ended_. Tasks these post land in the emptied queue and wait for the next call.
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(queue_);
  }
  for (auto& task : tasks) task();
}

void SimulatedPlatform::quit(int exit_code) {
  {
    std::lock_guard lock(mutex_);
    // Only the first call sets the code: quit(1) then quit(0) exits with 1.
    if (quitting_) return;
    quitting_ = true;
    exit_code_ = exit_code;
  }
  wake_.notify_all();
}

bool SimulatedPlatform::is_ui_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == ui_thread_;
}

bool SimulatedPlatform::loop_running() const {
  std::lock_guard lock(mutex_);
  // False from quit onward, even while the loop is still finishing its current task.
  return running_ && !quitting_;
}

void SimulatedPlatform::register_local_content(std::string scheme, backend::LocalContentHandler handler) {
  // A second registration replaces the first.
  local_scheme_ = std::move(scheme);
  local_handler_ = std::move(handler);
}

std::optional<std::string> SimulatedPlatform::local_content_scheme() const { return local_scheme_; }

std::optional<backend::LocalContent> SimulatedPlatform::serve_local(std::string_view path) const {
  // nullopt both when no handler is registered and when the handler returns nothing.
  if (!local_handler_) return std::nullopt;
  return local_handler_(path);
}

base::Result<std::unique_ptr<backend::NativeWindow>> SimulatedPlatform::create_window(const backend::WindowSpec& spec,
                                                                                      backend::WindowEvents& events) {
  if (setup_.fail_window_creation) return base::make_error("the simulated window cannot be created");
  // Sizes are checked before any record, task or trace exists, so a refused spec leaves nothing
  // behind.
  if (auto status = check_sizes(spec); !status) return status.error();
  auto window = std::make_unique<SimulatedWindow>(spec, events, *this);
  // A later window with the same label takes over this entry; forget compares pointers, so the
  // earlier window's removal leaves it alone.
  windows_[spec.label] = window.get();
  // As a real web view does, the window first loads its URL; here the load takes no time.
  (void)post([this, label = spec.label] {
    // Looked up when the task runs, so a window destroyed before the loop reaches the task gets no
    // load events.
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    // With first_loads_wait the document commits, but the load finishes only when a caller calls
    // finish_page_load.
    if (setup_.first_loads_wait) {
      found->second->commit_document();
    } else {
      found->second->reload();
    }
  });
  trace(nlohmann::json{{"event", "window"}, {"window", spec.label}, {"url", spec.url}, {"title", spec.title}}.dump());
  // The caller owns the window; the platform keeps only the raw pointer until forget.
  return std::unique_ptr<backend::NativeWindow>(std::move(window));
}

base::Result<std::unique_ptr<backend::NativeTray>> SimulatedPlatform::create_tray(const backend::TraySpec& spec,
                                                                                  backend::TrayEvents& events) {
  if (setup_.fail_tray_creation) return base::make_error("the simulated tray icon cannot be created");
  // The id is the tray's index key; an empty one is refused.
  if (spec.id.empty()) return base::make_error("a tray icon needs an id");
  if (spec.icon) {
    if (auto status = check_image(*spec.icon); !status) return status.error();
  }
  auto tray = std::make_unique<SimulatedTray>(spec, events, *this);
  trays_[spec.id] = tray.get();
  trace(nlohmann::json{{"event", "tray"}, {"id", spec.id}}.dump());
  return std::unique_ptr<backend::NativeTray>(std::move(tray));
}

base::Result<std::optional<backend::NotificationId>> SimulatedPlatform::show_notification(
    const backend::NotificationSpec& spec) {
  if (spec.app_id.empty()) return base::make_error("a notification needs an application id");
  if (!setup_.notification_server) return base::make_error("the notification was not shown: no notification server");
  backend::NotificationId id = 0;
  {
    std::lock_guard lock(mutex_);
    // Ids count up from next_notification_id_. notifications_ keeps every spec shown, in order,
    // while shown_notifications_ loses entries on close or dismiss.
    id = next_notification_id_++;
    notifications_.push_back(spec);
    shown_notifications_[id] = spec;
  }
  // Wakes wait_for_notifications.
  notified_.notify_all();
  trace(nlohmann::json{{"event", "notification"}, {"title", spec.title}, {"body", spec.body}}.dump());
  // As on a desktop, the UI thread only hands the notification over, and does not learn the server's id.
  if (is_ui_thread()) return std::optional<backend::NotificationId>();
  return std::optional<backend::NotificationId>(id);
}

bool SimulatedPlatform::notification_server_available() { return setup_.notification_server; }

base::Status SimulatedPlatform::close_notification(backend::NotificationId id) {
  if (!setup_.notification_server) return base::make_error("no notification server");
  // An unknown or already closed id fails; a successful close sends kClosed to the listener.
  if (!end_notification(id)) {
    return base::make_error("the notification server did not do CloseNotification: " + std::to_string(id) +
                            " is not shown");
  }
  return {};
}

void SimulatedPlatform::set_notification_listener(backend::NotificationListener listener) {
  std::lock_guard lock(mutex_);
  notification_listener_ = std::move(listener);
}

std::map<backend::NotificationId, backend::NotificationSpec> SimulatedPlatform::shown_notifications() const {
  std::lock_guard lock(mutex_);
  return shown_notifications_;
}

bool SimulatedPlatform::dismiss_notification(backend::NotificationId id) { return end_notification(id); }

bool SimulatedPlatform::pick_notification_action(backend::NotificationId id, const std::string& action) {
  backend::NotificationListener listener;
  {
    std::lock_guard lock(mutex_);
    auto shown = shown_notifications_.find(id);
    if (shown == shown_notifications_.end()) return false;
    const auto& actions = shown->second.actions;
    // Only an action the shown spec lists is accepted, and the notification stays shown
    // afterwards.
    if (std::none_of(actions.begin(), actions.end(), [&](const auto& a) { return a.id == action; })) return false;
    listener = notification_listener_;
  }
  // The listener is copied under the lock and called after it, so it may call back into the
  // platform.
  if (listener) listener({backend::NotificationEvent::Kind::kActionInvoked, id, action});
  return true;
}

bool SimulatedPlatform::end_notification(backend::NotificationId id) {
  backend::NotificationListener listener;
  {
    std::lock_guard lock(mutex_);
    // erase returns 0 for an unknown id, so a second close or dismiss of the same id reports
    // nothing.
    if (shown_notifications_.erase(id) == 0) return false;
    listener = notification_listener_;
  }
  if (listener) listener({backend::NotificationEvent::Kind::kClosed, id, {}});
  return true;
}

base::Status SimulatedPlatform::open_url(std::string_view url) {
  // Only emptiness and embedded NULs are checked; any other text counts as a URL and is recorded.
  if (url.empty() || url.find('\0') != std::string_view::npos) return base::make_error("not a URL");
  if (setup_.fail_open_url) return base::make_error("no handler for this URL");
  {
    std::lock_guard lock(mutex_);
    opened_urls_.emplace_back(url);
  }
  trace(nlohmann::json{{"event", "open_url"}, {"url", url}}.dump());
  return {};
}

base::Status SimulatedPlatform::reveal_item(std::string_view path) {
  const std::string text(path);
  // Only paths starting with '/' are accepted, so relative paths are refused.
  if (text.empty() || text.find('\0') != std::string::npos || text.front() != '/') {
    return base::make_error("not an absolute path: " + text);
  }
  std::error_code error;
  // symlink_status does not follow links, so a dangling symlink still counts as existing; a failed
  // query yields a status that exists() reports as false.
  if (!std::filesystem::exists(std::filesystem::symlink_status(text, error))) {
    return base::make_error("no such file or folder: " + text);
  }
  // This desktop has no file manager: the folder opens with the default handler.
  return open_url(file_uri(std::filesystem::path(text).parent_path().string()));
}

std::vector<backend::MonitorInfo> SimulatedPlatform::monitors() {
  // The primary monitor comes first, then the others in setup order.
  std::vector<backend::MonitorInfo> all{setup_.monitor};
  all.insert(all.end(), setup_.other_monitors.begin(), setup_.other_monitors.end());
  return all;
}

std::optional<backend::Point> SimulatedPlatform::cursor_position() {
  // move_cursor changes the cursor under the same mutex.
  std::lock_guard lock(mutex_);
  return setup_.cursor;
}

void SimulatedPlatform::move_cursor(backend::Point to) {
  std::lock_guard lock(mutex_);
  setup_.cursor = to;
}

void SimulatedPlatform::forget(const SimulatedWindow& window) {
  auto found = windows_.find(window.spec.label);
  // Erases only while the entry still points at this object, so a later window with the same label
  // keeps its entry.
  if (found != windows_.end() && found->second == &window) windows_.erase(found);
}

void SimulatedPlatform::forget(const SimulatedTray& tray) {
  auto found = trays_.find(tray.spec.id);
  if (found != trays_.end() && found->second == &tray) trays_.erase(found);
}

SimulatedWindow* SimulatedPlatform::window(const std::string& label) {
  auto found = windows_.find(label);
  // A non-owning pointer, or null for an unknown or forgotten label.
  return found == windows_.end() ? nullptr : found->second;
}

SimulatedTray* SimulatedPlatform::tray(const std::string& id) {
  auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second;
}

std::vector<std::string> SimulatedPlatform::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

std::vector<backend::NotificationSpec> SimulatedPlatform::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<backend::NotificationSpec> SimulatedPlatform::wait_for_notifications(std::size_t count,
                                                                                 std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns after the timeout even if fewer have arrived, so the caller must check the size.
  // Closed notifications still count.
  notified_.wait_for(lock, timeout, [&] { return notifications_.size() >= count; });
  return notifications_;
}

void SimulatedPlatform::trace(const std::string& json_line) {
  // Untraced runs return before taking the mutex; the lock keeps lines written from different
  // threads from interleaving.
  if (!tracing_) return;
  std::lock_guard lock(mutex_);
  std::fprintf(stdout, "%s\n", json_line.c_str());
  std::fflush(stdout);
}

// Headless runs: one command a line on standard input, each run on the UI thread:
//   close <label> | minimize <label> | navigate <label> <url> | tray <id> <item> | state <label>
void SimulatedPlatform::start_stdio_control() {
  // The reader thread only parses. Each command runs later as a posted task on the UI thread,
  // where window lookups and events belong.
  control_thread_ = std::thread([this] {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string verb, first, second;
      // Words past the third are ignored, so a URL containing a space is cut at it.
      words >> verb >> first >> second;
      // Once the loop has quit, post returns false and the command is dropped without a trace.
      post([this, verb, first, second] {
        // An unknown tray id or item is ignored without a trace, unlike an unknown window.
        if (verb == "tray") {
          if (auto* tray_record = tray(first)) tray_record->choose(second);
          return;
        }
        SimulatedWindow* target = window(first);
        if (target == nullptr) {
          trace(nlohmann::json{{"event", "error"}, {"message", "no window " + first}}.dump());
          return;
        }
        if (verb == "close") target->request_close();
        if (verb == "minimize") target->minimize();
        // navigate only asks the shell, and its answer is not traced.
        if (verb == "navigate") target->request_navigation(second);
        if (verb == "state") {
          trace(nlohmann::json{{"event", "state"},
                               {"window", first},
                               {"visible", target->visible},
                               {"minimized", target->minimized},
                               {"focused", target->focused},
                               {"url", target->current}}
                    .dump());
        }
      });
    }
  });
}

}  // namespace shell::sim
