/*
 * Answers page commands about web views: the list of labels, toggling the calling web view's
 * developer tools, and a web view's position and size within its window. Position and size come
 * from the window's status, through the window the optional "label" argument names or else the
 * calling one.
 */
#include "shell/plugins/core/webview/webview_plugin.h"

#include "shell/plugins/core/window/labelled_window.h"
#include "shell/plugins/core/window/geometry_json.h"

namespace shell {
namespace {

using commands::Answer;
using commands::CommandCall;

// Every window holds one web view, labelled as the window is.
base::Result<backend::Rect> webview_bounds(const CommandCall& call) {
  // "web view" only shapes the error text for an unknown label.
  auto window = labelled_window(call, "web view");
  if (!window) return window.error();
  auto status = window->status();
  if (!status) return status.error();
  // The web view's rectangle is the "webview" part of the window's full status, geometry included.
  return status->webview;
}

const commands::PluginCommand<> kCommands[] = {
    {"get_all_webviews", [](const CommandCall& call) -> Answer { return nlohmann::json(call.app.window_labels()); }},
    {"internal_toggle_devtools",
     [](const CommandCall& call) -> Answer {
       // The toggle acts only on the caller; there is no label argument to name another web view.
       if (!call.invoke.window) return base::make_error("the call comes from no web view");
       if (auto toggled = call.invoke.window->toggle_devtools(); !toggled) return toggled.error();
       return nlohmann::json(nullptr);
     }},
    {"webview_position",
     [](const CommandCall& call) -> Answer {
       auto bounds = webview_bounds(call);
       if (!bounds) return bounds.error();
       // The answer is {"x", "y"} from the rectangle's corner.
       return position_json(bounds->x, bounds->y);
     }},
    {"webview_size",
     [](const CommandCall& call) -> Answer {
       auto bounds = webview_bounds(call);
       if (!bounds) return bounds.error();
       return size_json(bounds->width, bounds->height);
     }},
};

}  // namespace

bool WebviewPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
