#pragma once
// Where page-built menus are shown (a tray icon's menu, a window's menu bar, the application's menu bar, a menu a
// window popped up), each under a place name, so that a change to a menu or any item in it shows there at once.
// Used on the UI thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/backend/platform.h"
#include "shell/plugins/core/menu/menu_node.h"

namespace shell {

class MenuAttachments {
 public:
  static constexpr const char* kStateName = "MenuAttachments";
  using Show = std::function<base::Status(std::vector<backend::MenuItemSpec> items)>;

  // Shows `menu` through `show`, in place of what `place` showed before; nothing is kept when showing fails.
  base::Status attach(const std::string& place, std::shared_ptr<MenuNode> menu, Show show);
  void detach(const std::string& place);
  // The menu shown at `place`, or null.
  std::shared_ptr<MenuNode> menu_at(const std::string& place) const;
  // Shows again every attached menu that holds `changed`.
  void refresh(const MenuNode& changed);
  // A check item of an attached menu was chosen, and the desktop changed its mark: the model follows.
  void toggle_checks(const std::string& id);
  // A number for an item the page gave no id.
  std::string next_item_id() { return "item-" + std::to_string(++items_made_); }

 private:
  struct Attachment {
    std::string place;
    std::shared_ptr<MenuNode> menu;
    Show show;
  };
  std::vector<Attachment> attachments_;
  std::uint64_t items_made_ = 0;
};

}  // namespace shell
