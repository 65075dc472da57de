// The GTK desktop's side of the contract test: what GTK, the window manager and the session's services show of a
// window, a tray menu, a notification or a started URL handler. run_on_desktop.sh provides the desktop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/desktop_driver.h"

namespace test_support {
namespace {

// Generous: a busy machine starts a web process slowly, and a condition met early ends the wait.
constexpr auto kSettleLimit = std::chrono::seconds(30);

// The toplevels GTK has now, each with a reference that the caller drops.
std::vector<GtkWindow*> toplevels() {
  // gtk_window_list_toplevels does not reference the windows it lists, so each gets a reference
  // here and the caller must unref every one, as claim does.
  std::vector<GtkWindow*> windows;
  GList* list = gtk_window_list_toplevels();
  for (GList* item = list; item; item = item->next) windows.push_back(GTK_WINDOW(g_object_ref(item->data)));
  // Frees only the list cells; the windows stay alive by the references taken above.
  g_list_free(list);
  return windows;
}

// The first widget at or below `root` that is of the kind asked for.
GtkWidget* find_widget(GtkWidget* root, bool (*kind)(GtkWidget*)) {
  // Depth first, the root before its children and children in container order; the loop stops at
  // the first match, so the result is the earliest one found.
  if (kind(root)) return root;
  // A widget that is not a container has no children to search.
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* child = children; child && !found; child = child->next) {
    found = find_widget(GTK_WIDGET(child->data), kind);
  }
  // The children list is new and must be freed, but the children themselves are not owned.
  g_list_free(children);
  return found;
}

bool is_web_view(GtkWidget* widget) { return WEBKIT_IS_WEB_VIEW(widget); }
bool is_menu_bar(GtkWidget* widget) { return GTK_IS_MENU_BAR(widget); }

// Only direct children that are menu items, in menu order; submenus are not entered.
std::vector<GtkMenuItem*> items_of(GtkWidget* shell) {
  std::vector<GtkMenuItem*> found;
  // A missing menu, as when no popup is open, gives no items.
  if (!shell) return found;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* item = children; item; item = item->next) {
    if (GTK_IS_MENU_ITEM(item->data)) found.push_back(GTK_MENU_ITEM(item->data));
  }
  g_list_free(children);
  return found;
}

std::vector<std::string> labels_of(GtkWidget* shell) {
  std::vector<std::string> labels;
  for (GtkMenuItem* item : items_of(shell)) {
    const char* label = gtk_menu_item_get_label(item);
    // An item without a label still gets an empty entry, so the labels keep the items' positions.
    labels.emplace_back(label ? label : "");
  }
  return labels;
}

// The item with this label that a person can click, if any.
GtkMenuItem* clickable(GtkWidget* shell, const std::string& label) {
  for (GtkMenuItem* item : items_of(shell)) {
    const char* text = gtk_menu_item_get_label(item);
    // The first exact match wins, and an item that is not sensitive, by itself or through an
    // insensitive parent, is passed over as a person could not click it.
    if (text && label == text && gtk_widget_is_sensitive(GTK_WIDGET(item))) return item;
  }
  return nullptr;
}

// Each backend window or tray is keyed by its address and mapped to the GTK toplevel found for it
// when it was made; a weak pointer empties the entry when GTK destroys that toplevel, so a lookup
// of a gone window gives null and each action on it does nothing.
class GtkDesktopDriver final : public DesktopDriver {
 public:
  // The weak pointers point into the map's slots; they are removed so GTK never writes into a slot
  // after the map is gone.
  ~GtkDesktopDriver() override {
    for (auto& [key, widget] : found_) {
      if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
    }
  }

  std::unique_ptr<shell::backend::Platform> make_platform() override { return shell::backend::make_platform(); }

