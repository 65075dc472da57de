#pragma once
// The tray icon: an application indicator (StatusNotifierItem, or the XEmbed tray where no watcher runs) with a
// GTK menu.
#include <memory>

#include "base/result.h"
#include "shell/backend/platform.h"

namespace shell::backend::gtk {

class UiLoop;

// On the UI thread.
base::Result<std::unique_ptr<NativeTray>> create_gtk_tray(const TraySpec& spec, TrayEvents& events, UiLoop& loop);

}  // namespace shell::backend::gtk
