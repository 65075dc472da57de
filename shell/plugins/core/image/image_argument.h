#pragma once
// An image argument of a menu or tray command: the id of an image the page holds, or null for none.
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/windows/image.h"
#include "shell/plugins/core/resources/core_command.h"

namespace shell {

base::Result<std::optional<RgbaImage>> image_argument(const CoreCall& call, const nlohmann::json& value);

}  // namespace shell
