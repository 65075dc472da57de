#pragma once
// Page-built menus on the application's windows: a window's own menu bar, the application menu (the menu bar of
// every window without a menu of its own, windows made later included) and context menus. Each is a place of
// MenuAttachments, so that it shows the menu's changes as the tray does. On the UI thread.
#include <memory>
#include <optional>

#include "base/result.h"
#include "shell/app/app_handle.h"
#include "shell/plugins/core/menu/menu_attachments.h"
#include "shell/plugins/core/menu/menu_node.h"

namespace shell {

// From `initialize` of the menu plugin: windows made from then on get the application menu, and a window that goes
// takes its menus with it.
void follow_windows(const AppHandle& app, std::weak_ptr<MenuAttachments> attachments);

// The menu becomes the window's menu bar; answers the menu its bar showed before (its own or the application's), or
// null.
base::Result<std::shared_ptr<MenuNode>> set_window_menu(MenuAttachments& attachments, const Window& window,
                                                        std::shared_ptr<MenuNode> menu);
// The menu becomes the application menu; answers the one before, or null.
base::Result<std::shared_ptr<MenuNode>> set_app_menu(const AppHandle& app, std::shared_ptr<MenuNode> menu);
// Opens the menu over the window's web view, at `at` or at the pointer. It stays attached until the next popup of
// that window, so that its check items' marks follow the user's choice.
base::Status popup_window_menu(MenuAttachments& attachments, const Window& window, std::shared_ptr<MenuNode> menu,
                               std::optional<backend::LogicalPosition> at);

}  // namespace shell
