/*
 * Maintains the menu tree. Each menu owns its items by shared pointer in `items`, and each item
 * points back through plain `parents` pointers, which insertion, removal and the destructor keep
 * in step. Insertion refuses cycles and nesting past kMaxMenuDepth, counting the longest chain of
 * menus above the target and below the new item. `menu_item_specs` turns a menu into backend specs
 * recursively, and `for_each_item_with_id` walks the tree visiting each shared node only once.
 */
#include "shell/plugins/core/menu/menu_node.h"

#include <algorithm>
#include <set>

namespace shell {
namespace {

backend::MenuItemSpec spec_of(const MenuNode& node) {
  backend::MenuItemSpec spec;
  spec.id = node.id;
  spec.label = node.text;
  spec.enabled = node.enabled;
  spec.accelerator = node.accelerator;
  switch (node.kind) {
    case ResourceKind::kSubmenu:
    case ResourceKind::kMenu:
      spec.kind = backend::MenuItemSpec::Kind::kSubmenu;
      spec.items = menu_item_specs(node);
      break;
    case ResourceKind::kCheck:
      spec.kind = backend::MenuItemSpec::Kind::kCheck;
      spec.checked = node.checked;
      break;
    case ResourceKind::kPredefined:
      // A predefined item that is not a separator keeps the spec's default kind, along with its
      // id, such as "quit".
      if (node.separator) spec.kind = backend::MenuItemSpec::Kind::kSeparator;
      break;
    case ResourceKind::kIcon: spec.icon = node.icon; break;
    default: break;
  }
  return spec;
}

void visit_items(MenuNode& node, const std::string& id, std::set<const MenuNode*>& seen,
                 const std::function<void(MenuNode&)>& visit) {
  for (const auto& item : node.items) {
    // An item shared by several menus, and everything below it, is walked only once.
    if (!seen.insert(item.get()).second) continue;
    // Only leaf items match; a menu or submenu with the same id is passed over but still searched.
    if (item->id == id && !item->holds_items()) visit(*item);
    visit_items(*item, id, seen, visit);
  }
}

// The levels of menus holding `node`, itself counted when it holds items.
std::size_t levels_down(const MenuNode& node) {
  // A leaf gives 0, a submenu of leaves 1, and a menu holding that submenu 2.
  std::size_t deepest = 0;
  for (const auto& item : node.items) deepest = std::max(deepest, levels_down(*item));
  return node.holds_items() ? deepest + 1 : deepest;
}

// The levels of menus above `node`.
std::size_t levels_up(const MenuNode& node) {
  std::size_t highest = 0;
  // Takes the longest chain through any parent: a top menu gives 0, and a submenu inside it gives
  // 1.
  for (const MenuNode* parent : node.parents) highest = std::max(highest, levels_up(*parent) + 1);
  return highest;
}

}  // namespace

// Items may outlive this node through other holders, so one back pointer to it is dropped per
// occurrence, and no parent pointer is left dangling.
MenuNode::~MenuNode() {
  for (const auto& item : items) {
    auto& up = item->parents;
    if (auto found = std::find(up.begin(), up.end(), this); found != up.end()) up.erase(found);
  }
}

base::Status insert_menu_item(MenuNode& menu, std::size_t position, std::shared_ptr<MenuNode> item) {
  if (position > menu.items.size()) {
    return base::make_error("position " + std::to_string(position) + " is beyond the menu's " +
                            std::to_string(menu.items.size()) + " items");
  }
  // Refuses `item` when `menu` is `item` itself or lies below it, since either would close a
  // cycle.
  if (menu_contains(*item, menu)) return base::make_error("a menu cannot hold itself");
  // The 1 counts `menu` itself: a menu 15 levels down receiving a submenu of leaves gives 15 + 1 +
  // 1 = 17, over 16, and is refused.
  if (levels_up(menu) + 1 + levels_down(*item) > kMaxMenuDepth) {
    return base::make_error("menus nest at most " + std::to_string(kMaxMenuDepth) + " deep");
  }
  // Pushed once per insertion, so an item placed twice in one menu lists that menu twice.
  item->parents.push_back(&menu);
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
  return {};
}

std::shared_ptr<MenuNode> remove_menu_item(MenuNode& menu, std::size_t position) {
  // Out of range gives null rather than an error.
  if (position >= menu.items.size()) return nullptr;
  std::shared_ptr<MenuNode> item = menu.items[position];
  menu.items.erase(menu.items.begin() + static_cast<std::ptrdiff_t>(position));
  auto& up = item->parents;
  // Drops one occurrence only, matching the one push made by the insertion.
  if (auto found = std::find(up.begin(), up.end(), &menu); found != up.end()) up.erase(found);
  return item;
}

bool menu_contains(const MenuNode& root, const MenuNode& node) {
  if (&root == &node) return true;
  for (const auto& item : root.items) {
    if (menu_contains(*item, node)) return true;
  }
  return false;
}

std::vector<backend::MenuItemSpec> menu_item_specs(const MenuNode& menu) {
  std::vector<backend::MenuItemSpec> specs;
  specs.reserve(menu.items.size());
  for (const auto& item : menu.items) specs.push_back(spec_of(*item));
  return specs;
}

void for_each_item_with_id(MenuNode& root, const std::string& id, const std::function<void(MenuNode&)>& visit) {
  std::set<const MenuNode*> seen;
  visit_items(root, id, seen, visit);
}

}  // namespace shell
