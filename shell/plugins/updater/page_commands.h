#pragma once
// The updater's page commands: check answers the update's metadata with a resource id (or null when there is no
// update), held in the resource table as other resources are; download, install and download_and_install act on
// that id. A download reports its progress to the
// calling web view as the event "updater://download" with {rid, event: "started" | "progress" | "finished",
// contentLength?, chunkLength?}.
#include <string>

#include "shell/bridge/invoke.h"

namespace shell::updater {

inline constexpr std::string_view kDownloadEvent = "updater://download";

bool handle_page_command(AppHandle& app, const std::string& command, Invoke& invoke);

}  // namespace shell::updater
