#pragma once
// A top-level GTK window holding one WebKit web view.
#include <memory>

#include "base/result.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class UiLoop;
class WebContexts;

// On the UI thread. Loads spec.url and shows the window unless spec.visible is false.
base::Result<std::unique_ptr<NativeWindow>> create_gtk_window(const WindowSpec& spec, WindowEvents& events,
                                                              UiLoop& loop, WebContexts& contexts);

}  // namespace shell::backend::gtk