  // The backend's widgets are its own: the new one is the toplevel of the kind asked for that was not there before.
  void made(shell::backend::NativeWindow& window) override { claim(&window, is_web_view, true); }
  // A tray's menu lives in a popup window of its own, not a normal toplevel, which is why the last
  // argument is false here and true for web view windows.
  void made(shell::backend::NativeTray& tray) override {
    claim(
        &tray, [](GtkWidget* child) -> bool { return GTK_IS_MENU(child); }, false);
  }

  // Polls: the condition is checked before any event runs, so one that already holds returns at
  // once; otherwise one pending event is handled without blocking, or the loop sleeps 2 ms when
  // none is pending, until the 30-second limit passes.
  bool settle(const std::function<bool()>& condition) override {
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    return true;
  }

  void ask_to_close(shell::backend::NativeWindow& window) override {
    // gtk_window_close acts as the window manager's close button does, so the backend's close
    // handling runs.
    if (GtkWindow* w = of(window)) gtk_window_close(w);
  }
  void minimize(shell::backend::NativeWindow& window) override {
    if (GtkWindow* w = of(window)) gtk_window_iconify(w);
  }
  // Points arrive in physical pixels while GDK warps in its scaled units, so both are divided by
  // the first monitor's scale with integer division: (4001, 11) at scale 2 lands on (2000, 5). A
  // missing monitor or a scale below 1 counts as 1.
  void move_pointer(shell::backend::Point to) override {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
    const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), to.x / scale, to.y / scale);
    // Flushing sends the warp to the display server now, before the caller settles.
    gdk_display_flush(display);
  }
  bool devtools_shown(shell::backend::NativeWindow& window) override {
    WebKitWebView* view = view_of(window);
    // Counts as shown when the inspector has a web view of its own.
    return view && webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view)) != nullptr;
  }
  bool is_minimized(shell::backend::NativeWindow& window) override {
    GtkWindow* w = of(window);
    GdkWindow* surface = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    // A window not yet realised has no GDK surface and counts as not minimised.
    return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  }
  bool has_focus(shell::backend::NativeWindow& window) override {
    GtkWindow* w = of(window);
    // Active means the window has the toplevel focus.
    return w && gtk_window_is_active(w);
  }
  std::string title(shell::backend::NativeWindow& window) override {
    GtkWindow* w = of(window);
    const char* text = w ? gtk_window_get_title(w) : nullptr;
    return text ? text : "";
  }
  shell::backend::LogicalSize inner_size(shell::backend::NativeWindow& window) override {
    int width = 0;
    int height = 0;
    // An unknown window reports 0 x 0.
    if (GtkWindow* w = of(window)) gtk_window_get_size(w, &width, &height);
    return {static_cast<double>(width), static_cast<double>(height)};
  }
  std::optional<shell::backend::LogicalSize> min_inner_size(shell::backend::NativeWindow& window) override {
    WebKitWebView* view = view_of(window);
    if (!view) return std::nullopt;
    // -1 is GTK's value for no size request; with both unset there is no minimum, while one unset
    // side comes back as -1.
    int width = -1;
    int height = -1;
    gtk_widget_get_size_request(GTK_WIDGET(view), &width, &height);
    if (width < 0 && height < 0) return std::nullopt;
    return shell::backend::LogicalSize{static_cast<double>(width), static_cast<double>(height)};
  }
  bool page_ready(shell::backend::NativeWindow& window) override {
    WebKitWebView* view = view_of(window);
    // Ready once the web view exists and has stopped loading.
    return view && !webkit_web_view_is_loading(view);
  }
  bool script_set_title(shell::backend::NativeWindow& window, const std::string& title) override {
    WebKitWebView* view = view_of(window);
    const char* text = view ? webkit_web_view_get_title(view) : nullptr;
    // The page's document title, compared exactly.
    return text && title == text;
  }

  std::vector<std::string> menu_labels(shell::backend::NativeTray& tray) override { return labels_of(menu_of(tray)); }
  // A person can click only what the menu lets them.
  void choose(shell::backend::NativeTray& tray, const std::string& label) override {
    if (GtkMenuItem* item = clickable(menu_of(tray), label)) gtk_menu_item_activate(item);
  }

  std::vector<std::string> menu_bar_labels(shell::backend::NativeWindow& window) override {
    GtkWidget* bar = menu_bar_of(window);
    // A hidden bar shows nothing to a person, so it reports no labels even though its items exist.
    return bar && gtk_widget_get_visible(bar) ? labels_of(bar) : std::vector<std::string>();
  }
  void choose_in_menu_bar(shell::backend::NativeWindow& window, const std::string& label) override {
    if (GtkMenuItem* item = clickable(menu_bar_of(window), label)) gtk_menu_item_activate(item);
  }
  std::vector<std::string> popup_labels(shell::backend::NativeWindow& window) override {
    return labels_of(popup_of(window));
  }
  // As a click does: the menu closes, then the item acts.
  void choose_in_popup(shell::backend::NativeWindow& window, const std::string& label) override {
    GtkWidget* menu = popup_of(window);
    // An unknown or insensitive label does nothing.
    if (GtkMenuItem* item = clickable(menu, label)) {
      gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(item), TRUE);
    }
  }
  // Origins are in root coordinates; their difference places the menu relative to the web view's
  // surface. With the menu at (300, 220), the surface at (100, 50) and the view allocated at (0,
  // 30) in that surface, the corner is (200, 140).
  std::optional<shell::backend::LogicalPosition> popup_corner(shell::backend::NativeWindow& window) override {
    GtkWidget* menu = popup_of(window);
    WebKitWebView* view = view_of(window);
    // The menu's toplevel is the window that holds it on screen, and its surface carries the
    // menu's position.
    GdkWindow* menu_surface = menu ? gtk_widget_get_window(gtk_widget_get_toplevel(menu)) : nullptr;
    GdkWindow* view_surface = view ? gtk_widget_get_window(GTK_WIDGET(view)) : nullptr;
    if (!menu_surface || !view_surface) return std::nullopt;
    int menu_x = 0;
    int menu_y = 0;
    int view_x = 0;
    int view_y = 0;
    gdk_window_get_origin(menu_surface, &menu_x, &menu_y);
    gdk_window_get_origin(view_surface, &view_x, &view_y);
    GtkAllocation at{};
    // A web view without a window of its own draws in its parent's, at its allocation.
    if (!gtk_widget_get_has_window(GTK_WIDGET(view))) gtk_widget_get_allocation(GTK_WIDGET(view), &at);
    return shell::backend::LogicalPosition{static_cast<double>(menu_x - view_x - at.x),
                                           static_cast<double>(menu_y - view_y - at.y)};
  }

  // Every notification the session's server has: waiting, shown and in its history.
  std::size_t notifications_shown() override {
    // Runs dunstctl count synchronously, found on the PATH; when it cannot be started the count is
    // 0.
    gchar* out = nullptr;
    gint status = 0;
    const char* argv[] = {"dunstctl", "count", nullptr};
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                      &status, nullptr)) {
      return 0;
    }
    std::size_t total = 0;
    std::istringstream lines(out ? out : "");
    // The stream holds its own copy of the text, so the output can be freed before reading.
    g_free(out);
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.rfind(':');
      // Each line adds the number after its last colon; a line without a colon adds nothing, and
      // one whose tail is not a number adds 0.
      if (colon != std::string::npos) total += std::strtoul(line.c_str() + colon + 1, nullptr, 10);
    }
    return total;
  }

  // The log that the stand-in URL handler (tests/e2e/record_opened.sh) writes: one line a start, the number of
  // arguments and then each of them, split by tabs.
  std::vector<std::vector<std::string>> opened() override {
    std::vector<std::vector<std::string>> calls;
    const char* log = std::getenv("VANDRELITH_OPENED_LOG");
    // With no log named there are no calls; a log that cannot be opened gives none as well.
    if (!log) return calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      // The first field, the argument count, is dropped: a line of 2, a and b split by tabs gives
      // the arguments a and b.
      if (!fields.empty()) fields.erase(fields.begin());
      calls.push_back(std::move(fields));
    }
    return calls;
  }

 private:
  // Finds the backend object's toplevel by elimination: among the toplevels of the asked window
  // type whose child holds a widget of the asked kind, the first one that no other key has
  // claimed.
  void claim(const void* key, bool (*kind)(GtkWidget*), bool window_type_toplevel) {
    // A new object may sit where a destroyed one was.
    if (auto old = found_.find(key); old != found_.end()) {
      // The weak pointer into this slot is removed before the slot is erased.
      if (old->second) g_object_remove_weak_pointer(G_OBJECT(old->second), reinterpret_cast<gpointer*>(&old->second));
      found_.erase(old);
    }
    std::set<GtkWidget*> known;
    for (const auto& [other, widget] : found_) known.insert(widget);
    // Every toplevel is unreferenced after the check, claimed or not, to balance the references
    // toplevels() took.
    for (GtkWindow* window : toplevels()) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
      const bool top = gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL;
      // Once a toplevel is claimed for this key, later ones are skipped.
      if (child && find_widget(child, kind) && top == window_type_toplevel && !known.count(GTK_WIDGET(window)) &&
          !found_.count(key)) {
        // A std::map never moves its nodes, so the slot's address stays valid for the weak pointer
        // until the entry is erased.
        GtkWidget*& slot = found_[key];
        slot = GTK_WIDGET(window);
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&slot));
      }
      g_object_unref(window);
    }
  }

  GtkWindow* of(const void* key) const {
    auto found = found_.find(key);
    // Null both for a key never claimed and for one whose toplevel GTK has destroyed.
    return found == found_.end() || !found->second ? nullptr : GTK_WINDOW(found->second);
  }
  GtkWindow* of(shell::backend::NativeWindow& window) const { return of(static_cast<const void*>(&window)); }

  WebKitWebView* view_of(shell::backend::NativeWindow& window) const {
    GtkWindow* w = of(window);
    // Searched anew on each call, so a web view added or replaced later is still found.
    GtkWidget* view = w ? find_widget(GTK_WIDGET(w), is_web_view) : nullptr;
    return view ? WEBKIT_WEB_VIEW(view) : nullptr;
  }

  GtkWidget* menu_bar_of(shell::backend::NativeWindow& window) const {
    GtkWindow* w = of(window);
    return w ? find_widget(GTK_WIDGET(w), is_menu_bar) : nullptr;
  }

  // The context menu shown over the window's web view now: a menu attached to it that is on the screen.
  GtkWidget* popup_of(shell::backend::NativeWindow& window) const {
    WebKitWebView* view = view_of(window);
    if (!view) return nullptr;
    // GTK owns the list of menus attached to the view, so it is not freed; the first one mapped is
    // the one on screen.
    for (GList* menu = gtk_menu_get_for_attach_widget(GTK_WIDGET(view)); menu; menu = menu->next) {
      if (gtk_widget_get_mapped(GTK_WIDGET(menu->data))) return GTK_WIDGET(menu->data);
    }
    return nullptr;
  }

  GtkWidget* menu_of(shell::backend::NativeTray& tray) const {
    GtkWindow* holder = of(static_cast<const void*>(&tray));
    // The holder window claimed for the tray has the menu itself as its child.
    return holder ? gtk_bin_get_child(GTK_BIN(holder)) : nullptr;
  }

  // Backend object address to its GTK toplevel; a value turns null when that toplevel is
  // destroyed.
  std::map<const void*, GtkWidget*> found_;
};

}  // namespace

// The GTK backend's driver, which the contract test gets through this factory.
std::unique_ptr<DesktopDriver> make_desktop_driver() { return std::make_unique<GtkDesktopDriver>(); }

}  // namespace test_support
