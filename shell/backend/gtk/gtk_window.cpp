#include "shell/backend/gtk/gtk_window.h"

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

constexpr const char* kWindowKey = "vandrelith-window";

void delete_weak_core(gpointer core) { delete static_cast<std::weak_ptr<WindowCore>*>(core); }

// Logical pixels as GTK takes them; false for a value that is not a finite number of pixels.
bool to_pixels(double value, int& out) {
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<int>::max() / 2)) {
    return false;
  }
  out = static_cast<int>(std::lround(value));
  return true;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  WindowEvents* events = core->events();
  if (!events) return FALSE;
  // True keeps the window: the shell vetoed the close.
  return core->loop.guard([&] { return events->close_requested() ? FALSE : TRUE; }, TRUE);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  core->destroyed = true;
  core->visible.store(false);
  WindowEvents* events = core->events();
  // Destroyed is the last event the shell hears from this window.
  core->stop_events();
  if (events) core->loop.guard_void([&] { events->destroyed(); });
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  if (WindowEvents* events = core->events()) core->loop.guard_void([&] { events->focus_changed(true); });
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  auto keep = core->shared_from_this();
  if (WindowEvents* events = core->events()) core->loop.guard_void([&] { events->focus_changed(false); });
  return FALSE;
}

void on_show(GtkWidget*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  core->visible.store(true);
  core->contexts.window_shown();
}

void on_hide(GtkWidget*, gpointer data) {
  auto* core = static_cast<WindowCore*>(data);
  core->visible.store(false);
  core->contexts.window_hidden();
}

class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}
  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

  ~GtkNativeWindow() override {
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
    if (!gtk_widget_get_visible(widget())) return base::make_error("a hidden window cannot take the focus");
    gtk_window_present_with_time(core_->window, focus_request_time(widget()));
    return {};
  }

  // There is no badge on this desktop: the request is taken and has no effect.
  base::Status set_badge_count(std::optional<std::int64_t>) override { return usable(); }

  base::Status eval_script(std::string_view script) override {
    if (auto status = usable(); !status) return status;
    webkit_web_view_evaluate_javascript(core_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
  }

  base::Status load_url(std::string_view url) override {
    if (auto status = usable(); !status) return status;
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

  std::string current_url() const override { return core_->current_url(); }
  bool is_visible() const override { return core_->visible.load(); }

 private:
  GtkWidget* widget() const { return GTK_WIDGET(core_->window); }

  base::Status usable() const {
    if (!core_->loop.is_ui_thread()) return base::make_error("window operations belong to the UI thread");
    if (core_->destroyed || !core_->window) return base::make_error("the window is destroyed");
    return {};
  }

  std::shared_ptr<WindowCore> core_;
};

}  // namespace

void WindowCore::set_current_url(std::string url) {
  std::lock_guard lock(url_mutex_);
  current_url_ = std::move(url);
}

std::string WindowCore::current_url() const {
  std::lock_guard lock(url_mutex_);
  return current_url_;
}

void WindowCore::release() {
  stop_events();
  // Its "hide" will not be heard once the handlers are gone.
  if (window && !destroyed && visible.load()) contexts.window_hidden();
  if (content) g_signal_handlers_disconnect_by_data(content, this);
  if (view) {
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_set_data(G_OBJECT(view), kWindowKey, nullptr);
  }
  if (window) {
    g_signal_handlers_disconnect_by_data(window, this);
    if (!destroyed) {
      destroyed = true;
      gtk_widget_destroy(GTK_WIDGET(window));
    }
    g_object_unref(window);
    window = nullptr;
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
  return weak ? weak->lock() : nullptr;
}

void attach_window(WebKitWebView* view, const std::shared_ptr<WindowCore>& core) {
  g_object_set_data_full(G_OBJECT(view), kWindowKey, new std::weak_ptr<WindowCore>(core), delete_weak_core);
}

base::Result<std::unique_ptr<NativeWindow>> create_gtk_window(const WindowSpec& spec, WindowEvents& events,
                                                              UiLoop& loop, WebContexts& contexts) {
  if (!loop.is_ui_thread()) return base::make_error("windows are made on the UI thread");
  int width = 0;
  int height = 0;
  if (!to_pixels(spec.inner_size.width, width) || !to_pixels(spec.inner_size.height, height) || width <= 0 ||
      height <= 0) {
    return base::make_error("the window's inner size is not a positive number of pixels");
  }
  int min_width = 0;
  int min_height = 0;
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
  for (const std::string& source : spec.start_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(core->content, script);
    webkit_user_script_unref(script);
  }

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings.get(), spec.user_agent.c_str());

  core->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core->context, "user-content-manager",
                                            core->content, "settings", settings.get(), nullptr));
  g_object_ref_sink(core->view);
  attach_window(core->view, core);
  if (!spec.bridge_channel.empty() && !connect_page_bridge(*core, spec.bridge_channel)) {
    core->release();
    return base::make_error("cannot open the page message channel \"" + spec.bridge_channel + "\"");
  }
  connect_navigation(*core);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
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
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(core->view));
  gtk_widget_show(GTK_WIDGET(core->view));

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), core.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), core.get());
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), core.get());
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), core.get());
  g_signal_connect(window, "show", G_CALLBACK(on_show), core.get());
  g_signal_connect(window, "hide", G_CALLBACK(on_hide), core.get());

  // Loading starts before the window maps, so the page and the window come up together.
  webkit_web_view_load_uri(core->view, spec.url.c_str());
  if (spec.visible) gtk_widget_show(window);
  return std::unique_ptr<NativeWindow>(std::make_unique<GtkNativeWindow>(std::move(core)));
}

}  // namespace shell::backend::gtk
