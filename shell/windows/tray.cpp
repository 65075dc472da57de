/*
 * Keeps the application's tray icons and its menu-event handlers. TrayIconBuilder::build turns the
 * builder's options into a backend TraySpec and creates the native tray with a new TrayState as
 * its event sink. It then registers that state in the application's trays list under trays_mutex,
 * and every TrayIcon handle shares that state. Each TrayIcon setter runs through on_native, which
 * needs a live application, the UI thread and a native tray that has not been removed. Menu
 * choices from a tray's TrayState or from a window's WindowState go through dispatch_menu_event to
 * every handler in menu_event_handlers. remove_tray_by_id unregisters a tray and destroys its
 * native side, after which its setters fail.
 */
#include "shell/windows/tray.h"

#include <algorithm>

#include "shell/app/app_handle.h"
#include "shell/detail/app_state.h"
#include "shell/detail/guard.h"

namespace shell {

namespace detail {

// Hands the backend's menu events to every menu-event handler of the application.
struct TrayState : backend::TrayEvents {
  // Weak, so once the application state is gone, menu events from this tray are dropped and its
  // setters fail with "the application has ended".
  std::weak_ptr<AppState> app;
  std::string id;
  // Null once remove_tray_by_id has reset it; removed() and on_native both test it.
  std::unique_ptr<backend::NativeTray> native;

  // The item's id goes to all application handlers, so handlers cannot tell from the event which
  // menu, or which tray, it came from.
  void menu_item_activated(std::string item_id) override {
    auto state = app.lock();
    if (!state) return;
    dispatch_menu_event(AppHandle(state), item_id);
  }
};

}  // namespace detail

namespace {

// The checks run in a fixed order and the first that fails is returned. Unlike window operations,
// nothing is posted: op runs at once, before this returns, or not at all.
base::Status on_native(const std::shared_ptr<detail::TrayState>& state,
                       const std::function<base::Status(backend::NativeTray&)>& op) {
  auto app = state->app.lock();
  if (!app) return base::make_error("the application has ended");
  if (!app->platform->is_ui_thread()) return base::make_error("tray icons are changed on the UI thread");
  if (!state->native) return base::make_error("the tray icon " + state->id + " was removed");
  return op(*state->native);
}

}  // namespace

void dispatch_menu_event(const AppHandle& app, const std::string& id) {
  const auto& state = app.raw();
  // Copied under the lock and called with it released, so a handler may call on_menu_event or
  // build a tray, both of which take trays_mutex. A handler added during a dispatch is first
  // called on the next event.
  std::vector<MenuEventHandler> handlers;
  {
    std::lock_guard lock(state->trays_mutex);
    handlers = state->menu_event_handlers;
  }
  for (const auto& handler : handlers) {
    detail::guarded_void(*state, [&] { handler(app, MenuEvent{id}); });
  }
}

void on_menu_event(const AppHandle& app, MenuEventHandler handler) {
  std::lock_guard lock(app.raw()->trays_mutex);
  app.raw()->menu_event_handlers.push_back(std::move(handler));
}

const std::string& TrayIcon::id() const { return state_->id; }

base::Status TrayIcon::set_tooltip(std::optional<std::string> text) const {
  // The lambdas capture their argument by reference; this holds because on_native calls op before
  // it returns.
  return on_native(state_, [&](backend::NativeTray& tray) { return tray.set_tooltip(std::move(text)); });
}
base::Status TrayIcon::set_title(std::optional<std::string> text) const {
  return on_native(state_, [&](backend::NativeTray& tray) { return tray.set_title(std::move(text)); });
}
base::Status TrayIcon::set_icon(std::optional<RgbaImage> image) const {
  return on_native(state_, [&](backend::NativeTray& tray) { return tray.set_icon(std::move(image)); });
}
base::Status TrayIcon::set_menu(std::vector<backend::MenuItemSpec> items) const {
  return on_native(state_, [&](backend::NativeTray& tray) { return tray.set_menu(std::move(items)); });
}
base::Status TrayIcon::set_visible(bool visible) const {
  return on_native(state_, [&](backend::NativeTray& tray) { return tray.set_visible(visible); });
}
base::Status TrayIcon::set_show_menu_on_left_click(bool on) const {
  return on_native(state_, [&](backend::NativeTray& tray) { return tray.set_menu_on_left_click(on); });
}
// Stays true for every copy of the handle once any caller removed the icon by id.
bool TrayIcon::removed() const { return !state_->native; }

// Never fails: the application handle is unused and the fields are taken as given, with no check
// on the id.
base::Result<MenuItem> MenuItem::with_id(const AppHandle&, std::string id, std::string label, bool enabled,
                                         std::optional<std::string> accelerator) {
  return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator)};
}

