/*
 * Turns a page's {"rid", "kind"} reference into a menu node, and a node back into such a
 * reference. menu_reference checks the JSON shape and passes the id and kind name to menu_node.
 * menu_node looks the id up in the calling web view's resource table under the named kind only,
 * and then checks that kind against the kinds the command accepts.
 */
#include "shell/plugins/core/menu/menu_reference.h"

namespace shell {

base::Result<std::shared_ptr<MenuNode>> menu_node(const CoreCall& call, ResourceId rid, std::string_view kind,
                                                  std::initializer_list<ResourceKind> allowed) {
  const auto named = menu_kind_named(kind);
  // Only the six menu kind names are accepted. An unknown name is cut to 32 characters in the
  // message, so a long string sent by a page does not swell the error.
  if (!named) return base::make_error("there is no menu item kind \"" + std::string(kind.substr(0, 32)) + "\"");
  // The lookup uses only the kind the page named. A rid whose held kind differs fails here with
  // the table's "is a …, not a …" message, even when its real kind would be allowed.
  auto node = call.table.get<MenuNode>(call.webview(), rid, {*named});
  if (!node) return node.error();
  // The allowed set applies only after the id and its kind are confirmed. For example, allowed
  // {kMenu, kSubmenu} with kind "item" ends in "this does not apply to an item".
  for (ResourceKind each : allowed) {
    if (each == *named) return node;
  }
  const std::string_view name = resource_kind_name(*named);
  return base::make_error(std::string("this does not apply to ") + (name == "item" || name == "icon" ? "an " : "a ") +
                          std::string(name));
}

base::Result<std::shared_ptr<MenuNode>> menu_reference(const CoreCall& call, const nlohmann::json& reference,
                                                       std::initializer_list<ResourceKind> allowed) {
  const auto rid = reference.is_object() ? reference.find("rid") : reference.end();
  const auto kind = reference.is_object() ? reference.find("kind") : reference.end();
  // Anything other than an object with an integer rid and a string kind gets the same single
  // message about the expected shape.
  if (!reference.is_object() || rid == reference.end() || !rid->is_number_integer() || kind == reference.end() ||
      !kind->is_string()) {
    return base::make_error("a menu item is sent as {\"rid\": integer, \"kind\": string}");
  }
  return menu_node(call, rid->get<ResourceId>(), kind->get_ref<const std::string&>(), allowed);
}

nlohmann::json menu_reference_json(const CoreCall& call, const std::shared_ptr<MenuNode>& node) {
  // hand returns the existing id when the web view already holds this node, so handing the same
  // node twice gives the page the same rid.
  return nlohmann::json{{"rid", call.hand(node->kind, node)}, {"kind", resource_kind_name(node->kind)}};
}

}  // namespace shell
