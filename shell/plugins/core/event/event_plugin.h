#pragma once
// App events for pages: listening in a web view and emitting to everyone or to a target.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "shell/commands/plugin_commands.h"
#include "shell/app/event_bus.h"
#include "shell/app/plugin.h"

namespace shell {

class EventPlugin : public Plugin {
 public:
  std::string name() const override { return "event"; }
  bool handle_command(AppHandle& app, const std::string& command, Invoke& invoke) override;
};

// The call's "event" argument, checked: a name pages cannot send is refused before anything is delivered.
base::Result<std::string> event_name(const commands::CommandCall& call);
// A page listener of the calling web view; answers its id. The app plugin's listeners are these too.
commands::Answer listen_in_page(const commands::CommandCall& call, const std::string& event, const EventTarget& hears,
                                std::int64_t handler);
// Removes a listener of the calling web view; an id it does not hold for that event is an error.
commands::Answer unlisten_in_page(const commands::CommandCall& call, const std::string& event, std::int64_t id);

}  // namespace shell
