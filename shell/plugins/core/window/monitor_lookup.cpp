/*
 * Picks monitors by geometry. A point is treated as a 1×1 rectangle, and a window by its
 * rectangle. Both use one overlap measure along each axis. Everything is computed in 64 bits, so
 * products of large sizes do not overflow.
 */
#include "shell/plugins/core/window/monitor_lookup.h"

#include <algorithm>
#include <cstdint>

namespace shell {
namespace {

// In 64 bits: a far-off window's coordinates plus its size may pass the range of int.
std::int64_t overlap(std::int64_t a_start, std::int64_t a_length, std::int64_t b_start, std::int64_t b_length) {
  // The length shared by two spans on one axis, never below 0. For example, overlap(0, 1920, 1900,
  // 100) = min(1920, 2000) − max(0, 1900) = 20. Spans that only touch give 0.
  return std::max<std::int64_t>(0, std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start));
}

}  // namespace

std::optional<backend::MonitorInfo> monitor_at_point(const std::vector<backend::MonitorInfo>& monitors,
                                                     backend::Point point) {
  for (const auto& monitor : monitors) {
    const backend::Rect& area = monitor.monitor;
    // Monitor areas are half-open, so a point on a monitor's right or bottom edge belongs to the
    // next monitor.
    if (overlap(area.x, area.width, point.x, 1) > 0 && overlap(area.y, area.height, point.y, 1) > 0) return monitor;
  }
  return std::nullopt;
}

std::optional<backend::MonitorInfo> monitor_of_window(const std::vector<backend::MonitorInfo>& monitors,
                                                      const backend::Rect& window) {
  std::optional<backend::MonitorInfo> best;
  // Starting at 0 means a monitor sharing no area can never be picked.
  std::int64_t best_area = 0;
  for (const auto& monitor : monitors) {
    const backend::Rect& area = monitor.monitor;
    // The area is the product of the two axis overlaps; for example, a 100×50 strip gives 5000.
    const std::int64_t shared =
        overlap(area.x, area.width, window.x, window.width) * overlap(area.y, area.height, window.y, window.height);
    if (shared > best_area) {
      best = monitor;
      best_area = shared;
    }
  }
  return best;
}

}  // namespace shell
