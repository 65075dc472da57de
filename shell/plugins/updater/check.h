#pragma once
// Asking the update endpoints whether a newer version exists.
#include <optional>
#include <string>

#include "base/result.h"
#include "base/semver.h"
#include "shell/plugins/updater/client.h"

namespace shell::updater {

struct Update {
  base::SemVer version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::string download_url;
  std::string signature;
};

// The endpoints in order until one answers 204 (no update), a body that is
// not JSON (an error), or a manifest. No update when the manifest's version
// is not higher than the running one.
base::Result<std::optional<Update>> check_for_update(const Updater& updater);

}  // namespace shell::updater
