/*
 * Builds the shell's fixed list of core plugins in the order they are pushed: the path plugin
 * first, then four plugins that carry only a name, then resources, image, menu and tray. The
 * name-only entries are CorePlugin objects, which override only name(), so every other Plugin
 * member keeps the base behaviour.
 */
#include "shell/core_plugins.h"

#include <string>

#include "shell/app_handle.h"
#include "shell/config/app_configuration.h"
#include "shell/plugins/core/image/image_plugin.h"
#include "shell/plugins/core/menu/menu_plugin.h"
#include "shell/plugins/core/resources/resources_plugin.h"
#include "shell/plugins/core/tray/tray_plugin.h"

namespace shell {
namespace {

class CorePlugin : public Plugin {
 public:
  explicit CorePlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

// Makes the path resolver the application's state.
class PathPlugin : public CorePlugin {
 public:
  PathPlugin() : CorePlugin("path") {}
  base::Status initialize(AppHandle& app, const nlohmann::json&) override {
    // The resolver is built from the configuration's identifier, which app_data_dir joins onto the
    // data folder.
    app.manage(std::make_shared<PathResolver>(app.config().identifier));
    return {};
  }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<PathPlugin>());
  for (const char* name : {"event", "window", "webview", "app"}) {
    plugins.push_back(std::make_unique<CorePlugin>(name));
  }
  plugins.push_back(std::make_unique<ResourcesPlugin>());
  plugins.push_back(std::make_unique<ImagePlugin>());
  plugins.push_back(std::make_unique<MenuPlugin>());
  plugins.push_back(std::make_unique<TrayPlugin>());
  return plugins;
}

}  // namespace shell
