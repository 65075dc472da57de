#pragma once
// Resolves the capabilities of this system (which permission sets the main window gets, from which pages) against
// the permission manifests into the command authority's tables.
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/acl/command_authority.h"

namespace context {

// A grant of permissions to windows, for pages of the given origins.
struct Capability {
  // Qualified identifiers: a manifest key, ":" and an entry or set of that manifest ("core:default").
  std::vector<std::string_view> permissions;
  std::vector<std::string_view> windows;  // glob patterns of window labels
  bool local = false;                     // local pages, before the remote origins
  std::vector<std::string_view> remote_origins;
};

struct ResolvedTables {
  shell::CommandGrantTable allowed_command_table;
  shell::CommandGrantTable denied_command_table;
  shell::ByteOrderMap<shell::ScopeValues> global_scope_table;
};

// Every command a capability's permissions allow or deny becomes a key "plugin:<plugin>|<command>" with one grant
// per origin of the capability, in capability order; scope values of permissions without commands go to the
// plugin's global scope. Fails when a permission names nothing or a pattern does not compile.
base::Result<ResolvedTables> resolve_capabilities(const shell::ManifestTable& manifests,
                                                  std::span<const Capability> capabilities);

// The main window's two capabilities: every default set for local pages, then the core default set for local
// pages and the two web-application origins.
std::vector<Capability> app_capabilities(std::string_view production_origin, std::string_view staging_origin);

// The authority of this system over `manifests`, for the two web-application origins; a table that cannot be built
// is a panic (base::Panic).
shell::CommandAuthority build_app_command_authority(shell::ManifestTable manifests, std::string_view production_origin,
                                                    std::string_view staging_origin);

}  // namespace context
