#pragma once
// The command bridge's permission table.
#include <map>
#include <string>
#include <vector>

namespace shell {

struct CommandAuthority {
  // Filled by the generated context; an empty authority grants nothing to "plugin:" commands or remote pages.
  bool has_app_manifest = false;
};

}  // namespace shell
