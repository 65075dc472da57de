/*
 * Answers page commands about windows, monitors and the pointer. It also hands every web view the
 * drag-region script, whose two commands are checked against the catalogue at compile time. Most
 * readers go through status_of, which finds the window by label or caller and asks for its status.
 * Flags and the title skip geometry, while sizes and positions need it. Monitors and the pointer
 * come from the platform, and geometry_json shapes every answer.
 */
#include "shell/plugins/core/window/window_plugin.h"

#include <cmath>

#include "shell/plugins/core/window/drag_region_script.h"
#include "shell/plugins/core/window/geometry_json.h"
#include "shell/plugins/core/window/labelled_window.h"
#include "shell/plugins/core/window/monitor_lookup.h"

namespace shell {
namespace {

using commands::Answer;
using commands::CommandCall;

// The geometry flag picks the lighter status_without_geometry when no size or position is needed.
base::Result<backend::WindowStatus> status_of(const CommandCall& call, bool geometry = true) {
  auto window = labelled_window(call, "window");
  if (!window) return window.error();
  return geometry ? window->status() : window->status_without_geometry();
}

// A command that answers one thing of the window's status; `geometry` when that thing is a size or a position.
template <auto read, bool geometry = true>
Answer status_answer(const CommandCall& call) {
  auto status = status_of(call, geometry);
  if (!status) return status.error();
  return nlohmann::json(read(*status));
}

template <bool backend::WindowStatus::*flag>
Answer flag_answer(const CommandCall& call) {
  // Flags are read from the status without geometry.
  return status_answer<[](const backend::WindowStatus& s) { return s.*flag; }, false>(call);
}

nlohmann::json monitor_or_null(const std::optional<backend::MonitorInfo>& monitor) {
  return monitor ? monitor_json(*monitor) : nlohmann::json(nullptr);
}

// Commands for mobile-only features always fail with the given reason.
Answer not_on_this_desktop(std::string_view why) { return base::make_error(std::string(why)); }

const commands::PluginCommand<> kCommands[] = {
    {"activity_name", [](const CommandCall&) { return not_on_this_desktop("windows have no Android activity here"); }},
    {"available_monitors",
     [](const CommandCall& call) -> Answer {
       nlohmann::json all = nlohmann::json::array();
       // Monitors are listed in the order the platform gives them.
       for (const auto& monitor : call.app.platform().monitors()) all.push_back(monitor_json(monitor));
       return all;
     }},
    {"current_monitor",
     [](const CommandCall& call) -> Answer {
       auto status = status_of(call);
       if (!status) return status.error();
       // The outer rectangle decides; a window on no monitor answers null.
       return monitor_or_null(monitor_of_window(call.app.platform().monitors(), status->outer));
     }},
    {"cursor_position",
     [](const CommandCall& call) -> Answer {
       // A missing pointer is an error here, while a missing monitor elsewhere answers null.
       const auto at = call.app.platform().cursor_position();
       if (!at) return base::make_error("the desktop has no mouse pointer");
       return position_json(at->x, at->y);
     }},
    {"get_all_windows", [](const CommandCall& call) -> Answer { return nlohmann::json(call.app.window_labels()); }},
    {"inner_position",
     status_answer<[](const backend::WindowStatus& s) { return position_json(s.inner.x, s.inner.y); }>},
    {"inner_size",
     status_answer<[](const backend::WindowStatus& s) { return size_json(s.inner.width, s.inner.height); }>},
    {"internal_toggle_maximize",
     [](const CommandCall& call) -> Answer {
       // Besides a page's own use, the drag-region script sends this command on a double click.
       auto window = labelled_window(call, "window");
       if (!window) return window.error();
       if (auto toggled = window->toggle_maximize(); !toggled) return toggled.error();
       return nlohmann::json(nullptr);
     }},
    {"is_always_on_top", flag_answer<&backend::WindowStatus::always_on_top>},
    {"is_closable", flag_answer<&backend::WindowStatus::closable>},
    {"is_decorated", flag_answer<&backend::WindowStatus::decorated>},
    {"is_enabled", flag_answer<&backend::WindowStatus::enabled>},
    {"is_focused", flag_answer<&backend::WindowStatus::focused>},
    {"is_fullscreen", flag_answer<&backend::WindowStatus::fullscreen>},
    {"is_maximizable", flag_answer<&backend::WindowStatus::maximizable>},
    {"is_maximized", flag_answer<&backend::WindowStatus::maximized>},
    {"is_minimizable", flag_answer<&backend::WindowStatus::minimizable>},
    {"is_minimized", flag_answer<&backend::WindowStatus::minimized>},
    {"is_resizable", flag_answer<&backend::WindowStatus::resizable>},
    {"is_visible", flag_answer<&backend::WindowStatus::visible>},
    {"monitor_from_point",
     [](const CommandCall& call) -> Answer {
       const double x = call.args.number("x");
       const double y = call.args.number("y");
       // A point beyond every desktop's range is on no monitor.
       if (!(std::abs(x) < 1e9 && std::abs(y) < 1e9)) return nlohmann::json(nullptr);
       // Floor, not truncation: x = −0.5 gives −1, so a point just left of 0 is not counted at 0.
       const backend::Point point{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
       return monitor_or_null(monitor_at_point(call.app.platform().monitors(), point));
     }},
    {"outer_position",
     status_answer<[](const backend::WindowStatus& s) { return position_json(s.outer.x, s.outer.y); }>},
    {"outer_size",
     status_answer<[](const backend::WindowStatus& s) { return size_json(s.outer.width, s.outer.height); }>},
    {"primary_monitor",
     [](const CommandCall& call) -> Answer {
       const backend::MonitorInfo monitor = call.app.platform().primary_monitor();
       // The platform returns a monitor even when there is none; an empty size is taken to mean
       // none.
       if (monitor.monitor.width <= 0 || monitor.monitor.height <= 0) return nlohmann::json(nullptr);
       return monitor_json(monitor);
     }},
    {"scale_factor", status_answer<[](const backend::WindowStatus& s) { return s.scale_factor; }>},
    {"scene_identifier", [](const CommandCall&) { return not_on_this_desktop("windows have no iOS scene here"); }},
    {"theme",
     [](const CommandCall& call) -> Answer {
       // The window must exist, though the colour scheme is the desktop's.
       if (auto window = labelled_window(call, "window"); !window) return window.error();
       // The window check only makes an unknown label fail; the value is the desktop's.
       return theme_json(call.app.platform().theme());
     }},
    {"title", status_answer<[](const backend::WindowStatus& s) { return s.title; }, false>},
};

// This is evaluated at compile time, so a catalogue without the script's commands does not build.
static_assert(commands::find_command("plugin:window|start_dragging") &&
                  commands::find_command("plugin:window|internal_toggle_maximize"),
              "the drag region's commands are in the catalogue");

}  // namespace

// One script is handed out, given to every web view at its start.
std::vector<std::string> WindowPlugin::start_scripts() const { return {std::string(kDragRegionScript)}; }

bool WindowPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
