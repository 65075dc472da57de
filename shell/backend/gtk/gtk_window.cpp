/*
 * Puts a WebKit web view inside a top-level GTK window and offers it to the shell through
 * NativeWindow. create_gtk_window checks the spec's sizes and builds a shared WindowCore holding
 * the content manager, view, window and layout box. It connects GTK signal handlers that receive
 * the raw core pointer, then wraps the core in GtkNativeWindow. Each handler takes a
 * shared_from_this copy for its own duration and reaches the shell through WindowEvents inside the
 * loop's guard. Window operations first require the UI thread and a window not yet destroyed.
 * WindowCore::release disconnects by data pointer and drops the core's references; the destructor
 * runs it on the UI thread, posting it there when called from elsewhere.
 */
#include "shell/backend/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "shell/backend/gtk/g_ptr.h"
#include "shell/backend/gtk/ui_loop.h"
#include "shell/backend/gtk/web_contexts.h"
#include "shell/backend/gtk/window_core.h"
#include "shell/backend/gtk/x11_window_manager.h"

namespace shell::backend::gtk {
namespace {

// Key under which attach_window stores a heap weak_ptr on the view; window_of reads it back and
// release clears it.
constexpr const char* kWindowKey = "vandrelith-window";

// Destroy notify for that data: frees only the weak_ptr, never the core it points to.
void delete_weak_core(gpointer core) { delete static_cast<std::weak_ptr<WindowCore>*>(core); }

// Logical pixels as GTK takes them; false for a value that is not a finite number of pixels.
bool to_pixels(double value, int& out) {
  // Half of int's range, so two accepted values can be added without overflowing int; NaN and
  // infinities fail too.
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<int>::max() / 2)) {
    return false;
  }
  // lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  out = static_cast<int>(std::lround(value));
  return true;
}

// Returning TRUE stops GTK from destroying the window; with no events left to ask, the close goes
// ahead.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  // Holds the core alive until the handler returns, even if the shell lets go of its window during
  // the callback.
  auto keep = core->shared_from_this();
  WindowEvents* events = core->events();
  if (!events) return FALSE;
  // True keeps the window: the shell vetoed the close.
  return core->loop.guard([&] { return events->close_requested() ? FALSE : TRUE; }, TRUE);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  // Set before the shell hears anything, so usable() refuses further operations and release
  // neither destroys the window again nor reports a hide.
  core->destroyed = true;
  core->visible.store(false);
  WindowEvents* events = core->events();
  // Destroyed is the last event the shell hears from this window.
  core->stop_events();
  // events was read before stop_events, so this last call still goes out.
  if (events) core->loop.guard_void([&] { events->destroyed(); });
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  if (WindowEvents* events = core->events()) core->loop.guard_void([&] { events->focus_changed(true); });
  // FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  if (WindowEvents* events = core->events()) core->loop.guard_void([&] { events->focus_changed(false); });
  return FALSE;
}

// The inspector's own window closed it, or we did: the page goes back to its plain context menu.
void on_inspector_closed(WebKitWebInspector*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  core->devtools_open = false;
  // Runs both on the inspector's "closed" signal and directly from toggle_devtools; a second run
  // changes nothing.
  if (core->view) webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(core->view), FALSE);
}

// Each value times the integer scale: at scale 2, an 800×600 area at (10, 20) becomes {20, 40,
// 1600, 1200}.
Rect physical(int x, int y, int width, int height, int scale) {
  return Rect{x * scale, y * scale, width * scale, height * scale};
}

void on_show(GtkWidget*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  // visible is atomic because is_visible reads it without the UI-thread check.
  core->visible.store(true);
  // Keeps WebContexts's count of shown windows; on_hide balances it.
  core->contexts.window_shown();
}

void on_hide(GtkWidget*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  core->visible.store(false);
  core->contexts.window_hidden();
}

