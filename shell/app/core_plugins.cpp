/*
 * Makes one new instance of each of the shell's nine core plugins, in the order the builder
 * initialises them.
 */
#include "shell/app/core_plugins.h"

#include <string>

#include "shell/app/app_handle.h"
#include "shell/config/app_configuration.h"
#include "shell/plugins/core/app/app_plugin.h"
#include "shell/plugins/core/event/event_plugin.h"
#include "shell/plugins/core/image/image_plugin.h"
#include "shell/plugins/core/menu/menu_plugin.h"
#include "shell/plugins/core/path/path_plugin.h"
#include "shell/plugins/core/resources/resources_plugin.h"
#include "shell/plugins/core/tray/tray_plugin.h"
#include "shell/plugins/core/webview/webview_plugin.h"
#include "shell/plugins/core/window/window_plugin.h"

namespace shell {
// The order matters. The path plugin is first because AppHandle::path() is a fatal error until
// that plugin is initialised, and the builder initialises these plugins in vector order, ahead of
// any of the program's plugins.
std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<PathPlugin>());
  plugins.push_back(std::make_unique<EventPlugin>());
  plugins.push_back(std::make_unique<WindowPlugin>());
  plugins.push_back(std::make_unique<WebviewPlugin>());
  plugins.push_back(std::make_unique<AppPlugin>());
  plugins.push_back(std::make_unique<ResourcesPlugin>());
  plugins.push_back(std::make_unique<ImagePlugin>());
  plugins.push_back(std::make_unique<MenuPlugin>());
  plugins.push_back(std::make_unique<TrayPlugin>());
  return plugins;
}

}  // namespace shell
