/*
 * Serves the page's menu commands. Menus and items are MenuNode resources handed to the page by id
 * and kind, built by `new` and `create_default`, and changed by the insert, remove and setter
 * commands. Each change ends in `refresh` on the app's MenuAttachments, so every place showing a
 * menu that holds the changed node is shown again. `popup`, `set_as_window_menu` and
 * `set_as_app_menu` put menus on windows or the application and answer the menu shown there
 * before. `initialize` creates the shared attachment state and turns menu choices into check
 * toggles and an app event.
 */
#include "shell/plugins/core/menu/menu_plugin.h"

#include <cmath>
#include <string_view>

#include "shell/app/app_handle.h"
#include "shell/config/package_details.h"
#include "shell/plugins/core/image/image_argument.h"
#include "shell/plugins/core/menu/menu_attachments.h"
#include "shell/plugins/core/menu/menu_reference.h"
#include "shell/plugins/core/menu/window_menus.h"
#include "shell/plugins/core/resources/core_command.h"
#include "shell/plugins/core/window/labelled_window.h"
#include "shell/windows/tray.h"

namespace shell {
namespace {

using Kind = ResourceKind;
// Kinds that hold items; the structure commands act only on these.
constexpr auto kHolders = {Kind::kMenu, Kind::kSubmenu};

MenuAttachments& attachments(const CoreCall& call) { return call.app.state<MenuAttachments>(); }

// The menu or item named by the call's "rid" and "kind", when it is of one of `allowed`.
base::Result<std::shared_ptr<MenuNode>> target(const CoreCall& call, std::initializer_list<Kind> allowed) {
  // Both "rid" and "kind" name the node; `allowed` limits which kinds the command accepts.
  return menu_node(call, call.args.integer("rid"), call.args.string("kind"), allowed);
}

// Predefined items this desktop can act on: a separator, and "Quit", which ends the program as the tray's own does.
base::Status make_predefined(MenuNode& node, const nlohmann::json& options) {
  // Takes either the string "Separator" or a one-key object such as {"Quit": null}, whose key
  // names the item and whose value is ignored.
  const auto found = options.find("item");
  std::string name;
  if (found != options.end() && found->is_string()) {
    name = found->get<std::string>();
  } else if (found != options.end() && found->is_object() && found->size() == 1) {
    name = found->begin().key();
  } else {
    return base::make_error("options.item must name a predefined item");
  }
  if (name == "Separator") {
    node.separator = true;
  } else if (name == "Quit") {
    // The id is always "quit", replacing any id the page gave; the text defaults to "Quit" only
    // when the page gave none.
    node.id = "quit";
    if (node.text.empty()) node.text = "Quit";
  } else {
    // The name is cut to 32 characters, so a long string does not make a long message.
    return base::make_error("the predefined item \"" + name.substr(0, 32) +
                            "\" is not available on this desktop (only Separator and Quit are)");
  }
  return {};
}

// Items go in at consecutive positions, so three items given at position 2 land at 2, 3 and 4 in
// their order; items before a failing one stay in the menu.
base::Status add_items(const CoreCall& call, MenuNode& menu, const nlohmann::json& items, std::size_t position) {
  for (const auto& reference : items) {
    // Refused by kind before any lookup, since a top-level menu may not be nested.
    if (reference.is_object() && reference.contains("kind") && reference["kind"] == "menu") {
      return base::make_error("a menu cannot be an item of another menu: make it a submenu");
    }
    auto item =
        menu_reference(call, reference, {Kind::kSubmenu, Kind::kItem, Kind::kCheck, Kind::kIcon, Kind::kPredefined});
    if (!item) return item.error();
    if (auto status = insert_menu_item(menu, position++, *item); !status) return status;
  }
  return {};
}

base::Result<nlohmann::json> new_menu(const CoreCall& call) {
  const auto kind = menu_kind_named(call.args.string("kind"));
  if (!kind) return base::make_error("there is no menu item kind of that name");
  // A missing "options" becomes an empty object, so every option below takes its default.
  const nlohmann::json& options = call.args.has("options") ? call.args.value("options") : nlohmann::json::object();
  auto node = std::make_shared<MenuNode>();
  node->kind = *kind;
  auto id = option_string(options, "id");
  auto text = option_string(options, "text");
  auto accelerator = option_string(options, "accelerator");
  auto enabled = option_flag(options, "enabled");
  auto checked = option_flag(options, "checked");
  // Every option is read before any is used, and the first error in this order is answered: id,
  // text, accelerator, enabled, checked.
  for (const base::Status& status :
       {id ? base::Status() : base::Status(id.error()), text ? base::Status() : base::Status(text.error()),
        accelerator ? base::Status() : base::Status(accelerator.error()),
        enabled ? base::Status() : base::Status(enabled.error()),
        checked ? base::Status() : base::Status(checked.error())}) {
    if (!status) return status.error();
  }
  // The argument of `value_or` is evaluated first, so the item counter advances even when the page
  // gives an id.
  node->id = id->value_or(attachments(call).next_item_id());
  node->text = text->value_or("");
  node->accelerator = *accelerator;
  node->enabled = enabled->value_or(true);
  // Only check items keep a mark; a "checked" option on any other kind is read but dropped.
  node->checked = *kind == Kind::kCheck && checked->value_or(false);
  // Only icon items take an icon; other kinds ignore the option.
  if (*kind == Kind::kIcon && options.contains("icon")) {
    auto icon = image_argument(call, options["icon"]);
    if (!icon) return icon.error();
    node->icon = std::move(*icon);
  }
  // Runs after the text is set, so a Quit item keeps text the page gave.
  if (*kind == Kind::kPredefined) {
    if (auto status = make_predefined(*node, options); !status) return status.error();
  }
  if (node->holds_items()) {
    // A null "items" is treated as absent.
    if (const auto items = options.find("items"); items != options.end() && !items->is_null()) {
      if (!items->is_array()) return base::make_error("options.items must be an array of menu items");
      if (auto status = add_items(call, *node, *items, 0); !status) return status.error();
    }
  }
  // Registers the node for the page and answers its id.
  return nlohmann::json(call.hand(node->kind, node));
}

// Builds a menu holding one submenu, titled with the package name, which holds Quit.
base::Result<nlohmann::json> create_default(const CoreCall& call) {
  auto quit = std::make_shared<MenuNode>();
  quit->kind = Kind::kPredefined;
  (void)make_predefined(*quit, nlohmann::json{{"item", "Quit"}});
  auto app_menu = std::make_shared<MenuNode>();
  app_menu->kind = Kind::kSubmenu;
  app_menu->id = attachments(call).next_item_id();
  app_menu->text = call.app.package_info().name;
  (void)insert_menu_item(*app_menu, 0, quit);
  auto menu = std::make_shared<MenuNode>();
  menu->kind = Kind::kMenu;
  menu->id = attachments(call).next_item_id();
  (void)insert_menu_item(*menu, 0, app_menu);
  return nlohmann::json(call.hand(Kind::kMenu, menu));
}

// Shows the change wherever a menu holding `node` is attached, and answers null.
base::Result<nlohmann::json> changed(const CoreCall& call, const MenuNode& node) {
  attachments(call).refresh(node);
  return nlohmann::json(nullptr);
}

base::Result<nlohmann::json> insert_at(const CoreCall& call, std::optional<std::size_t> position) {
  auto menu = target(call, kHolders);
  if (!menu) return menu.error();
  // With no position the items are appended after the current last one.
  if (auto status = add_items(call, **menu, call.args.value("items"), position.value_or((*menu)->items.size()));
      !status) {
    return status.error();
  }
  return changed(call, **menu);
}

base::Result<nlohmann::json> append(const CoreCall& call) { return insert_at(call, std::nullopt); }
base::Result<nlohmann::json> prepend(const CoreCall& call) { return insert_at(call, 0); }
base::Result<nlohmann::json> insert(const CoreCall& call) {
  const std::int64_t position = call.args.integer("position");
  // Only negatives are refused here; a position past the end is refused by `insert_menu_item`.
  if (position < 0) return base::make_error("position must not be negative");
  return insert_at(call, static_cast<std::size_t>(position));
}

base::Result<nlohmann::json> remove(const CoreCall& call) {
  auto menu = target(call, kHolders);
  if (!menu) return menu.error();
  auto item = menu_reference(call, call.args.value("item"),
                             {Kind::kSubmenu, Kind::kItem, Kind::kCheck, Kind::kIcon, Kind::kPredefined});
  if (!item) return item.error();
  auto& items = (*menu)->items;
  // Compared by pointer; when the item appears twice, the first occurrence is removed.
  const auto found = std::find(items.begin(), items.end(), *item);
  if (found == items.end()) return base::make_error("the item is not in this menu");
  (void)remove_menu_item(**menu, static_cast<std::size_t>(found - items.begin()));
  return changed(call, **menu);
}

base::Result<nlohmann::json> remove_at(const CoreCall& call) {
  auto menu = target(call, kHolders);
  if (!menu) return menu.error();
  const std::int64_t position = call.args.integer("position");
  // A position equal to the item count is refused too, since removal needs an existing item.
  if (position < 0 || static_cast<std::uint64_t>(position) >= (*menu)->items.size()) {
    return base::make_error("there is no item at position " + std::to_string(position));
  }
  auto item = remove_menu_item(**menu, static_cast<std::size_t>(position));
  // Built before the refresh; the answer is the removed item's reference.
  nlohmann::json removed = menu_reference_json(call, item);
  attachments(call).refresh(**menu);
  return removed;
}

base::Result<nlohmann::json> items(const CoreCall& call) {
  auto menu = target(call, kHolders);
  if (!menu) return menu.error();
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : (*menu)->items) list.push_back(menu_reference_json(call, item));
  return list;
}

// Searches only the menu's direct items and answers the first with that id, or null.
base::Result<nlohmann::json> get(const CoreCall& call) {
  auto menu = target(call, kHolders);
  if (!menu) return menu.error();
  const std::string id = call.args.string("id");
  for (const auto& item : (*menu)->items) {
    if (item->id == id) return menu_reference_json(call, item);
  }
  return nlohmann::json(nullptr);
}

// Kinds that carry text; `kActionable` below lists those that take an accelerator.
constexpr auto kLabelled = {Kind::kSubmenu, Kind::kItem, Kind::kCheck, Kind::kIcon, Kind::kPredefined};
constexpr auto kActionable = {Kind::kItem, Kind::kCheck, Kind::kIcon};

base::Result<nlohmann::json> text(const CoreCall& call) {
  auto node = target(call, kLabelled);
  if (!node) return node.error();
  return nlohmann::json((*node)->text);
}

base::Result<nlohmann::json> set_text(const CoreCall& call) {
  auto node = target(call, kLabelled);
  if (!node) return node.error();
  (*node)->text = call.args.string("text");
  return changed(call, **node);
}

base::Result<nlohmann::json> is_enabled(const CoreCall& call) {
  // Predefined items are left out of the enabled state.
  auto node = target(call, {Kind::kSubmenu, Kind::kItem, Kind::kCheck, Kind::kIcon});
  if (!node) return node.error();
  return nlohmann::json((*node)->enabled);
}

base::Result<nlohmann::json> set_enabled(const CoreCall& call) {
  auto node = target(call, {Kind::kSubmenu, Kind::kItem, Kind::kCheck, Kind::kIcon});
  if (!node) return node.error();
  (*node)->enabled = call.args.boolean("enabled");
  return changed(call, **node);
}

base::Result<nlohmann::json> set_accelerator(const CoreCall& call) {
  auto node = target(call, kActionable);
  if (!node) return node.error();
  (*node)->accelerator =
      call.args.has("accelerator") ? std::optional<std::string>(call.args.string("accelerator")) : std::nullopt;
  return changed(call, **node);
}

base::Result<nlohmann::json> is_checked(const CoreCall& call) {
  auto node = target(call, {Kind::kCheck});
  if (!node) return node.error();
  return nlohmann::json((*node)->checked);
}

base::Result<nlohmann::json> set_checked(const CoreCall& call) {
  auto node = target(call, {Kind::kCheck});
  if (!node) return node.error();
  (*node)->checked = call.args.boolean("checked");
  return changed(call, **node);
}

base::Result<nlohmann::json> set_icon(const CoreCall& call) {
  auto node = target(call, {Kind::kIcon});
  if (!node) return node.error();
  // A null icon clears it.
  auto icon = image_argument(call, call.args.value("icon"));
  if (!icon) return icon.error();
  (*node)->icon = std::move(*icon);
  return changed(call, **node);
}

base::Result<double> coordinate(const nlohmann::json& point, const char* name) {
  const auto found = point.find(name);
  // Refuses NaN and infinities, as well as a missing or non-number field.
  if (found == point.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
    return base::make_error(std::string("at.") + name + " must be a finite number");
  }
  return found->get<double>();
}

// Where a context menu opens, from the web view's top-left corner: {"Logical": {"x", "y"}} or {"Physical":
// {"x", "y"}} as the page API's positions send themselves, or a plain {"x", "y"} in logical (CSS) pixels, as a
// page's mouse events give them.
base::Result<backend::LogicalPosition> menu_position(const nlohmann::json& at, const Window& window) {
  // With scale factor 2, {"Physical": {"x": 200, "y": 100}} becomes the logical position (100,
  // 50); the plain and "Logical" forms pass through undivided.
  const nlohmann::json* point = &at;
  bool physical = false;
  if (at.is_object() && at.size() == 1 && (at.contains("Logical") || at.contains("Physical"))) {
    physical = at.contains("Physical");
    point = &at.begin().value();
  }
  if (!point->is_object()) return base::make_error("at must be a position {\"x\", \"y\"}");
  auto x = coordinate(*point, "x");
  if (!x) return x.error();
  auto y = coordinate(*point, "y");
  if (!y) return y.error();
  double scale = 1.0;
  if (physical) {
    // The window's status is fetched only for physical positions, and its failure is answered as
    // the error.
    auto status = window.status();
    if (!status) return status.error();
    scale = status->scale_factor;
  }
  return backend::LogicalPosition{*x / scale, *y / scale};
}

// "at" is optional; without it no position is passed on to `popup_window_menu`.
base::Result<nlohmann::json> popup(const CoreCall& call) {
  auto menu = target(call, kHolders);
  if (!menu) return menu.error();
  auto window = labelled_window(call, "window", "window");
  if (!window) return window.error();
  std::optional<backend::LogicalPosition> at;
  if (call.args.has("at")) {
    auto position = menu_position(call.args.value("at"), *window);
    if (!position) return position.error();
    at = *position;
  }
  if (auto status = popup_window_menu(attachments(call), *window, *menu, at); !status) return status.error();
  return nlohmann::json(nullptr);
}

// The menu shown before, handed to the page, or null.
nlohmann::json previous(const CoreCall& call, const std::shared_ptr<MenuNode>& menu) {
  return menu ? menu_reference_json(call, menu) : nlohmann::json(nullptr);
}

base::Result<nlohmann::json> set_as_app_menu(const CoreCall& call) {
  // Only a top-level menu is accepted here, not a submenu.
  auto menu = call.get<MenuNode>("rid", {Kind::kMenu});
  if (!menu) return menu.error();
  auto before = set_app_menu(call.app, *menu);
  if (!before) return before.error();
  return previous(call, *before);
}

base::Result<nlohmann::json> set_as_window_menu(const CoreCall& call) {
  auto menu = call.get<MenuNode>("rid", {Kind::kMenu});
  if (!menu) return menu.error();
  auto window = labelled_window(call, "window", "window");
  if (!window) return window.error();
  auto before = set_window_menu(attachments(call), *window, *menu);
  if (!before) return before.error();
  return previous(call, *before);
}

// Answers these commands with an error naming the platform, rather than leaving them unknown.
base::Result<nlohmann::json> macos_only(const CoreCall&) {
  return base::make_error("only macOS has this menu; this desktop does not");
}

constexpr CoreCommand kCommands[] = {
    {"append", append},
    {"create_default", create_default},
    {"get", get},
    {"insert", insert},
    {"is_checked", is_checked},
    {"is_enabled", is_enabled},
    {"items", items},
    {"new", new_menu},
    {"popup", popup},
    {"prepend", prepend},
    {"remove", remove},
    {"remove_at", remove_at},
    {"set_accelerator", set_accelerator},
    {"set_as_app_menu", set_as_app_menu},
    {"set_as_help_menu_for_nsapp", macos_only},
    {"set_as_window_menu", set_as_window_menu},
    {"set_as_windows_menu_for_nsapp", macos_only},
    {"set_checked", set_checked},
    {"set_enabled", set_enabled},
    {"set_icon", set_icon},
    {"set_text", set_text},
    {"text", text},
};

}  // namespace

base::Status MenuPlugin::initialize(AppHandle& app, const nlohmann::json&) {
  auto state = std::make_shared<MenuAttachments>();
  app.manage(state);
  // A weak pointer, so the callbacks do not keep the state alive; once it is gone, check toggles
  // are skipped, while the event is still emitted.
  std::weak_ptr<MenuAttachments> weak = state;
  follow_windows(app, weak);
  // Before the program's own handlers: the model and the pages know of the choice before the program acts on it.
  on_menu_event(app, [weak](const AppHandle& handle, MenuEvent event) {
    // Toggled before the event is emitted, so a listener reading the check state sees the new
    // mark.
    if (auto attached = weak.lock()) attached->toggle_checks(event.id);
    // App events reach native listeners and then the pages that listen.
    handle.emit(kMenuEventName, nlohmann::json{{"id", event.id}}.dump());
  });
  return {};
}

bool MenuPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