// The shell's handle on one window; GTK handlers hold only raw pointers, so this object's core_
// and the handlers' temporary copies decide when the core dies.
class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}
  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

  ~GtkNativeWindow() override {
    // Silenced first, so no shell callback fires during teardown.
    core_->stop_events();
    if (core_->loop.is_ui_thread()) {
      core_->release();
    } else {
      // GTK objects are the UI thread's; if the loop has ended, the process is on its way out with them.
      (void)core_->loop.post([core = core_] { core->release(); });
    }
  }

  base::Status show() override {
    if (auto status = usable(); !status) return status;
    gtk_widget_show(widget());
    return {};
  }

  base::Status hide() override {
    if (auto status = usable(); !status) return status;
    gtk_widget_hide(widget());
    return {};
  }

  base::Status unminimize() override {
    if (auto status = usable(); !status) return status;
    gtk_window_deiconify(core_->window);
    return {};
  }

  base::Status set_focus() override {
    if (auto status = usable(); !status) return status;
    // Refused rather than presenting the window, which would also show it.
    if (!gtk_widget_get_visible(widget())) return base::make_error("a hidden window cannot take the focus");
    gtk_window_present_with_time(core_->window, focus_request_time(widget()));
    return {};
  }

  // There is no badge on this desktop: the request is taken and has no effect.
  base::Status set_badge_count(std::optional<std::int64_t>) override { return usable(); }

  base::Status eval_script(std::string_view script) override {
    if (auto status = usable(); !status) return status;
    // No cancellable or callback: the script's result and any error are dropped; the explicit
    // length means the view need not be NUL-terminated.
    webkit_web_view_evaluate_javascript(core_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
  }

  base::Status load_url(std::string_view url) override {
    if (auto status = usable(); !status) return status;
    // WebKit takes a NUL-terminated string, which a string_view does not promise.
    const std::string text(url);
    webkit_web_view_load_uri(core_->view, text.c_str());
    return {};
  }

  base::Status destroy() override {
    if (auto status = usable(); !status) return status;
    // "destroy" reports the end to the shell.
    gtk_widget_destroy(widget());
    return {};
  }

  // Neither call checks the thread: the URL sits behind a mutex and the flag is atomic.
  std::string current_url() const override { return core_->current_url(); }
  bool is_visible() const override { return core_->visible.load(); }

  // Everything here is GTK's and GDK's own record of the window: no round trip to the X server.
  base::Result<WindowStatus> state() const override {
    if (auto status = usable(); !status) return status.error();
    GtkWidget* window = widget();
    GdkWindow* surface = gtk_widget_get_window(window);
    WindowStatus status;
    const char* title = gtk_window_get_title(core_->window);
    status.title = title ? title : "";
    // At least 1, so the sizes status() multiplies by it never collapse to zero.
    status.scale_factor = std::max(1, gtk_widget_get_scale_factor(window));
    // Before the window is first realized it has no GdkWindow, and every state flag reads false.
    const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState{};
    status.visible = core_->visible.load();
    status.focused = gtk_window_is_active(core_->window);
    status.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    status.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    status.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    status.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
    status.decorated = gtk_window_get_decorated(core_->window);
    status.resizable = gtk_window_get_resizable(core_->window);
    // GTK keeps a fixed-size window from being maximized and lets every window be minimized.
    status.maximizable = status.resizable;
    status.minimizable = true;
    status.closable = gtk_window_get_deletable(core_->window);
    status.enabled = gtk_widget_get_sensitive(window);
    status.devtools_open = core_->devtools_open;
    return status;
  }

  base::Result<WindowStatus> status() const override {
    auto status = state();
    if (!status) return status;
    GtkWidget* window = widget();
    GdkWindow* surface = gtk_widget_get_window(window);
    // GTK measures in application pixels, the scale factor's multiple of which are physical pixels.
    const int scale = static_cast<int>(status->scale_factor);
    int width = 0;
    int height = 0;
    gtk_window_get_size(core_->window, &width, &height);
    int x = 0;
    int y = 0;
    GdkRectangle frame{};
    if (surface) {
      // The origin is the client area's top-left on the screen; the frame extents include the
      // decorations.
      gdk_window_get_origin(surface, &x, &y);
      gdk_window_get_frame_extents(surface, &frame);
    } else {
      // Never shown: where it will go, with no frame yet.
      gtk_window_get_position(core_->window, &x, &y);
      frame = GdkRectangle{x, y, width, height};
    }
    status->inner = physical(x, y, width, height, scale);
    status->outer = physical(frame.x, frame.y, frame.width, frame.height, scale);
    int view_x = 0;
    int view_y = 0;
    GtkWidget* view = GTK_WIDGET(core_->view);
    // Offsets fall back to 0 when the view cannot be placed, e.g. while unrealized.
    if (!gtk_widget_translate_coordinates(view, window, 0, 0, &view_x, &view_y)) view_x = view_y = 0;
    // At scale 2, a 640×456 view 24 pixels below the window's top gives {0, 48, 1280, 912}.
    status->webview =
        physical(view_x, view_y, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), scale);
    return status;
  }

  base::Status toggle_maximize() override {
    if (auto status = usable(); !status) return status;
    GdkWindow* surface = gtk_widget_get_window(widget());
    // An unrealized window counts as not maximized, so the toggle asks for maximize.
    const bool maximized = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (maximized) {
      gtk_window_unmaximize(core_->window);
    } else {
      gtk_window_maximize(core_->window);
    }
    return {};
  }

  base::Status set_menu_bar(std::vector<MenuItemSpec> items) override {
    if (auto status = usable(); !status) return status;
    if (!core_->menu_bar) {
      // No bar is made just to be empty.
      if (items.empty()) return {};
      core_->menu_bar = gtk_menu_bar_new();
      gtk_box_pack_start(GTK_BOX(core_->layout), core_->menu_bar, FALSE, FALSE, 0);
      // The web view was packed at the end; moving the bar to index 0 keeps it above the view.
      gtk_box_reorder_child(GTK_BOX(core_->layout), core_->menu_bar, 0);
      // Made once with the bar and kept for later calls.
      core_->menu_bar_items = std::make_unique<MenuItems>(core_->loop, chosen());
    }
    core_->menu_bar_items->fill(GTK_MENU_SHELL(core_->menu_bar), items);
    // Hidden, an empty bar takes no room from the web view.
    gtk_widget_set_visible(core_->menu_bar, items.empty() ? FALSE : TRUE);
    return {};
  }

  base::Status popup_menu(std::vector<MenuItemSpec> items, std::optional<LogicalPosition> at) override {
    if (auto status = usable(); !status) return status;
    if (!core_->visible.load()) return base::make_error("a hidden window cannot show a menu");
    if (items.empty()) return base::make_error("a menu without items cannot be shown");
    int x = 0;
    int y = 0;
    // With no position given, x and y stay 0 and the pointer's position is used instead.
    if (at && (!to_pixels(at->x, x) || !to_pixels(at->y, y))) {
      return base::make_error("the menu's position is not a number of pixels");
    }
    GtkWidget* view = GTK_WIDGET(core_->view);
    GdkWindow* surface = gtk_widget_get_window(widget());
    // A popup needs a mapped surface to be placed against and to grab on.
    if (!surface || !gtk_widget_get_mapped(widget())) return base::make_error("the window is not on the screen yet");
    if (!core_->popup) {
      core_->popup = gtk_menu_new();
      // Sinks the floating reference so the core owns the menu; release destroys it and drops that
      // reference.
      g_object_ref_sink(core_->popup);
      gtk_menu_attach_to_widget(GTK_MENU(core_->popup), view, nullptr);
      core_->popup_items = std::make_unique<MenuItems>(core_->loop, chosen());
    } else {
      // A menu still open from an earlier request is closed before its items change.
      gtk_menu_popdown(GTK_MENU(core_->popup));
    }
    core_->popup_items->fill(GTK_MENU_SHELL(core_->popup), items);

    // The web view's corner in the window's own coordinates, which the menu is placed in.
    int view_x = 0;
    int view_y = 0;
    if (!gtk_widget_translate_coordinates(view, widget(), 0, 0, &view_x, &view_y)) view_x = view_y = 0;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget()));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // Surface coordinates: with the view 24 pixels down and at = (100, 50), the menu opens at
    // (100, 74).
    GdkRectangle rect{view_x + x, view_y + y, 1, 1};
    // Without a pointer device the menu opens at the web view's top-left corner.
    if (!at && pointer) gdk_window_get_device_position(surface, pointer, &rect.x, &rect.y, nullptr);
    // The request comes from a page, not from a click GTK has seen: the menu is given a press of its own, for the
    // pointer it grabs and the time of the grab.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free unrefs the event's window, hence the extra reference here.
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.time = gtk_get_current_event_time();
    // Button 3 is the secondary (context-menu) button.
    trigger->button.button = 3;
    if (pointer) gdk_event_set_device(trigger, pointer);
    // North-west to north-west: the menu's top-left corner sits on the rectangle's top-left
    // corner.
    gtk_menu_popup_at_rect(GTK_MENU(core_->popup), surface, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    // GTK gives up on a menu whose grab of the pointer and keyboard fails, for example while another program holds
    // them.
    if (!gtk_widget_get_visible(core_->popup)) return base::make_error("the desktop did not let the menu open");
    return {};
  }

  base::Status toggle_devtools() override {
    if (auto status = usable(); !status) return status;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(core_->view);
    if (core_->devtools_open) {
      webkit_web_inspector_close(inspector);
      // Resets the flag and developer extras now rather than relying on the "closed" signal.
      on_inspector_closed(inspector, core_.get());
      return {};
    }
    // Only while the inspector is open does the page's context menu offer "Inspect Element".
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(core_->view), TRUE);
    // Connected once per core; release disconnects it by the core pointer.
    if (!core_->inspector_connected) {
      g_signal_connect(inspector, "closed", G_CALLBACK(on_inspector_closed), core_.get());
      core_->inspector_connected = true;
    }
    webkit_web_inspector_show(inspector);
    core_->devtools_open = true;
    return {};
  }

 private:
  GtkWidget* widget() const { return GTK_WIDGET(core_->window); }

  // Where the window's menus report a chosen item: to the shell, while the window lives.
  MenuItems::Chosen chosen() const {
    WindowCore* core = core_.get();
    // Looks events() up at each choice instead of holding it, so a choice made after stop_events
    // reaches no one.
    return [core](std::string id) {
      if (WindowEvents* events = core->events()) events->menu_item_activated(std::move(id));
    };
  }

  base::Status usable() const {
    // The thread is checked before the core's fields are read.
    if (!core_->loop.is_ui_thread()) return base::make_error("window operations belong to the UI thread");
    if (core_->destroyed || !core_->window) return base::make_error("the window is destroyed");
    return {};
  }

  std::shared_ptr<WindowCore> core_;
};

}  // namespace

