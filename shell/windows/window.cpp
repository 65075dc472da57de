/*
 * Provides Window handles over a shared WindowState, which is the backend's event sink for one
 * native window with one web view. WebviewWindowBuilder::build assembles a WindowSpec with the
 * bridge and start scripts and an optional centred position. It then creates the native window,
 * registers the state in the application's windows map by label and calls the window-created
 * handlers. Window operations go through on_ui, which runs them at once on the UI thread or else
 * posts them, while status reads go through read_status, which only works on the UI thread.
 * WindowState turns backend callbacks into WindowEvent dispatches, navigation, download and
 * page-load decisions, page messages and menu events, and destroyed() removes the window from the
 * map.
 */
#include "shell/windows/window.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "shell/app/app_handle.h"
#include "shell/bridge/bridge_scripts.h"
#include "shell/bridge/command_bridge.h"
#include "shell/detail/app_state.h"
#include "shell/detail/guard.h"
#include "shell/detail/window_state.h"
#include "shell/bridge/local_content.h"
#include "shell/windows/tray.h"
#include "shell/windows/window_geometry.h"

namespace shell {
namespace {

// Runs op on the UI thread: at once when called there, else posted and not awaited.
base::Status on_ui(const std::shared_ptr<detail::WindowState>& state,
                   std::function<base::Status(backend::NativeWindow&)> op) {
  auto app = state->app.lock();
  if (!app) return base::make_error("the application has ended");
  if (app->platform->is_ui_thread()) {
    // Checked only on the UI thread; a posted operation checks again when it runs, since the
    // window may close in between.
    if (!state->native) return base::make_error("the window is closed");
    return op(*state->native);
  }
  // The queued closure holds only a weak pointer, so a pending operation does not keep a closed
  // window's state alive. If the state is gone or the window is closed when the closure runs, op
  // is dropped, and any error op returns there is discarded.
  std::weak_ptr<detail::WindowState> weak = state;
  const bool posted = app->platform->post([weak, op = std::move(op)] {
    if (auto window = weak.lock(); window && window->native) (void)op(*window->native);
  });
  if (!posted) return base::make_error("the event loop has ended");
  // Success here means only that the operation was queued, not that it worked.
  return {};
}

}  // namespace

const std::string& Window::label() const { return state_->label; }

AppHandle Window::app() const { return AppHandle(state_->app.lock()); }

base::Status Window::show() const {
  return on_ui(state_, [](backend::NativeWindow& w) { return w.show(); });
}
base::Status Window::hide() const {
  return on_ui(state_, [](backend::NativeWindow& w) { return w.hide(); });
}
base::Status Window::unminimize() const {
  return on_ui(state_, [](backend::NativeWindow& w) { return w.unminimize(); });
}
base::Status Window::set_focus() const {
  return on_ui(state_, [](backend::NativeWindow& w) { return w.set_focus(); });
}
base::Status Window::set_badge_count(std::optional<std::int64_t> count) const {
  return on_ui(state_, [count](backend::NativeWindow& w) { return w.set_badge_count(count); });
}
base::Status Window::eval(std::string script) const {
  // The script is moved into the closure because a posted operation runs after this call has
  // returned.
  return on_ui(state_, [script = std::move(script)](backend::NativeWindow& w) { return w.eval_script(script); });
}

base::Status Window::toggle_maximize() const {
  return on_ui(state_, [](backend::NativeWindow& w) { return w.toggle_maximize(); });
}
base::Status Window::toggle_devtools() const {
  return on_ui(state_, [](backend::NativeWindow& w) { return w.toggle_devtools(); });
}

base::Status Window::set_menu_bar(std::vector<backend::MenuItemSpec> items) const {
  return on_ui(state_, [items = std::move(items)](backend::NativeWindow& w) { return w.set_menu_bar(items); });
}
base::Status Window::popup_menu(std::vector<backend::MenuItemSpec> items,
                                std::optional<backend::LogicalPosition> at) const {
  return on_ui(state_, [items = std::move(items), at](backend::NativeWindow& w) { return w.popup_menu(items, at); });
}

namespace {

// geometry selects the backend's status() (with geometry) or its cheaper state(). The error checks
// match on_native's in the tray code: nothing is posted.
base::Result<backend::WindowStatus> read_status(const std::shared_ptr<detail::WindowState>& state, bool geometry) {
  auto app = state->app.lock();
  if (!app) return base::make_error("the application has ended");
  if (!app->platform->is_ui_thread()) return base::make_error("a window's state is read on the UI thread");
  if (!state->native) return base::make_error("the window is closed");
  return geometry ? state->native->status() : state->native->state();
}

}  // namespace

base::Result<backend::WindowStatus> Window::status() const { return read_status(state_, true); }

base::Result<backend::WindowStatus> Window::status_without_geometry() const { return read_status(state_, false); }

// Runs without the UI-thread check and returns an empty string once the window is closed.
std::string Window::url() const { return state_->native ? state_->native->current_url() : std::string(); }

void Window::on_window_event(std::function<void(const WindowEvent&)> listener) const {
  std::lock_guard lock(state_->listeners_mutex);
  state_->listeners.push_back(std::move(listener));
}

namespace detail {

void WindowState::dispatch(const WindowEvent& event) {
  // Listeners are copied under the lock and called without it, so a listener may add another; a
  // listener added during a dispatch first hears the next event.
  std::vector<std::function<void(const WindowEvent&)>> targets;
  {
    std::lock_guard lock(listeners_mutex);
    targets = listeners;
  }
  for (const auto& listener : targets) listener(event);
}

// Returns true to let the window close. It does so at once if the application state is gone;
// otherwise a listener that calls prevent_close keeps the window open.
bool WindowState::close_requested() {
  auto state = app.lock();
  if (!state) return true;
  return guarded(
      *state,
      [&] {
        bool prevented = false;
        // prevented lives in this frame and the event only points to it, so a listener must not
        // keep the event to call prevent_close after dispatch returns.
        dispatch(WindowEvent(WindowEvent::Kind::kCloseRequested, &prevented));
        return !prevented;
      },
      false);
}

// Listeners hear kDestroyed first; then the web view's event registrations are dropped, and last
// the window leaves the map by its label.
void WindowState::destroyed() {
  auto state = app.lock();
  if (!state) return;
  guarded_void(*state, [&] { dispatch(WindowEvent(WindowEvent::Kind::kDestroyed)); });
  state->events.remove_webview(label);
  std::shared_ptr<WindowState> keep_alive;
  {
    std::lock_guard lock(state->windows_mutex);
    auto found = state->windows.find(label);
    if (found != state->windows.end()) {
      keep_alive = found->second;
      state->windows.erase(found);
    }
  }
  // The backend is still inside this call: release the window once it has returned.
  if (keep_alive) (void)state->platform->post([keep_alive] {});
}

// The new document's URL is not used here.
void WindowState::document_committed(std::string_view) {
  auto state = app.lock();
  if (!state) return;
  // Delivered to the new document, the earlier one's listeners would only call its handler numbers by chance.
  state->events.remove_webview(label);
  guarded_void(*state, [&] { dispatch(WindowEvent(WindowEvent::Kind::kDocumentCommitted)); });
}

void WindowState::focus_changed(bool focused) {
  auto state = app.lock();
  if (!state) return;
  guarded_void(*state,
               [&] { dispatch(WindowEvent(focused ? WindowEvent::Kind::kFocused : WindowEvent::Kind::kUnfocused)); });
}

// True lets the navigation go on. It is blocked once the application has ended and allowed when no
// navigation handler was set.
bool WindowState::navigation_requested(std::string_view target_url) {
  auto state = app.lock();
  if (!state) return false;
  return guarded(
      *state,
      [&] {
        auto target = base::Url::parse(target_url);
        // A target the parser cannot read is the web view's business, not the policy's.
        if (!target || !navigation) return true;
        return navigation(*target);
      },
      false);
}

// The decision pairs whether to allow the download with its destination. An ended application or
// an unparsable URL refuses it, and no handler allows it to the proposed destination. Otherwise
// the handler gets the event by reference and may rewrite destination. For example, a proposal of
// "a.zip" rewritten to "b.zip" with true returned gives {true, "b.zip"}.
backend::DownloadDecision WindowState::download_requested(std::string_view url, std::string proposed_destination) {
  auto state = app.lock();
  if (!state) return {false, {}};
  return guarded(
      *state,
      [&]() -> backend::DownloadDecision {
        auto parsed = base::Url::parse(url);
        if (!parsed) return {false, {}};
        if (!download) return {true, std::move(proposed_destination)};
        DownloadEvent event{DownloadEvent::Kind::kRequested, *parsed, std::move(proposed_destination), std::nullopt,
                            false};
        // shared_from_this needs the state to be owned by a shared_ptr, which build's make_shared
        // provides.
        const bool allow = download(Window(shared_from_this()), event);
        return {allow, std::move(event.destination)};
      },
      backend::DownloadDecision{false, {}});
}

void WindowState::download_finished(std::string_view url, std::optional<std::string> path, bool success) {
  auto state = app.lock();
  if (!state) return;
  guarded_void(*state, [&] {
    auto parsed = base::Url::parse(url);
    if (!parsed || !download) return;
    // The finished event has no destination, and the handler's return value is ignored.
    DownloadEvent event{DownloadEvent::Kind::kFinished, *parsed, {}, std::move(path), success};
    (void)download(Window(shared_from_this()), event);
  });
}

void WindowState::page_message(std::string_view sender_origin, std::string_view message, backend::PageReply reply) {
  auto state = app.lock();
  if (!state) return;
  guarded_void(*state, [&] {
    handle_page_message(AppHandle(state), Window(shared_from_this()), sender_origin, message, std::move(reply));
  });
}

void WindowState::page_load_finished(std::string_view url) {
  auto state = app.lock();
  // The page-load handler is only called when one was set and the URL parses; other loads pass
  // silently.
  if (!state || !page_load) return;
  auto parsed = base::Url::parse(url);
  if (!parsed) return;
  guarded_void(*state, [&] { page_load(*parsed); });
}

void WindowState::menu_item_activated(std::string id) {
  auto state = app.lock();
  if (!state) return;
  // The same road as a tray menu's choice: every menu-event handler of the application.
  dispatch_menu_event(AppHandle(state), id);
}

}  // namespace detail

// Taken under windows_mutex; build copies this list under the same lock after it registers a
// window.
void on_window_created(const AppHandle& app, std::function<void(const Window&)> handler) {
  std::lock_guard lock(app.raw()->windows_mutex);
  app.raw()->window_created_handlers.push_back(std::move(handler));
}

WebviewWindowBuilder::WebviewWindowBuilder(const AppHandle& app, std::string label, base::Url url) : app_(app.raw()) {
  spec_.label = std::move(label);
  // Only the URL's href string is kept in the spec.
  spec_.url = url.href();
}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
  spec_.title = std::move(title);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
  spec_.inner_size = {width, height};
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double width, double height) {
  spec_.min_inner_size = backend::LogicalSize{width, height};
  return *this;
}
// Only sets a flag; build computes the position from the final inner size, so the order of
// center() and inner_size() does not matter.
WebviewWindowBuilder& WebviewWindowBuilder::center() {
  center_ = true;
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::user_agent(std::string user_agent) {
  spec_.user_agent = std::move(user_agent);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::data_directory(std::string path) {
  spec_.data_directory = std::move(path);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHandler handler) {
  navigation_ = std::move(handler);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_download(DownloadHandler handler) {
  download_ = std::move(handler);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::on_page_load(PageLoadHandler handler) {
  page_load_ = std::move(handler);
  return *this;
}
WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script) {
  // Kept in call order and placed after the shell's scripts and the label script in build.
  spec_.start_scripts.push_back(std::move(script));
  return *this;
}

base::Result<Window> WebviewWindowBuilder::build() {
  {
    // Checked and released before the native window is created; the label is entered into the map
    // only after creation succeeds.
    std::lock_guard lock(app_->windows_mutex);
    if (app_->windows.contains(spec_.label)) {
      return base::make_error("a window with the label \"" + spec_.label + "\" already exists");
    }
  }
  // Built on a copy, so spec_ keeps only the builder's own scripts.
  backend::WindowSpec spec = spec_;
  spec.bridge_channel = std::string(kBridgeChannel);
  spec.bridge_script = bridge_world_script(kBridgeChannel, app_->invoke_key);
  // The shell's own scripts first, then the plugins', then the page API, then this window's own, which begin with
  // the web view's label: the page API's objects of the current window and web view carry it.
  std::vector<std::string> scripts = web_view_start_scripts(AppHandle(app_));
  // dump(-1, ' ', true) writes the label as a compact JSON string with non-ASCII escaped, which is
  // also a valid script string literal: the label main becomes "main". A property defined this way
  // is not writable.
  scripts.push_back("Object.defineProperty(window, \"__VANDRELITH_WEBVIEW_LABEL__\", {value: " +
                    nlohmann::json(spec_.label).dump(-1, ' ', true) + "});\n");
  scripts.insert(scripts.end(), spec_.start_scripts.begin(), spec_.start_scripts.end());
  spec.start_scripts = std::move(scripts);
  // For an 800×600 inner size at scale 2, with an 8-pixel left and right frame, a 31-pixel top
  // frame and a 3840×2160 work area at the origin, the outer size is 1616×1231. The corner is then
  // (1112, 464), truncated from 464.5, and the logical position is (556, 232).
  if (center_) {
    const backend::MonitorInfo monitor = app_->platform->primary_monitor();
    // An undecorated window adds no frame to the size being centred.
    const backend::FrameExtents frame =
        spec.decorated ? app_->platform->decorated_frame_extents() : backend::FrameExtents{};
    const PhysicalPosition corner = centred_position(monitor, frame, spec.inner_size);
    spec.position = backend::LogicalPosition{corner.x / monitor.scale_factor, corner.y / monitor.scale_factor};
  }

  auto state = std::make_shared<detail::WindowState>();
  state->app = app_;
  state->label = spec.label;
  // The handlers are moved out, so after build the builder no longer holds them.
  state->navigation = std::move(navigation_);
  state->download = std::move(download_);
  state->page_load = std::move(page_load_);
  auto native = app_->platform->create_window(spec, *state);
  // On failure nothing is registered and no window-created handler is called.
  if (!native) return native.error();
  state->native = std::move(*native);
  std::vector<std::function<void(const Window&)>> created;
  {
    std::lock_guard lock(app_->windows_mutex);
    app_->windows.emplace(state->label, state);
    created = app_->window_created_handlers;
  }
  const Window window(state);
  // Called on the building thread, after the lock is released, so a handler may build another
  // window.
  for (const auto& handler : created) detail::guarded_void(*app_, [&] { handler(window); });
  return window;
}

}  // namespace shell
