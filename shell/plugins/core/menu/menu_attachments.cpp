/*
 * Records each place where a menu is shown, together with the menu and the function that shows it.
 * `attach` shows a menu first and records it only on success, replacing what that place held, so
 * each place has at most one entry. `refresh` shows again every place whose menu holds a changed
 * node, and `toggle_checks` keeps the model's check marks in step with the desktop's.
 */
#include "shell/plugins/core/menu/menu_attachments.h"

#include <algorithm>
#include <set>

namespace shell {

base::Status MenuAttachments::attach(const std::string& place, std::shared_ptr<MenuNode> menu, Show show) {
  // Shown first, so a failure leaves the place's old entry and its menu untouched.
  if (auto status = show(menu_item_specs(*menu)); !status) return status;
  detach(place);
  attachments_.push_back(Attachment{place, std::move(menu), std::move(show)});
  return {};
}

void MenuAttachments::detach(const std::string& place) {
  std::erase_if(attachments_, [&](const Attachment& each) { return each.place == place; });
}

std::shared_ptr<MenuNode> MenuAttachments::menu_at(const std::string& place) const {
  for (const Attachment& each : attachments_) {
    if (each.place == place) return each.menu;
  }
  return nullptr;
}

void MenuAttachments::refresh(const MenuNode& changed) {
  // A copy: showing may reach code that attaches or detaches.
  const std::vector<Attachment> now = attachments_;
  for (const Attachment& each : now) {
    // A failure to show again is ignored, and the attachment stays in place.
    if (menu_contains(*each.menu, changed)) (void)each.show(menu_item_specs(*each.menu));
  }
}

void MenuAttachments::toggle_checks(const std::string& id) {
  // Each item once, however many of the attached menus hold it.
  std::set<MenuNode*> chosen;
  for (const Attachment& each : attachments_) {
    for_each_item_with_id(*each.menu, id, [&](MenuNode& item) {
      if (item.kind == ResourceKind::kCheck) chosen.insert(&item);
    });
  }
  // The set means an item held by two attached menus flips once; flipping it twice would undo the
  // change.
  for (MenuNode* item : chosen) item->checked = !item->checked;
}

}  // namespace shell
