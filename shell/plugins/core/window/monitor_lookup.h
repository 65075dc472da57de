#pragma once
// Which monitor a point or a window is on, among the desktop's monitors (physical pixels throughout).
#include <optional>
#include <vector>

#include "shell/backend/platform.h"

namespace shell {

// The first monitor whose area holds the point; nothing when none does.
std::optional<backend::MonitorInfo> monitor_at_point(const std::vector<backend::MonitorInfo>& monitors,
                                                     backend::Point point);

// The monitor that holds the largest part of the window's outer area, the first of equals; nothing when the window
// lies on none.
std::optional<backend::MonitorInfo> monitor_of_window(const std::vector<backend::MonitorInfo>& monitors,
                                                      const backend::Rect& window);

}  // namespace shell
