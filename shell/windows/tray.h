#pragma once
// Tray icons, each with an id, a tooltip, an image and a menu.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend/platform.h"
#include "shell/windows/image.h"
#include "shell/windows/menu.h"

namespace shell {

class AppHandle;

namespace detail {
struct TrayState;
}

using MenuEventHandler = std::function<void(const AppHandle& app, MenuEvent event)>;

// A tray icon the shell keeps registered until the application ends or the icon is removed. Its operations run on
// the UI thread and take effect before they return; once the icon is removed they fail.
class TrayIcon {
 public:
  explicit TrayIcon(std::shared_ptr<detail::TrayState> state) : state_(std::move(state)) {}

  const std::string& id() const;
  base::Status set_tooltip(std::optional<std::string> text) const;
  base::Status set_title(std::optional<std::string> text) const;
  base::Status set_icon(std::optional<RgbaImage> image) const;
  base::Status set_menu(std::vector<backend::MenuItemSpec> items) const;
  base::Status set_visible(bool visible) const;
  base::Status set_show_menu_on_left_click(bool on) const;
  bool removed() const;

  bool operator==(const TrayIcon& other) const { return state_ == other.state_; }
  const std::shared_ptr<detail::TrayState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::TrayState> state_;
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
  // Fails when the application has a tray icon with this id already.
  base::Result<TrayIcon> build(const AppHandle& app);

 private:
  std::string id_;
  std::optional<std::string> tooltip_;
  std::optional<Menu> menu_;
  bool menu_on_left_click_ = true;
  MenuEventHandler on_menu_event_;
  std::optional<RgbaImage> icon_;
};

// The application's tray icon with this id, if it has one.
std::optional<TrayIcon> tray_by_id(const AppHandle& app, std::string_view id);
// Takes the icon off the desktop; false when the application has no icon with this id. On the UI thread.
bool remove_tray_by_id(const AppHandle& app, std::string_view id);
// Adds a handler for every menu event of the application, after those already there.
void on_menu_event(const AppHandle& app, MenuEventHandler handler);
// Calls every menu-event handler of the application, in the order they were added.
void dispatch_menu_event(const AppHandle& app, const std::string& id);

}  // namespace shell
