/*
 * Implements Platform over GTK. initialize connects to the display and binds the UiLoop to the
 * calling thread, and the calls that query GDK or GTK check initialized_ first, returning an empty
 * result or an error before it. Monitor and cursor queries turn GDK's application pixels into
 * physical pixels by the monitor's scale factor. Windows and trays are made by create_gtk_window
 * and create_gtk_tray on the shared loop, and notifications go to the Notifier. reveal_item asks
 * the file manager over D-Bus and otherwise opens the parent folder through open_url.
 */
#include "shell/backend/gtk/gtk_platform.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/gtk_tray.h"
#include "shell/backend/gtk/gtk_window.h"
#include "shell/backend/gtk/x11_window_manager.h"

namespace shell::backend::gtk {
namespace {

// When both variables are unset or empty, the message says so; otherwise it names DISPLAY if set,
// else WAYLAND_DISPLAY. With DISPLAY=":1", it reads "cannot connect to the display :1".
std::string no_display_message() {
  const char* x11 = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    return "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return std::string("cannot open a window: cannot connect to the display ") + (x11 && *x11 ? x11 : wayland);
}

// How long the file manager may take to answer before the folder is opened instead.
constexpr int kFileManagerTimeoutMs = 3000;

// Asks the session's file manager to show the item selected in its folder; false where none answers.
bool show_in_file_manager(const char* uri) {
  // The calling thread blocks on the session bus, for the call itself for up to
  // kFileManagerTimeoutMs.
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  // A null-terminated array for the "^as" format; the second argument is an empty string.
  const char* uris[] = {uri, nullptr};
  GVariant* answer =
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, nullptr);
  // An error of any kind, including no owner of the name or a timeout, gives no answer; the
  // reply's body is not read.
  if (!answer) return false;
  g_variant_unref(answer);
  return true;
}

// The origin is scaled too: a monitor at x=1920 with scale 2 is reported at x=3840.
Rect physical(const GdkRectangle& area, int scale) {
  return Rect{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

// GDK measures in application pixels, the scale factor's multiple of which are physical pixels.
int scale_of(GdkMonitor* monitor) { return std::max(1, gdk_monitor_get_scale_factor(monitor)); }

// The name stays empty when GDK reports no model or an empty one.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  MonitorInfo info;
  const int scale = scale_of(monitor);
  GdkRectangle geometry{};
  GdkRectangle workarea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  info.monitor = physical(geometry, scale);
  info.work_area = physical(workarea, scale);
  info.scale_factor = scale;
  // On X11 GDK gives a monitor its output's name as its model.
  if (const char* model = gdk_monitor_get_model(monitor); model && *model) info.name = model;
  return info;
}

}  // namespace

GtkPlatform::GtkPlatform() = default;

GtkPlatform::~GtkPlatform() = default;

// A second call returns success without doing anything. A failed gtk_init_check leaves
// initialized_ false, so every guarded call below keeps failing. The thread that succeeds here
// becomes the UI thread.
base::Status GtkPlatform::initialize() {
  if (initialized_) return {};
  // GTK names the windows' class after the program.
  if (!g_get_prgname()) g_set_prgname(program_invocation_short_name);
  if (!gtk_init_check(nullptr, nullptr)) return base::make_error(no_display_message());
  loop_.bind_to_current_thread();
  initialized_ = true;
  return {};
}

// Returns 1 without running when initialize has not succeeded or when called off the thread that
// ran it.
int GtkPlatform::run_event_loop(std::function<void()> on_ready) {
  if (!initialized_ || !loop_.is_ui_thread()) return 1;
  return loop_.run(std::move(on_ready));
}

bool GtkPlatform::post(std::function<void()> task) { return loop_.post(std::move(task)); }

void GtkPlatform::quit(int exit_code) { loop_.quit(exit_code); }

bool GtkPlatform::is_ui_thread() const { return loop_.is_ui_thread(); }

// Tries the primary monitor, then the one at (0, 0), then the first by index; empty when none is
// found.
MonitorInfo GtkPlatform::primary_monitor() {
  GdkDisplay* display = initialized_ ? gdk_display_get_default() : nullptr;
  if (!display) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  return monitor_info(monitor);
}

// Monitors come in GDK's index order; null ones are skipped.
std::vector<MonitorInfo> GtkPlatform::monitors() {
  std::vector<MonitorInfo> all;
  GdkDisplay* display = initialized_ ? gdk_display_get_default() : nullptr;
  if (!display) return all;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) all.push_back(monitor_info(monitor));
  }
  return all;
}

