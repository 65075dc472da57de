#pragma once
// The compiled-in application configuration.
#include "shell/config/app_configuration.h"

namespace context {

// Bundle icons, in the order the packager reads them.
inline constexpr const char* kBundleIcons[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

inline constexpr const char* kFrontendDir = "../src";

// The shell's defaults with the product's own values: names, global page API, icons, plugin settings.
shell::AppConfiguration build_app_configuration();

}  // namespace context
