#pragma once
// The JSON shapes in which pages get positions, sizes and monitors, all in physical pixels:
// a position {"x", "y"}, a size {"width", "height"}, and a monitor {"name", "position", "size", "workArea":
// {"position", "size"}, "scaleFactor"}.
#include <nlohmann/json.hpp>

#include "shell/backend/platform.h"

namespace shell {

nlohmann::json position_json(int x, int y);
nlohmann::json size_json(int width, int height);
// The work area is the whole monitor where the desktop does not tell it.
nlohmann::json monitor_json(const backend::MonitorInfo& monitor);
// "light" or "dark"; null when the desktop does not say.
nlohmann::json theme_json(std::optional<backend::Theme> theme);

}  // namespace shell
