#pragma once
// The lookup the command bridge makes for every page call, under the authority's lock.
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/acl/command_authority.h"
#include "shell/windows/window.h"

namespace shell {

struct GrantLookup {
  // The grants that cover the call, or nothing.
  std::optional<std::vector<CommandGrant>> grants;
  bool has_app_manifest = false;
};

// Matches `command` from the page at `page_url` (local or not, as the bridge classified it) in `window` against
// the authority's grants, holding `authority_lock` for the lookup.
GrantLookup look_up_grants(std::mutex& authority_lock, const CommandAuthority& authority, std::string_view command,
                           const Window& window, std::string_view webview_label, bool local_page,
                           std::string_view page_url);

}  // namespace shell