void WindowCore::set_current_url(std::string url) {
  // The mutex makes current_url readable from any thread while the UI thread updates it.
  std::lock_guard lock(url_mutex_);
  current_url_ = std::move(url);
}

std::string WindowCore::current_url() const {
  std::lock_guard lock(url_mutex_);
  return current_url_;
}

void WindowCore::release() {
  // Repeatable: a second call finds every pointer null and does nothing more.
  stop_events();
  // Its "hide" will not be heard once the handlers are gone.
  if (window && !destroyed && visible.load()) contexts.window_hidden();
  // Disconnected by data pointer so no handler runs with this core during the teardown below.
  if (content) g_signal_handlers_disconnect_by_data(content, this);
  if (view) {
    if (inspector_connected) g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(view), this);
    g_signal_handlers_disconnect_by_data(view, this);
    // Clearing the key runs delete_weak_core, so window_of on this view returns null from now on.
    g_object_set_data(G_OBJECT(view), kWindowKey, nullptr);
  }
  if (popup) {
    gtk_widget_destroy(popup);
    g_object_unref(popup);
    popup = nullptr;
  }
  if (window) {
    g_signal_handlers_disconnect_by_data(window, this);
    if (!destroyed) {
      destroyed = true;
      // destroyed is set first; the handlers are already gone, so on_destroy does not run here and
      // the shell hears no destroyed.
      gtk_widget_destroy(GTK_WIDGET(window));
    }
    g_object_unref(window);
    window = nullptr;
    // layout and menu_bar belong to the window and go with it; they are only forgotten.
    layout = nullptr;
    menu_bar = nullptr;
  }
  if (view) {
    g_object_unref(view);
    view = nullptr;
  }
  if (content) {
    g_object_unref(content);
    content = nullptr;
  }
  visible.store(false);
}

