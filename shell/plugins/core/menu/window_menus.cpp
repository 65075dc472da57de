/*
 * Keeps page-built menus on windows as places of MenuAttachments: "window:<label>" for a window's
 * own bar, "popup:<label>" for its last context menu, and "app" for the application menu. Each
 * attach gets a callback that shows the item specs it is given. The application menu's callback
 * walks every window and skips those with a menu of their own. follow_windows hooks window
 * creation so that new windows get the application menu and a destroyed window's two places are
 * detached.
 */
#include "shell/plugins/core/menu/window_menus.h"

#include <string>
#include <vector>

namespace shell {
namespace {

constexpr const char* kAppMenuPlace = "app";

std::string own_place(const std::string& label) { return "window:" + label; }
std::string popup_place(const std::string& label) { return "popup:" + label; }

// The application menu shows on every window that has no menu of its own.
MenuAttachments::Show show_on_windows(const AppHandle& app, std::weak_ptr<MenuAttachments> weak) {
  std::weak_ptr<detail::AppState> state = app.raw();
  // The closure holds only weak pointers to the app state and to the attachments. Once either is
  // gone it returns success and does nothing, instead of keeping them alive.
  return [state, weak](std::vector<backend::MenuItemSpec> items) -> base::Status {
    auto alive = state.lock();
    auto attachments = weak.lock();
    if (!alive || !attachments) return {};
    const AppHandle handle(alive);
    for (const std::string& label : handle.window_labels()) {
      // A window whose own place holds a menu keeps it; the application menu fills only the other
      // windows.
      if (attachments->menu_at(own_place(label))) continue;
      auto window = handle.get_window(label);
      if (!window) continue;
      // The first window that refuses the bar stops the walk, and its status is returned. Windows
      // later in the list are left as they were.
      if (auto status = window->set_menu_bar(items); !status) return status;
    }
    return {};
  };
}

}  // namespace

void follow_windows(const AppHandle& app, std::weak_ptr<MenuAttachments> weak) {
  on_window_created(app, [weak](const Window& window) {
    auto attachments = weak.lock();
    if (!attachments) return;
    // A new window shows the current application menu at once, if there is one. A failure to set
    // it is dropped here.
    if (auto menu = attachments->menu_at(kAppMenuPlace)) (void)window.set_menu_bar(menu_item_specs(*menu));
    // The label is captured as a string, so the destroy handler can detach both places of that
    // window without touching the window itself.
    window.on_window_event([weak, label = window.label()](const WindowEvent& event) {
      if (event.kind() != WindowEvent::Kind::kDestroyed) return;
      if (auto still = weak.lock()) {
        still->detach(own_place(label));
        still->detach(popup_place(label));
      }
    });
  });
}

base::Result<std::shared_ptr<MenuNode>> set_window_menu(MenuAttachments& attachments, const Window& window,
                                                        std::shared_ptr<MenuNode> menu) {
  const std::string place = own_place(window.label());
  std::shared_ptr<MenuNode> before = attachments.menu_at(place);
  // "before" is whatever the bar showed: the window's own menu, else the application menu, else
  // null.
  if (!before) before = attachments.menu_at(kAppMenuPlace);
  auto status = attachments.attach(place, std::move(menu), [window](std::vector<backend::MenuItemSpec> items) {
    return window.set_menu_bar(std::move(items));
  });
  if (!status) return status.error();
  return before;
}

base::Result<std::shared_ptr<MenuNode>> set_app_menu(const AppHandle& app, std::shared_ptr<MenuNode> menu) {
  auto& attachments = app.state<MenuAttachments>();
  // Only the previous application menu is answered; windows' own menus are not reported.
  std::shared_ptr<MenuNode> before = attachments.menu_at(kAppMenuPlace);
  if (auto status =
          attachments.attach(kAppMenuPlace, std::move(menu), show_on_windows(app, app.try_state<MenuAttachments>()));
      !status) {
    return status.error();
  }
  return before;
}

base::Status popup_window_menu(MenuAttachments& attachments, const Window& window, std::shared_ptr<MenuNode> menu,
                               std::optional<backend::LogicalPosition> at) {
  // The popup opens before it is attached. If opening fails, the window's earlier popup stays
  // attached at its place.
  if (auto status = window.popup_menu(menu_item_specs(*menu), at); !status) return status;
  // An open menu is not built again when its items change: what changed shows the next time it opens.
  return attachments.attach(popup_place(window.label()), std::move(menu),
                            [](std::vector<backend::MenuItemSpec>) { return base::Status(); });
}

}  // namespace shell
