#include "shell/backend/gtk/x11_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>

#include <chrono>

namespace shell::backend::gtk {
namespace {

// How long the window manager gets to answer: it sets the property at once when it supports the request.
constexpr std::chrono::milliseconds kAnswerTimeout{250};

bool read_extents(Display* x, Window window, Atom property, FrameExtents& out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(x, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining, &data);
  bool ok = status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr;
  if (ok) {
    // Format-32 properties come back as longs, whatever the size of a long.
    const long* values = reinterpret_cast<const long*>(data);
    out = FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                       static_cast<int>(values[3])};
  }
  if (data) XFree(data);
  return ok;
}

bool is_extents_notify(const XEvent& event, Window window, Atom property) {
  return event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == property &&
         event.xproperty.state == PropertyNewValue;
}

// Asks the window manager of `display_name` for the frame it would give a normal window (EWMH
// _NET_REQUEST_FRAME_EXTENTS), on a connection of its own so that GDK's event queue stays untouched.
FrameExtents ask_window_manager(const char* display_name) {
  FrameExtents extents;
  Display* x = XOpenDisplay(display_name);
  if (!x) return extents;
  const Window root = DefaultRootWindow(x);
  const Atom request = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom property = XInternAtom(x, "_NET_FRAME_EXTENTS", False);

  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  const Window probe =
      XCreateWindow(x, root, 0, 0, 100, 100, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = probe;
  message.xclient.message_type = request;
  message.xclient.format = 32;
  XSendEvent(x, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &message);
  XFlush(x);

  const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
  bool answered = false;
  while (!answered) {
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      if (is_extents_notify(event, probe, property)) {
        answered = true;
        break;
      }
    }
    if (answered) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ConnectionNumber(x), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
  }
  if (answered && !read_extents(x, probe, property, extents)) extents = FrameExtents{};

  XDestroyWindow(x, probe);
  XCloseDisplay(x);
  return extents;
}

}  // namespace

FrameExtents query_decorated_frame_extents() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return {};
  GdkScreen* screen = gdk_display_get_default_screen(display);
  // False as well when no window manager runs, as under a bare Xvfb.
  if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    return {};
  }
  return ask_window_manager(DisplayString(gdk_x11_display_get_xdisplay(display)));
}

guint32 focus_request_time(GtkWidget* window) {
  const guint32 event_time = gtk_get_current_event_time();
  if (event_time != GDK_CURRENT_TIME) return event_time;
  GdkWindow* surface = gtk_widget_get_window(window);
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return GDK_CURRENT_TIME;
  // Without this mask the server time's property round trip would never come back.
  gdk_window_set_events(surface, static_cast<GdkEventMask>(gdk_window_get_events(surface) | GDK_PROPERTY_CHANGE_MASK));
  return gdk_x11_get_server_time(surface);
}

}  // namespace shell::backend::gtk