#pragma once
// A menu or menu item as a page sends it: {"rid": its id, "kind": its kind}. The kind must be the one the id holds.
#include <initializer_list>
#include <memory>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/plugins/core/menu/menu_node.h"
#include "shell/plugins/core/resources/core_command.h"

namespace shell {

base::Result<std::shared_ptr<MenuNode>> menu_node(const CoreCall& call, ResourceId rid, std::string_view kind,
                                                  std::initializer_list<ResourceKind> allowed);
base::Result<std::shared_ptr<MenuNode>> menu_reference(const CoreCall& call, const nlohmann::json& reference,
                                                       std::initializer_list<ResourceKind> allowed);
// The object a page gets for a node it is handed.
nlohmann::json menu_reference_json(const CoreCall& call, const std::shared_ptr<MenuNode>& node);

}  // namespace shell
