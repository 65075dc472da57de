#pragma once
// A page's event target: a web view's label as a string, or {"kind": "any"}, {"kind": "app"} or
// {"kind": "label", "label": string}.
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app/event_bus.h"

namespace shell {

// The target, or the bridge's argument error for `key` of `command`.
base::Result<EventTarget> read_event_target(const nlohmann::json& value, std::string_view command,
                                            std::string_view key);

}  // namespace shell
