/*
 * Builds the JSON values pages receive for positions, sizes, monitors and the colour scheme.
 * monitor_json nests position_json and size_json, so every shape agrees.
 */
#include "shell/plugins/core/window/geometry_json.h"

namespace shell {

nlohmann::json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

nlohmann::json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }

nlohmann::json monitor_json(const backend::MonitorInfo& monitor) {
  const backend::Rect& area = monitor.monitor;
  const backend::Rect work = monitor.work_area.value_or(area);
  // A monitor without a name gets an explicit null rather than a missing key.
  return {{"name", monitor.name ? nlohmann::json(*monitor.name) : nlohmann::json(nullptr)},
          {"position", position_json(area.x, area.y)},
          {"size", size_json(area.width, area.height)},
          {"workArea", {{"position", position_json(work.x, work.y)}, {"size", size_json(work.width, work.height)}}},
          {"scaleFactor", monitor.scale_factor}};
}

nlohmann::json theme_json(std::optional<backend::Theme> theme) {
  if (!theme) return nullptr;
  // Any theme other than kDark reads as "light".
  return *theme == backend::Theme::kDark ? "dark" : "light";
}

}  // namespace shell
