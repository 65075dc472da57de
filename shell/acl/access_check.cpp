#include "shell/acl/access_check.h"

namespace shell {

GrantLookup look_up_grants(std::mutex& authority_lock, const CommandAuthority& authority, std::string_view command,
                           const Window& window, std::string_view webview_label, bool local_page,
                           std::string_view page_url) {
  const CallerOrigin caller = local_page ? CallerOrigin::local() : CallerOrigin::remote(base::Url::parse(page_url));
  GrantLookup lookup;
  std::lock_guard lock(authority_lock);
  // A window's label is fixed when the window is made, so reading it takes no lock of the window's.
  lookup.grants = match_command_grants(authority, command, window.label(), webview_label, caller);
  lookup.has_app_manifest = authority.has_app_manifest;
  return lookup;
}

}  // namespace shell
