#include "shell/plugins/core/event/event_plugin.h"

#include <array>

#include "shell/app_handle.h"
#include "shell/commands/plugin_commands.h"
#include "shell/detail/app_state.h"
#include "shell/event_bus.h"
#include "shell/plugins/core/event/event_target_arg.h"

namespace shell {
using commands::CommandArgs;

namespace {

void listen(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  auto name = event_name(args);
  if (!name) return invoke.responder.reject(name.error().message);
  EventTarget hears = EventTarget::labelled(invoke.webview_label);
  if (args.has("target")) {
    auto target = read_event_target(args.value("target"), args.spec().name, "target");
    if (!target) return invoke.responder.reject(target.error().message);
    hears = std::move(*target);
  }
  listen_in_page(invoke, *name, hears, args.integer("handler"));
}

void unlisten(AppHandle&, const CommandArgs& args, Invoke& invoke) {
  unlisten_in_page(invoke, args.string("event"), args.integer("eventId"));
}

void emit(AppHandle& app, const CommandArgs& args, Invoke& invoke) {
  auto name = event_name(args);
  if (!name) return invoke.responder.reject(name.error().message);
  emit_event(app, EventTarget::any(), *name, args.value("payload"));
  invoke.responder.resolve(nullptr);
}

void emit_to(AppHandle& app, const CommandArgs& args, Invoke& invoke) {
  auto target = read_event_target(args.value("target"), args.spec().name, "target");
  if (!target) return invoke.responder.reject(target.error().message);
  auto name = event_name(args);
  if (!name) return invoke.responder.reject(name.error().message);
  emit_event(app, *target, *name, args.value("payload"));
  invoke.responder.resolve(nullptr);
}

constexpr std::array<commands::PluginCommand, 4> kCommands{{
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit},
    {"emit_to", emit_to},
}};

}  // namespace

base::Result<std::string> event_name(const CommandArgs& args) {
  std::string name = args.string("event");
  if (!is_valid_event_name(name)) {
    return base::make_error(
        invalid_args_error(std::string(args.spec().name), "event",
                           "an event name must be letters, digits, \"-\", \"/\", \":\" and \"_\", at least one"));
  }
  return name;
}

void listen_in_page(const Invoke& invoke, const std::string& event, const EventTarget& hears, std::int64_t handler) {
  const ListenerId id = invoke.app->raw()->events.listen_page(event, invoke.webview_label, hears, handler);
  invoke.responder.resolve(id);
}

void unlisten_in_page(const Invoke& invoke, const std::string& event, std::int64_t id) {
  if (id <= 0 || !invoke.app->raw()->events.unlisten_page(invoke.webview_label, event, static_cast<ListenerId>(id))) {
    return invoke.responder.reject(invoke.command + ": this web view has no listener " + std::to_string(id) +
                                   " of that event");
  }
  invoke.responder.resolve(nullptr);
}

bool EventPlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
