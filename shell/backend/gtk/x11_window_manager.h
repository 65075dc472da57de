#pragma once
// What the X11 window manager is asked for. Xlib's macros (Status, None, Bool) stay inside the .cpp.
#include <gtk/gtk.h>

#include "shell/backend/platform.h"

namespace shell::backend::gtk {

// Zeros where the window manager cannot tell (no window manager, one without the request, not X11) or does not
// answer within a fraction of a second.
FrameExtents query_decorated_frame_extents();

// The time stamp to ask for the focus with: the current event's, else the X server's time, so that a request made
// outside any user event (a second launch, a deep link) is not refused as focus stealing.
guint32 focus_request_time(GtkWidget* window);

}  // namespace shell::backend::gtk
