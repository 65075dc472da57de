#include "shell/windows/window_geometry.h"

#include <cmath>

namespace shell {

PhysicalPosition centred_position(const backend::MonitorInfo& monitor, const backend::FrameExtents& frame,
                                  backend::LogicalSize inner) {
  const backend::Rect area = monitor.work_area.value_or(monitor.monitor);
  const long outer_width = std::lround(inner.width * monitor.scale_factor) + frame.left + frame.right;
  const long outer_height = std::lround(inner.height * monitor.scale_factor) + frame.top;
  // Integer division truncates toward zero, also for a window larger than the area.
  return PhysicalPosition{static_cast<int>((area.width - outer_width) / 2 + area.x),
                          static_cast<int>((area.height - outer_height) / 2 + area.y)};
}

}  // namespace shell
