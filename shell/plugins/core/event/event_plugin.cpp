/*
 * Serves the page side of app events: each command function reads its arguments from the
 * CommandCall and works on the application's event bus reached through raw(). Listeners are tied
 * to the calling web view, and emits go to a target once event_name has checked the name. The
 * table at the end maps command names to these functions for dispatch_plugin_command.
 */
#include "shell/plugins/core/event/event_plugin.h"

#include "shell/app/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/detail/app_state.h"
#include "shell/app/event_bus.h"
#include "shell/plugins/core/event/event_target_arg.h"

namespace shell {
using commands::Answer;
using commands::CommandCall;

namespace {

Answer listen(const CommandCall& call) {
  auto name = event_name(call);
  if (!name) return name.error();
  // With no target argument, the listener hears only events aimed at the calling web view's label.
  EventTarget hears = EventTarget::labelled(call.webview());
  if (call.args.has("target")) {
    auto target = read_event_target(call.args.value("target"), call.args.spec().name, "target");
    // The reader's message is already the full argument error, so it is passed on as the call's
    // own error.
    if (!target) return call.own_error(target.error().message);
    hears = std::move(*target);
  }
  return listen_in_page(call, *name, hears, call.args.integer("handler"));
}

Answer unlisten(const CommandCall& call) {
  return unlisten_in_page(call, call.args.string("event"), call.args.integer("eventId"));
}

Answer emit(const CommandCall& call) {
  auto name = event_name(call);
  if (!name) return name.error();
  // emit always sends to every target; emit_to is the command for a narrower target.
  emit_event(call.app, EventTarget::any(), *name, call.args.value("payload"));
  return nlohmann::json(nullptr);
}

Answer emit_to(const CommandCall& call) {
  // The target is read before the name, so a call with both wrong reports the target.
  auto target = read_event_target(call.args.value("target"), call.args.spec().name, "target");
  if (!target) return call.own_error(target.error().message);
  auto name = event_name(call);
  if (!name) return name.error();
  emit_event(call.app, *target, *name, call.args.value("payload"));
  return nlohmann::json(nullptr);
}

constexpr commands::PluginCommand<> kCommands[] = {
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit},
    {"emit_to", emit_to},
};

}  // namespace

base::Result<std::string> event_name(const CommandCall& call) {
  std::string name = call.args.string("event");
  if (!is_valid_event_name(name)) {
    return call.argument_error("event",
                               "an event name must be letters, digits, \"-\", \"/\", \":\" and \"_\", at least one");
  }
  return name;
}

Answer listen_in_page(const CommandCall& call, const std::string& event, const EventTarget& hears,
                      std::int64_t handler) {
  return nlohmann::json(call.app.raw()->events.listen_page(event, call.webview(), hears, handler));
}

Answer unlisten_in_page(const CommandCall& call, const std::string& event, std::int64_t id) {
  // Non-positive ids are refused before the cast to the unsigned ListenerId, so -1 never turns
  // into a very large id.
  if (id <= 0 || !call.app.raw()->events.unlisten_page(call.webview(), event, static_cast<ListenerId>(id))) {
    return base::make_error("this web view has no listener " + std::to_string(id) + " of that event");
  }
  return nlohmann::json(nullptr);
}

bool EventPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
