/*
 * Turns page commands into tray icon operations. A page can make an icon, find or remove one by
 * its id, and change its icon, menu, tooltip, title, visibility and left-click behaviour. Each
 * command other than new, get_by_id and remove_by_id first resolves the "rid" argument to the
 * icon's state through tray_of. A tray's menu is registered in the app-wide MenuAttachments under
 * a "tray:<id>" key. Setting a menu and removing an icon both use that same key, so the two stay
 * in step. Options that belong to macOS, or that would move the icon files, are refused.
 */
#include "shell/plugins/core/tray/tray_plugin.h"

#include "shell/app/app_handle.h"
#include "shell/plugins/core/image/image_argument.h"
#include "shell/plugins/core/menu/menu_attachments.h"
#include "shell/plugins/core/menu/menu_reference.h"
#include "shell/plugins/core/resources/core_command.h"
#include "shell/windows/tray.h"

namespace shell {
namespace {

// For example, the icon "tray-1" is attached under "tray:tray-1".
std::string attachment_place(const TrayIcon& tray) { return "tray:" + tray.id(); }

base::Result<TrayIcon> tray_of(const CoreCall& call) {
  // Only resources of the tray-icon kind are accepted, so a "rid" naming a menu or another kind
  // fails here.
  auto state = call.get<detail::TrayState>("rid", {ResourceKind::kTrayIcon});
  if (!state) return state.error();
  return TrayIcon(*state);
}

nlohmann::json handed(const CoreCall& call, const TrayIcon& tray) {
  // The page gets a pair: the value call.hand gives for the icon's state, then the icon's id.
  return nlohmann::json::array({call.hand(ResourceKind::kTrayIcon, tray.state()), tray.id()});
}

// Turns a setter's status into the page's answer: null on success, otherwise the error.
base::Result<nlohmann::json> done(const base::Status& status) {
  if (!status) return status.error();
  return nlohmann::json(nullptr);
}

// Shows the page's menu on the icon, and again whenever the menu changes; null takes the menu away.
base::Status set_menu_of(const CoreCall& call, const TrayIcon& tray, const nlohmann::json& reference) {
  auto& attachments = call.app.state<MenuAttachments>();
  if (reference.is_null()) {
    attachments.detach(attachment_place(tray));
    return tray.set_menu({});
  }
  // A null reference was handled above; anything else must name a menu or a submenu resource.
  auto menu = menu_reference(call, reference, {ResourceKind::kMenu, ResourceKind::kSubmenu});
  if (!menu) return menu.error();
  // This is checked after the menu is resolved, and before any callback is attached that would
  // write to the icon.
  if (tray.removed()) return base::make_error("the tray icon " + tray.id() + " was removed");
  return attachments.attach(attachment_place(tray), *menu, [tray](std::vector<backend::MenuItemSpec> items) {
    return tray.set_menu(std::move(items));
  });
}

base::Result<nlohmann::json> new_tray(const CoreCall& call) {
  // Missing options behave like an empty object, so every option below reads as absent.
  const nlohmann::json& options = call.args.has("options") ? call.args.value("options") : nlohmann::json::object();
  auto id = option_string(options, "id");
  if (!id) return id.error();
  auto tooltip = option_string(options, "tooltip");
  if (!tooltip) return tooltip.error();
  auto title = option_string(options, "title");
  if (!title) return title.error();
  // The flag is an optional: only an explicit true is refused, while false and absence go on.
  auto as_template = option_flag(options, "iconAsTemplate");
  if (!as_template) return as_template.error();
  if (as_template->value_or(false)) {
    return base::make_error("template icons are macOS's; this desktop does not have them");
  }
  // An explicit null path is allowed; any other value is refused before anything is built.
  if (auto path = options.find("tempDirPath"); path != options.end() && !path->is_null()) {
    return base::make_error("tray icon files stay in the user's private runtime folder on this desktop");
  }
  std::optional<RgbaImage> icon;
  if (options.contains("icon")) {
    auto image = image_argument(call, options["icon"]);
    if (!image) return image.error();
    icon = std::move(*image);
  }
  // With no id given, ids "tray-1", "tray-2", … are tried in turn until one is free. For example,
  // if "tray-1" exists and the counter is at 0, the loop skips it and picks "tray-2". The counter
  // is static, so later calls continue from where it stopped.
  if (!*id) {
    static unsigned made = 0;
    do {
      *id = "tray-" + std::to_string(++made);
    } while (tray_by_id(call.app, **id));
  }
  TrayIconBuilder builder(**id);
  if (*tooltip) builder.tooltip(**tooltip);
  if (icon) builder.icon(std::move(*icon));
  auto tray = builder.build(call.app);
  if (!tray) return tray.error();
  base::Status status;
  // The title, menu and left-click flag are applied after build, and each step runs only while
  // every earlier one has succeeded.
  if (*title) status = tray->set_title(*title);
  if (status && options.contains("menu")) status = set_menu_of(call, *tray, options["menu"]);
  if (status) {
    // Reading the flag can itself fail, and that error becomes the status; the setter is called
    // only when the flag is present.
    if (auto left = option_flag(options, "menuOnLeftClick"); !left) {
      status = left.error();
    } else if (*left) {
      status = tray->set_show_menu_on_left_click(**left);
    }
  }
  if (!status) {
    // A tray icon is made whole or not at all.
    (void)remove_tray_by_id(call.app, tray->id());
    return status.error();
  }
  return handed(call, *tray);
}

base::Result<nlohmann::json> get_by_id(const CoreCall& call) {
  auto tray = tray_by_id(call.app, call.args.string("id"));
  // An unknown id answers null rather than an error, unlike remove_by_id.
  if (!tray) return nlohmann::json(nullptr);
  return handed(call, *tray);
}

base::Result<nlohmann::json> remove_by_id(const CoreCall& call) {
  const std::string id = call.args.string("id");
  auto tray = tray_by_id(call.app, id);
  if (!tray) return base::make_error("there is no tray icon with the id " + id);
  // The menu attachment is detached before the icon goes, so the menu callback is no longer
  // registered for it. The removal result is ignored because the icon was just found.
  call.app.state<MenuAttachments>().detach(attachment_place(*tray));
  (void)remove_tray_by_id(call.app, id);
  return nlohmann::json(nullptr);
}

base::Result<nlohmann::json> set_icon(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  auto icon = image_argument(call, call.args.value("icon"));
  if (!icon) return icon.error();
  return done(tray->set_icon(std::move(*icon)));
}

base::Result<nlohmann::json> set_menu(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  return done(set_menu_of(call, *tray, call.args.value("menu")));
}

// Keeps an absent argument apart from an empty string, so the setter receives nullopt for the
// former.
std::optional<std::string> optional_string(const CoreCall& call, const char* name) {
  return call.args.has(name) ? std::optional<std::string>(call.args.string(name)) : std::nullopt;
}

base::Result<nlohmann::json> set_tooltip(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  return done(tray->set_tooltip(optional_string(call, "tooltip")));
}

base::Result<nlohmann::json> set_title(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  return done(tray->set_title(optional_string(call, "title")));
}

base::Result<nlohmann::json> set_visible(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  return done(tray->set_visible(call.args.boolean("visible")));
}

base::Result<nlohmann::json> set_show_menu_on_left_click(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  return done(tray->set_show_menu_on_left_click(call.args.boolean("onLeft")));
}

// The indicator's pictures are written where only the user can reach them; a page does not move them.
base::Result<nlohmann::json> set_temp_dir_path(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  // tray_of runs first, so an unknown "rid" still fails. Without a "path" argument the command is
  // a no-op answering null.
  if (!call.args.has("path")) return nlohmann::json(nullptr);
  return base::make_error("tray icon files stay in the user's private runtime folder on this desktop");
}

base::Result<nlohmann::json> set_icon_as_template(const CoreCall& call) {
  auto tray = tray_of(call);
  if (!tray) return tray.error();
  // False answers null without touching the icon.
  if (call.args.boolean("asTemplate")) {
    return base::make_error("template icons are macOS's; this desktop does not have them");
  }
  return nlohmann::json(nullptr);
}

base::Result<nlohmann::json> set_icon_with_as_template(const CoreCall& call) {
  // The template check runs first, so a true flag fails before the icon is changed.
  if (auto answer = set_icon_as_template(call); !answer) return answer;
  return set_icon(call);
}

// Commands are matched by name against this table when they are dispatched.
constexpr CoreCommand kCommands[] = {
    {"get_by_id", get_by_id},
    {"new", new_tray},
    {"remove_by_id", remove_by_id},
    {"set_icon", set_icon},
    {"set_icon_as_template", set_icon_as_template},
    {"set_icon_with_as_template", set_icon_with_as_template},
    {"set_menu", set_menu},
    {"set_show_menu_on_left_click", set_show_menu_on_left_click},
    {"set_temp_dir_path", set_temp_dir_path},
    {"set_title", set_title},
    {"set_tooltip", set_tooltip},
    {"set_visible", set_visible},
};

}  // namespace

bool TrayPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
