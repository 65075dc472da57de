#pragma once
// Where a window goes when it is centred on a monitor.
#include "shell/backend/platform.h"

namespace shell {

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

// The outer top-left corner, in physical pixels, of a window of `inner` logical size centred in the monitor's work
// area (the whole monitor when the work area is unknown). The frame adds its left and right parts to the width and
// only its top part to the height; halves are truncated toward zero.
PhysicalPosition centred_position(const backend::MonitorInfo& monitor, const backend::FrameExtents& frame,
                                  backend::LogicalSize inner);

}  // namespace shell
