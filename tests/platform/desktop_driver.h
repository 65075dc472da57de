#pragma once
// The person at one desktop backend, for the contract test of backend::Platform: what they do to windows and tray
// icons, and what they see of them. One driver a backend; the test itself is the same for every backend.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend/platform.h"

namespace test_support {

class DesktopDriver {
 public:
  virtual ~DesktopDriver() = default;

  // A new platform of this backend, not yet initialised.
  virtual std::unique_ptr<shell::backend::Platform> make_platform() = 0;
  // Called on the UI thread right after a window or tray icon was made, so that the driver can find it.
  virtual void made(shell::backend::NativeWindow& window) = 0;
  virtual void made(shell::backend::NativeTray& tray) = 0;

  // On the UI thread: lets the desktop do its work until condition holds; false when it did not in a few seconds.
  virtual bool settle(const std::function<bool()>& condition) = 0;

  // The user asks to close the window (its close button), and minimises it.
  virtual void ask_to_close(shell::backend::NativeWindow& window) = 0;
  virtual void minimize(shell::backend::NativeWindow& window) = 0;

  // The user moves the mouse pointer to a point of the desktop, in physical pixels.
  virtual void move_pointer(shell::backend::Point to) = 0;

  virtual bool is_minimized(shell::backend::NativeWindow& window) = 0;
  // Whether the web view's developer tools are open.
  virtual bool devtools_shown(shell::backend::NativeWindow& window) = 0;
  virtual bool has_focus(shell::backend::NativeWindow& window) = 0;
  virtual std::string title(shell::backend::NativeWindow& window) = 0;
  // The client area's size and its minimum, in logical pixels.
  virtual shell::backend::LogicalSize inner_size(shell::backend::NativeWindow& window) = 0;
  virtual std::optional<shell::backend::LogicalSize> min_inner_size(shell::backend::NativeWindow& window) = 0;
  // Whether the page is ready for scripts, and whether a script that set the document's title to `title` ran.
  virtual bool page_ready(shell::backend::NativeWindow& window) = 0;
  virtual bool script_set_title(shell::backend::NativeWindow& window, const std::string& title) = 0;

  // The labels of the tray icon's menu, in order; and the user picking the item with this label.
  virtual std::vector<std::string> menu_labels(shell::backend::NativeTray& tray) = 0;
  virtual void choose(shell::backend::NativeTray& tray, const std::string& label) = 0;
  // The labels of the window's menu bar, in order (none while it shows no bar), and the user picking one of its
  // items.
  virtual std::vector<std::string> menu_bar_labels(shell::backend::NativeWindow& window) = 0;
  virtual void choose_in_menu_bar(shell::backend::NativeWindow& window, const std::string& label) = 0;
  // The labels of the context menu open over the window (none while none is open), and the user picking one.
  virtual std::vector<std::string> popup_labels(shell::backend::NativeWindow& window) = 0;
  virtual void choose_in_popup(shell::backend::NativeWindow& window, const std::string& label) = 0;
  // Where the open context menu's top-left corner is, in logical pixels from the web view's top-left corner.
  virtual std::optional<shell::backend::LogicalPosition> popup_corner(shell::backend::NativeWindow& window) = 0;

  // How many notifications the desktop has been given, and the argument lists that the default URL handler was
  // started with, in order.
  virtual std::size_t notifications_shown() = 0;
  virtual std::vector<std::vector<std::string>> opened() = 0;
};

// The driver of the backend linked into this test.
std::unique_ptr<DesktopDriver> make_desktop_driver();

}  // namespace test_support
