#pragma once
// The fifteen permission manifests of the shell's core plugins and the registered plugins, built from constant
// tables: each manifest's commands and its default set.
#include <string_view>

#include "shell/acl/permission_manifest.h"

namespace context {

// The command of "core:app" that reports the version of the web-view shell itself.
inline constexpr std::string_view kShellVersionCommand = "vandrelith_version";

// Every manifest, keyed by its manifest key; each command C gives "allow-C" and "deny-C" with "-" for "_".
shell::ManifestTable build_manifest_table();

}  // namespace context