base::Result<Menu> Menu::with_items(const AppHandle&, std::vector<MenuItem> items) { return Menu{std::move(items)}; }

TrayIconBuilder::TrayIconBuilder(std::string id) : id_(std::move(id)) {}

TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
  tooltip_ = std::move(text);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  menu_ = std::move(menu);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool on) {
  menu_on_left_click_ = on;
  return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
  on_menu_event_ = std::move(handler);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::icon(RgbaImage image) {
  icon_ = std::move(image);
  return *this;
}

base::Result<TrayIcon> TrayIconBuilder::build(const AppHandle& app) {
  const auto& state = app.raw();
  // tray_by_id takes trays_mutex itself, so the duplicate check runs before this function takes
  // the lock further down.
  if (tray_by_id(app, id_)) return base::make_error("a tray icon with the id " + id_ + " exists already");
  backend::TraySpec spec;
  spec.id = id_;
  spec.tooltip = tooltip_;
  spec.icon = icon_;
  spec.menu_on_left_click = menu_on_left_click_;
  // Without a menu, spec.menu stays empty; with one, each item is copied field by field into the
  // backend's form.
  if (menu_) {
    for (const MenuItem& item : menu_->items) {
      backend::MenuItemSpec entry;
      entry.id = item.id;
      entry.label = item.label;
      entry.enabled = item.enabled;
      entry.accelerator = item.accelerator;
      spec.menu.push_back(std::move(entry));
    }
  }
  auto tray = std::make_shared<detail::TrayState>();
  tray->app = state;
  tray->id = id_;
  // The backend gets the TrayState as its event sink before the tray is registered. On failure
  // below, nothing is registered and the builder's handler is not added.
  auto native = state->platform->create_tray(spec, *tray);
  if (!native) return native.error();
  tray->native = std::move(*native);
  std::lock_guard lock(state->trays_mutex);
  state->trays.push_back(tray);
  // Added to the application-wide list, so this handler also hears the choices of other trays'
  // menus and of window menus.
  if (on_menu_event_) state->menu_event_handlers.push_back(on_menu_event_);
  return TrayIcon(tray);
}

// Linear search; at most one tray per id is expected, since build refuses an id that is already in
// the list.
std::optional<TrayIcon> tray_by_id(const AppHandle& app, std::string_view id) {
  const auto& state = app.raw();
  std::lock_guard lock(state->trays_mutex);
  for (const auto& tray : state->trays) {
    if (tray->id == id) return TrayIcon(tray);
  }
  return std::nullopt;
}

bool remove_tray_by_id(const AppHandle& app, std::string_view id) {
  const auto& state = app.raw();
  std::shared_ptr<detail::TrayState> found;
  {
    std::lock_guard lock(state->trays_mutex);
    auto it = std::find_if(state->trays.begin(), state->trays.end(), [&](const auto& tray) { return tray->id == id; });
    if (it == state->trays.end()) return false;
    // Kept alive past the erase, so the native tray can be destroyed outside the lock below.
    found = *it;
    state->trays.erase(it);
  }
  // Outside the lock: the backend may report to the shell while it takes the icon away.
  found->native.reset();
  return true;
}

}  // namespace shell
