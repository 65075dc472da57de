#pragma once
// The notification plugin's page commands, on the desktop's freedesktop notification server.
#include <string>

#include "shell/bridge/invoke.h"

namespace shell {

// Runs the command "plugin:notification|<command>"; false when the plugin has no such command.
bool run_notification_command(const AppHandle& app, const std::string& command, Invoke& invoke);

}  // namespace shell
