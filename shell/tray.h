#pragma once
// Tray icons, each with an id, a tooltip, an image and a menu.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/image.h"
#include "shell/menu.h"

namespace shell {

class AppHandle;

using MenuEventHandler = std::function<void(const AppHandle& app, MenuEvent event)>;

class TrayIcon {
 public:
  const std::string& id() const { return id_; }
  explicit TrayIcon(std::string id) : id_(std::move(id)) {}

 private:
  std::string id_;
};

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id);
  TrayIconBuilder& tooltip(std::string text);
  TrayIconBuilder& menu(Menu menu);
  TrayIconBuilder& show_menu_on_left_click(bool on);
  // Called for every menu event of the application, whichever menu the item belongs to.
  TrayIconBuilder& on_menu_event(MenuEventHandler handler);
  TrayIconBuilder& icon(RgbaImage image);
  // The shell keeps the icon registered until the application ends.
  base::Result<TrayIcon> build(const AppHandle& app);

 private:
  std::string id_;
  std::optional<std::string> tooltip_;
  std::optional<Menu> menu_;
  bool menu_on_left_click_ = true;
  MenuEventHandler on_menu_event_;
  std::optional<RgbaImage> icon_;
};

}  // namespace shell
