#pragma once
// Menus and their items, as the tray shows them.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace shell {

class AppHandle;

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;

  static base::Result<MenuItem> with_id(const AppHandle& app, std::string id, std::string label, bool enabled,
                                        std::optional<std::string> accelerator);
};

struct Menu {
  std::vector<MenuItem> items;

  static base::Result<Menu> with_items(const AppHandle& app, std::vector<MenuItem> items);
};

// A menu item was chosen; `id` is the item's id, whichever menu it belongs to.
struct MenuEvent {
  std::string id;
};

}  // namespace shell
