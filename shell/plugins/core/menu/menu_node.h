#pragma once
// A menu a page builds: menus and submenus hold items, which may sit in several menus at once. Used on the UI thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/backend/platform.h"
#include "shell/windows/image.h"
#include "shell/plugins/core/resources/resource_table.h"

namespace shell {

struct MenuNode {
  MenuNode() = default;
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;
  ~MenuNode();

  ResourceKind kind = ResourceKind::kItem;
  std::string id;  // what a menu event carries
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
  bool checked = false;                          // check items
  std::optional<RgbaImage> icon;                 // icon items
  bool separator = false;                        // predefined items: a separator, or an item with its own id
  std::vector<std::shared_ptr<MenuNode>> items;  // menus and submenus; change them through the functions below
  std::vector<MenuNode*> parents;                // each menu the node is in, once for each time it is there

  bool holds_items() const { return kind == ResourceKind::kMenu || kind == ResourceKind::kSubmenu; }
};

// Deeper than any menu a person uses; keeps a page from nesting submenus without end.
inline constexpr std::size_t kMaxMenuDepth = 16;

// Puts `item` into `menu` at `position` (at most the number of items), unless the menu would then hold itself or
// nest deeper than kMaxMenuDepth.
base::Status insert_menu_item(MenuNode& menu, std::size_t position, std::shared_ptr<MenuNode> item);
std::shared_ptr<MenuNode> remove_menu_item(MenuNode& menu, std::size_t position);
// Whether `node` is `root` or lies anywhere below it.
bool menu_contains(const MenuNode& root, const MenuNode& node);
// The items of a menu or submenu as the desktop shows them.
std::vector<backend::MenuItemSpec> menu_item_specs(const MenuNode& menu);
// Every item below `root` with this id, each once.
void for_each_item_with_id(MenuNode& root, const std::string& id, const std::function<void(MenuNode&)>& visit);

}  // namespace shell