// GDK gives the position in application pixels; it is scaled by the factor of the monitor under
// the pointer, or by 1 when none is there. At (500, 300) on a scale-2 monitor, the result is
// (1000, 600).
std::optional<Point> GtkPlatform::cursor_position() {
  GdkDisplay* display = initialized_ ? gdk_display_get_default() : nullptr;
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? scale_of(monitor) : 1;
  return Point{x * scale, y * scale};
}

// "Adwaita-dark" gives kDark even with prefer-dark off; with no theme name, only prefer-dark can
// make it dark.
std::optional<Theme> GtkPlatform::theme() {
  GtkSettings* settings = initialized_ ? gtk_settings_get_default() : nullptr;
  if (!settings) return std::nullopt;
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name, nullptr);
  const GCharPtr name(raw_name);
  // A theme's dark variant is named "<theme>-dark" (or "<theme>:dark" through GTK_THEME).
  const std::string_view theme_name = name ? std::string_view(name.get()) : std::string_view();
  const bool dark_name = theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return prefer_dark || dark_name ? Theme::kDark : Theme::kLight;
}

FrameExtents GtkPlatform::decorated_frame_extents() {
  if (!initialized_) return {};
  return query_decorated_frame_extents();
}

void GtkPlatform::register_local_content(std::string scheme, LocalContentHandler handler) {
  contexts_.register_scheme(std::move(scheme), std::move(handler));
}

base::Result<std::unique_ptr<NativeWindow>> GtkPlatform::create_window(const WindowSpec& spec, WindowEvents& events) {
  if (!initialized_) return base::make_error("the desktop is not connected");
  return create_gtk_window(spec, events, loop_, contexts_);
}

base::Result<std::unique_ptr<NativeTray>> GtkPlatform::create_tray(const TraySpec& spec, TrayEvents& events) {
  if (!initialized_) return base::make_error("the desktop is not connected");
  return create_gtk_tray(spec, events, loop_);
}

// Rejected before the notifier is involved at all.
base::Result<std::optional<NotificationId>> GtkPlatform::show_notification(const NotificationSpec& spec) {
  if (spec.app_id.empty()) return base::make_error("a notification needs an application id");
  // The UI thread hands it over and goes on; any other thread waits for the server's answer.
  return notifier_.show(spec, !loop_.is_ui_thread());
}

bool GtkPlatform::notification_server_available() { return notifier_.server_available(); }

base::Status GtkPlatform::close_notification(NotificationId id) { return notifier_.close(id); }

void GtkPlatform::set_notification_listener(NotificationListener listener) {
  notifier_.set_listener(std::move(listener));
}

// A NUL inside the text would cut the C string passed on, so such text is refused, as is empty
// text.
base::Status GtkPlatform::open_url(std::string_view url) {
  const std::string text(url);
  if (text.empty() || text.find('\0') != std::string::npos) return base::make_error("not a URL");
  // GDK's launch context (startup notification) is for the UI thread only.
  GObjectPtr<GAppLaunchContext> launch;
  if (initialized_ && loop_.is_ui_thread()) {
    launch.reset(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gdk_display_get_default())));
  }
  GError* raw_error = nullptr;
  // The handler gets the URL as one argument of its command line; no shell is involved.
  const gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), launch.get(), &raw_error);
  GErrorPtr error(raw_error);
  // GLib's message is appended, or "no handler" when it gave none.
  if (!launched) return base::make_error("cannot open " + text + ": " + error_text(error.get(), "no handler"));
  return {};
}

// The path must be non-empty, absolute and free of NULs.
base::Status GtkPlatform::reveal_item(std::string_view path) {
  const std::string text(path);
  if (text.empty() || text.find('\0') != std::string::npos || !g_path_is_absolute(text.c_str())) {
    return base::make_error("not an absolute path: " + text);
  }
  std::error_code error;
  // symlink_status does not follow links, so a dangling symlink counts as existing and is itself
  // revealed. With the error_code overload, a failure to stat reads as not existing rather than
  // throwing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(text, error))) {
    return base::make_error("no such file or folder: " + text);
  }
  GCharPtr uri(g_filename_to_uri(text.c_str(), nullptr, nullptr));
  if (!uri) return base::make_error("cannot name " + text + " as a URI");
  if (show_in_file_manager(uri.get())) return {};
  // For "/home/a/b.txt", the folder opened is "/home/a".
  GCharPtr folder(g_path_get_dirname(text.c_str()));
  GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!folder_uri) return base::make_error("cannot name the folder of " + text + " as a URI");
  return open_url(folder_uri.get());
}

}  // namespace shell::backend::gtk

namespace shell::backend {

// The platform returned is not yet initialized; initialize must succeed before it can open
// windows.
std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace shell::backend
