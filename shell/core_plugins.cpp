#include "shell/core_plugins.h"

#include <string>

#include "shell/app_handle.h"
#include "shell/config/app_configuration.h"
#include "shell/plugins/core/app/app_plugin.h"
#include "shell/plugins/core/event/event_plugin.h"
#include "shell/plugins/core/path/path_plugin.h"
#include "shell/plugins/core/webview/webview_plugin.h"
#include "shell/plugins/core/window/window_plugin.h"

namespace shell {
namespace {

class CorePlugin : public Plugin {
 public:
  explicit CorePlugin(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<PathPlugin>());
  plugins.push_back(std::make_unique<EventPlugin>());
  plugins.push_back(std::make_unique<WindowPlugin>());
  plugins.push_back(std::make_unique<WebviewPlugin>());
  plugins.push_back(std::make_unique<AppPlugin>());
  for (const char* name : {"resources", "image", "menu", "tray"}) plugins.push_back(std::make_unique<CorePlugin>(name));
  return plugins;
}

}  // namespace shell
