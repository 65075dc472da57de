/*
 * GtkPlatform ties the backend's parts together: it records whether initialize succeeded, and owns
 * the UiLoop for the UI thread, the web contexts built on that loop and the notifier.
 */
#pragma once
// The desktop backend on GTK 3, WebKitGTK 4.1, an application indicator and libnotify.
#include <memory>

#include "shell/backend/gtk/notifier.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/backend/gtk/web_contexts.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class GtkPlatform final : public Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;

  base::Status initialize() override;
  int run_event_loop(std::function<void()> on_ready) override;
  bool post(std::function<void()> task) override;
  void quit(int exit_code) override;
  bool is_ui_thread() const override;

  MonitorInfo primary_monitor() override;
  std::vector<MonitorInfo> monitors() override;
  std::optional<Point> cursor_position() override;
  std::optional<Theme> theme() override;
  FrameExtents decorated_frame_extents() override;

  void register_local_content(std::string scheme, LocalContentHandler handler) override;
  base::Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec, WindowEvents& events) override;
  base::Result<std::unique_ptr<NativeTray>> create_tray(const TraySpec& spec, TrayEvents& events) override;
  base::Result<std::optional<NotificationId>> show_notification(const NotificationSpec& spec) override;
  bool notification_server_available() override;
  base::Status close_notification(NotificationId id) override;
  void set_notification_listener(NotificationListener listener) override;
  base::Status open_url(std::string_view url) override;
  base::Status reveal_item(std::string_view path) override;

 private:
  // Set only by a successful initialize and never cleared.
  bool initialized_ = false;
  UiLoop loop_;
  // Takes a reference to loop_, so loop_ must stay declared above it: it is then built before
  // contexts_ and destroyed after it.
  WebContexts contexts_{loop_};
  Notifier notifier_;
};

}  // namespace shell::backend::gtk
