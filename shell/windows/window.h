#pragma once
// Windows with one web view each, as handles that are cheap to copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url/url.h"
#include "shell/backend/platform.h"

namespace shell {

namespace detail {
struct WindowState;
struct AppState;
}  // namespace detail

class AppHandle;

class WindowEvent {
 public:
  // kDocumentCommitted: the web view shows a new document (a load or a reload), which knows nothing of the earlier
  // document's listeners and resource ids.
  enum class Kind { kCloseRequested, kDestroyed, kFocused, kUnfocused, kDocumentCommitted };

  explicit WindowEvent(Kind kind, bool* close_prevented = nullptr) : kind_(kind), close_prevented_(close_prevented) {}
  Kind kind() const { return kind_; }
  // For a close request: keeps the window open.
  void prevent_close() const {
    if (close_prevented_ != nullptr) *close_prevented_ = true;
  }

 private:
  Kind kind_;
  bool* close_prevented_;
};

class Window {
 public:
  const std::string& label() const;
  AppHandle app() const;

  // Window operations. Called on the UI thread they take effect before they return; from another thread they are
  // posted to it and not awaited.
  base::Status show() const;
  base::Status hide() const;
  base::Status unminimize() const;
  base::Status set_focus() const;
  // A count to show, or nothing to remove the badge.
  base::Status set_badge_count(std::optional<std::int64_t> count) const;
  base::Status eval(std::string script) const;
  base::Status toggle_maximize() const;
  base::Status toggle_devtools() const;
  // The menu bar above the web view shows these items; an empty list takes it away.
  base::Status set_menu_bar(std::vector<backend::MenuItemSpec> items) const;
  // A context menu over the web view, at `at` (logical pixels from the web view's corner) or at the mouse pointer.
  base::Status popup_menu(std::vector<backend::MenuItemSpec> items, std::optional<backend::LogicalPosition> at) const;
  // The window as the desktop shows it now. Read on the UI thread only: elsewhere it is an error.
  base::Result<backend::WindowStatus> status() const;
  // The status without its geometry, as the backend's state(): cheaper where only the title or a flag is wanted.
  base::Result<backend::WindowStatus> status_without_geometry() const;

  // The web view's current URL, as the native side knows it.
  std::string url() const;
  std::size_t webview_count() const { return 1; }

  void on_window_event(std::function<void(const WindowEvent&)> listener) const;

  bool operator==(const Window& other) const { return state_ == other.state_; }

  explicit Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}
  const std::shared_ptr<detail::WindowState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::WindowState> state_;
};

struct DownloadEvent {
  enum class Kind { kRequested, kFinished };
  Kind kind = Kind::kRequested;
  base::Url url;
  // Requested: the destination the web view proposes (empty when none); the handler may replace it.
  std::string destination;
  // Finished: the final path, if any, and whether the download succeeded.
  std::optional<std::string> path;
  bool success = false;
};

using NavigationHandler = std::function<bool(const base::Url& target)>;
// Receives the calling web view's window; true lets the download go on to `event.destination`.
using DownloadHandler = std::function<bool(Window webview, DownloadEvent& event)>;
// Called on the UI thread each time the window's page has finished loading (also after a failed load).
using PageLoadHandler = std::function<void(const base::Url& url)>;

// Adds a handler called with every window built from now on, right after it is made, on the thread that built it.
void on_window_created(const AppHandle& app, std::function<void(const Window&)> handler);

class WebviewWindowBuilder {
 public:
  WebviewWindowBuilder(const AppHandle& app, std::string label, base::Url url);
  WebviewWindowBuilder& title(std::string title);
  WebviewWindowBuilder& inner_size(double width, double height);
  WebviewWindowBuilder& min_inner_size(double width, double height);
  WebviewWindowBuilder& center();
  WebviewWindowBuilder& user_agent(std::string user_agent);
  WebviewWindowBuilder& data_directory(std::string path);
  WebviewWindowBuilder& on_navigation(NavigationHandler handler);
  WebviewWindowBuilder& on_download(DownloadHandler handler);
  WebviewWindowBuilder& on_page_load(PageLoadHandler handler);
  WebviewWindowBuilder& initialization_script(std::string script);
  // Creates the window (shown) with its web view on the first URL.
  base::Result<Window> build();

 private:
  std::shared_ptr<detail::AppState> app_;
  backend::WindowSpec spec_;
  bool center_ = false;
  NavigationHandler navigation_;
  DownloadHandler download_;
  PageLoadHandler page_load_;
};

}  // namespace shell
