#pragma once
// The updater plugin: looking for a newer version of the program, fetching,
// verifying and installing it. Each step is callable on its own; the task
// runs them in order.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/plugins/updater/check.h"
#include "shell/plugins/updater/client.h"
#include "shell/plugins/updater/download.h"
#include "shell/plugins/updater/environment.h"
#include "shell/plugins/updater/install.h"
#include "shell/plugins/updater/manifest.h"
#include "shell/plugins/updater/package_kind.h"
#include "shell/plugins/updater/settings.h"
#include "shell/plugins/updater/verify.h"

namespace shell::updater {

// The CA file a test build trusts beside the system's store; empty in a shipped build.
std::string default_extra_ca_file();

// Builds the updater, checks, downloads, verifies and installs; if installing
// returns without error, restarts. A failure ends the task with one line on
// standard error; the program goes on unchanged.
void run_update_task(const UpdaterSettings& settings, const UpdaterEnvironment& environment);

// The line a failed update writes: the error with control characters escaped
// (parts of it come from the update server) and its length bounded.
std::string update_failure_line(std::string_view error);

}  // namespace shell::updater