std::shared_ptr<WindowCore> window_of(WebKitWebView* view) {
  if (!view) return nullptr;
  auto* weak = static_cast<std::weak_ptr<WindowCore>*>(g_object_get_data(G_OBJECT(view), kWindowKey));
  // Null for a null view, a view never attached, or a core that has already died.
  return weak ? weak->lock() : nullptr;
}

void attach_window(WebKitWebView* view, const std::shared_ptr<WindowCore>& core) {
  // Setting the key again runs the previous destroy notify, freeing the old weak_ptr.
  g_object_set_data_full(G_OBJECT(view), kWindowKey, new std::weak_ptr<WindowCore>(core), delete_weak_core);
}

base::Result<std::unique_ptr<NativeWindow>> create_gtk_window(const WindowSpec& spec, WindowEvents& events,
                                                              UiLoop& loop, WebContexts& contexts) {
  if (!loop.is_ui_thread()) return base::make_error("windows are made on the UI thread");
  int width = 0;
  int height = 0;
  // Rounding happens before the check: a width of 0.4 becomes 0 and is refused.
  if (!to_pixels(spec.inner_size.width, width) || !to_pixels(spec.inner_size.height, height) || width <= 0 ||
      height <= 0) {
    return base::make_error("the window's inner size is not a positive number of pixels");
  }
  int min_width = 0;
  int min_height = 0;
  // A minimum of zero is allowed; only negative or non-finite values are refused.
  if (spec.min_inner_size && (!to_pixels(spec.min_inner_size->width, min_width) ||
                              !to_pixels(spec.min_inner_size->height, min_height) || min_width < 0 || min_height < 0)) {
    return base::make_error("the window's minimum inner size is not a number of pixels");
  }
  int x = 0;
  int y = 0;
  if (spec.position && (!to_pixels(spec.position->x, x) || !to_pixels(spec.position->y, y))) {
    return base::make_error("the window's position is not a number of pixels");
  }

  auto context = contexts.context_for(spec.data_directory);
  if (!context) return context.error();

  auto core = std::make_shared<WindowCore>(loop, contexts, events);
  core->context = *context;
  core->content = webkit_user_content_manager_new();
  if (!spec.bridge_script.empty()) add_bridge_script(core->content, spec.bridge_script);
  for (const std::string& source : spec.start_scripts) {
    // Top frame only, at document start, so each script runs before the page's own scripts.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(core->content, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);
  }

  // GObjectPtr drops this reference when the function returns; the view keeps its own.
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings.get(), spec.user_agent.c_str());

  core->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core->context, "user-content-manager",
                                            core->content, "settings", settings.get(), nullptr));
  // A new GtkWidget is floating; sinking it gives the core the reference release drops.
  g_object_ref_sink(core->view);
  // Attached before the bridge and navigation handlers are connected to the view.
  attach_window(core->view, core);
  if (!spec.bridge_channel.empty() && !connect_page_bridge(*core, spec.bridge_channel)) {
    // Undoes what exists so far; the window has not been made yet.
    core->release();
    return base::make_error("cannot open the page message channel \"" + spec.bridge_channel + "\"");
  }
  connect_navigation(*core);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The extra reference keeps the GtkWindow object valid after destruction until release drops it.
  core->window = GTK_WINDOW(g_object_ref(window));
  gtk_window_set_title(core->window, spec.title.c_str());
  gtk_window_set_default_size(core->window, width, height);
  gtk_window_set_resizable(core->window, spec.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(core->window, spec.decorated ? TRUE : FALSE);
  gtk_window_set_focus_on_map(core->window, spec.focused ? TRUE : FALSE);
  // The web view's size request is the window's minimum client area; a fixed-size window keeps its inner size.
  if (!spec.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(core->view), width, height);
  } else if (spec.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(core->view), min_width, min_height);
  }
  if (spec.position) gtk_window_move(core->window, x, y);
  core->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed at the end, so a menu bar added later goes above the view.
  gtk_box_pack_end(GTK_BOX(core->layout), GTK_WIDGET(core->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), core->layout);
  // Children shown now, so showing the window later shows everything in it.
  gtk_widget_show(GTK_WIDGET(core->view));
  gtk_widget_show(core->layout);

  // Each handler gets the raw core pointer, which release disconnects by.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), core.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), core.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), core.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), core.get());
  g_signal_connect(window, "show", G_CALLBACK(on_show), core.get());
  g_signal_connect(window, "hide", G_CALLBACK(on_hide), core.get());

  // Loading starts before the window maps, so the page and the window come up together.
  webkit_web_view_load_uri(core->view, spec.url.c_str());
  // show is connected above, so this first show is counted by on_show.
  if (spec.visible) gtk_widget_show(window);
  return std::unique_ptr<NativeWindow>(std::make_unique<GtkNativeWindow>(std::move(core)));
}

}  // namespace shell::backend::gtk
