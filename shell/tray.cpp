/*
 * Builds tray icons through the platform backend and routes their menu events to the application's
 * handlers. TrayIconBuilder collects the options. build turns them into a backend spec and creates
 * the native tray with a TrayState as its event receiver. It then stores the state and the
 * builder's handler in the shared application state under trays_mutex. TrayState holds only a weak
 * reference to the application, so menu events that arrive after the application is gone are
 * dropped.
 */
#include "shell/tray.h"

#include "shell/app_handle.h"
#include "shell/detail/app_state.h"
#include "shell/detail/guard.h"

namespace shell {

namespace detail {

// Hands the backend's menu events to every menu-event handler of the application.
struct TrayState : backend::TrayEvents {
  // Weak, so a tray stored in the application state does not keep that state alive.
  std::weak_ptr<AppState> app;
  std::unique_ptr<backend::NativeTray> native;

  void menu_item_activated(std::string id) override {
    auto state = app.lock();
    if (!state) return;
    std::vector<MenuEventHandler> handlers;
    {
      std::lock_guard lock(state->trays_mutex);
      // Handlers are copied under the lock and run after it is released, so a handler may build
      // another tray without deadlocking on trays_mutex.
      handlers = state->menu_event_handlers;
    }
    const AppHandle handle(state);
    for (const auto& handler : handlers) {
      // Every registered handler gets the event, not only the one from the builder of the tray
      // that raised it.
      guarded_void(*state, [&] { handler(handle, MenuEvent{id}); });
    }
  }
};

}  // namespace detail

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
  backend::TraySpec spec;
  spec.id = id_;
  spec.tooltip = tooltip_;
  spec.icon = icon_;
  spec.menu_on_left_click = menu_on_left_click_;
  if (menu_) {
    for (const MenuItem& item : menu_->items) {
      spec.menu.push_back(backend::MenuItemSpec{item.id, item.label, item.enabled, item.accelerator});
    }
  }
  auto tray = std::make_shared<detail::TrayState>();
  tray->app = state;
  auto native = state->platform->create_tray(spec, *tray);
  // On failure nothing is registered: the TrayState is dropped and the handler is not added.
  if (!native) return native.error();
  tray->native = std::move(*native);
  // The lock covers both vectors, which menu_item_activated reads under the same mutex.
  std::lock_guard lock(state->trays_mutex);
  state->trays.push_back(tray);
  // Handlers are appended on each build, so two builders with handlers both receive every menu
  // event.
  if (on_menu_event_) state->menu_event_handlers.push_back(on_menu_event_);
  return TrayIcon(id_);
}

}  // namespace shell
