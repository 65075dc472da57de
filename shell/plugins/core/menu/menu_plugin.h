#pragma once
// The core plugin "menu": menus, submenus and their items that a page builds and holds by id, shown on a tray icon,
// as a window's or the application's menu bar, or as a context menu. A chosen item reaches the application's
// menu-event handlers and, as the event "menu-event" with the item's id, the pages.
#include "shell/app/plugin.h"

namespace shell {

// The app event a chosen menu item sends to pages; its payload is {"id": the item's id}.
inline constexpr const char* kMenuEventName = "menu-event";

class MenuPlugin : public Plugin {
 public:
  std::string name() const override { return "menu"; }
  base::Status initialize(AppHandle& app, const nlohmann::json& settings) override;
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
