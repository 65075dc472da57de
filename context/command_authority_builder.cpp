/*
 * Turns capabilities into command grant tables. The Resolver splits each qualified permission at
 * its last colon, finds the manifest, and expands a default or named set recursively; each entry
 * it reaches either adds grants keyed "plugin:<plugin>|<command>" to the allowed or denied table,
 * or appends scope values to the plugin's global scope. Every command gets freshly compiled
 * grants, one for each origin of the capability currently being added. resolve_capabilities stops
 * at the first error, and build_app_command_authority turns that error into a panic.
 */
#include "context/command_authority_builder.h"

#include <iterator>
#include <string>
#include <utility>

#include "base/panic.h"

namespace context {
namespace {

// Stripped from manifest keys, so "core:window" commands are keyed under "window".
constexpr std::string_view kCorePrefix = "core:";
// Sets name sets; a chain deeper than this is a loop.
constexpr int kMaxSetDepth = 8;

// Holds references to the manifests and to the output tables, and both must outlive it;
// capability_ points at the capability that add is working on.
class Resolver {
 public:
  Resolver(const shell::ManifestTable& manifests, ResolvedTables& out) : manifests_(manifests), out_(out) {}

  // capability_ is set first because add_grants reads it for every command. Resolution starts at
  // depth 0 and stops at the first failing permission.
  base::Status add(const Capability& capability) {
    capability_ = &capability;
    for (std::string_view permission : capability.permissions) {
      if (auto status = add_permission(permission, 0); !status) return status;
    }
    return {};
  }

 private:
  // A fresh set of grants for each command: every grant compiles its own patterns.
  static base::Result<std::vector<shell::CommandGrant>> make_grants(const Capability& capability) {
    // The local origin comes first, then the remote ones in listed order, so the grants under a
    // key follow that order.
    std::vector<shell::GrantOrigin> origins;
    if (capability.local) origins.push_back(shell::GrantOrigin::local());
    for (std::string_view text : capability.remote_origins) {
      auto origin = shell::GrantOrigin::remote(std::string(text));
      if (!origin) return base::make_error("URL pattern " + std::string(text) + ": " + origin.error().message);
      origins.push_back(std::move(*origin));
    }
    std::vector<shell::CommandGrant> grants;
    for (auto& origin : origins) {
      // Window globs are compiled again for each origin: a capability with local plus two remote
      // origins and one window yields three grants, each holding its own compiled glob.
      shell::CommandGrant grant{std::move(origin), {}, {}, std::nullopt};
      for (std::string_view window : capability.windows) {
        auto glob = base::Glob::compile(std::string(window));
        if (!glob) return base::make_error("window pattern " + std::string(window) + ": " + glob.error().message);
        grant.window_patterns.push_back(std::move(*glob));
      }
      grants.push_back(std::move(grant));
    }
    return grants;
  }

  // "core:path:default" is the set "default" of "core:path"; the identifier follows the last ":".
  base::Status add_permission(std::string_view qualified, int depth) {
    // The last colon splits the name: "core:path:default" gives manifest "core:path" and
    // identifier "default".
    const auto colon = qualified.rfind(':');
    if (colon == std::string_view::npos)
      return base::make_error("permission " + std::string(qualified) + " names no manifest");
    return add_member(qualified.substr(0, colon), qualified.substr(colon + 1), depth);
  }

  base::Status add_member(std::string_view manifest_key, std::string_view identifier, int depth) {
    const std::string name = std::string(manifest_key) + ":" + std::string(identifier);
    // Each nesting step adds 1 to depth, so chains up to 8 levels pass; a set that contains itself
    // is caught only once depth reaches 9.
    if (depth > kMaxSetDepth) return base::make_error("permission set " + name + " names itself");
    const auto manifest = manifests_.find(manifest_key);
    if (manifest == manifests_.end()) return base::make_error("permission " + name + ": no such manifest");
    const shell::PermissionSet* set = nullptr;
    // "default" resolves to default_set when the manifest has one; otherwise it is looked up among
    // the named sets and then among the entries.
    if (identifier == "default" && manifest->second.default_set) {
      set = &*manifest->second.default_set;
    } else if (const auto named = manifest->second.named_sets.find(identifier);
               named != manifest->second.named_sets.end()) {
      set = &named->second;
    }
    // A set shadows an entry that has the same identifier.
    if (set != nullptr) {
      for (const std::string& member : set->members) {
        // A member is an entry of the same manifest, or a qualified identifier of another manifest's set.
        auto status = member.find(':') == std::string::npos ? add_member(manifest_key, member, depth + 1)
                                                            : add_permission(member, depth + 1);
        if (!status) return status;
      }
      return {};
    }
    // Entries are tried only after no set matched.
    const auto entry = manifest->second.entries.find(identifier);
    if (entry == manifest->second.entries.end()) return base::make_error("permission " + name + " is not defined");
    return add_entry(manifest_key, entry->second);
  }

  base::Status add_entry(std::string_view manifest_key, const shell::PermissionEntry& entry) {
    std::string_view plugin = manifest_key;
    if (plugin.starts_with(kCorePrefix)) plugin.remove_prefix(kCorePrefix.size());
    // An entry that has both commands and scope values is rejected.
    const bool has_commands = !entry.allowed_commands.empty() || !entry.denied_commands.empty();
    const bool has_scope = entry.allowed_scope || entry.denied_scope;
    if (has_commands && has_scope) {
      return base::make_error("permission " + entry.identifier +
                              " limits its commands to scope values, which no grant here carries");
    }
    // A command listed both as allowed and as denied lands in both tables.
    for (const std::string& command : entry.allowed_commands) {
      if (auto status = add_grants(out_.allowed_command_table, plugin, command); !status) return status;
    }
    for (const std::string& command : entry.denied_commands) {
      if (auto status = add_grants(out_.denied_command_table, plugin, command); !status) return status;
    }
    if (has_scope) {
      // operator[] creates the plugin's scope on first use; values are appended, and duplicates
      // are kept.
      shell::ScopeValues& scope = out_.global_scope_table[std::string(plugin)];
      if (entry.allowed_scope)
        scope.allow.insert(scope.allow.end(), entry.allowed_scope->begin(), entry.allowed_scope->end());
      if (entry.denied_scope)
        scope.deny.insert(scope.deny.end(), entry.denied_scope->begin(), entry.denied_scope->end());
    }
    return {};
  }

  base::Status add_grants(shell::CommandGrantTable& table, std::string_view plugin, std::string_view command) {
    // Patterns are compiled per command, so a bad origin or window pattern surfaces only when some
    // permission of the capability has a command.
    auto grants = make_grants(*capability_);
    if (!grants) return grants.error();
    std::string key;
    // 7 is the length of "plugin:" and 1 is the "|": plugin "path" and command "read" give
    // "plugin:path|read", 16 characters.
    key.reserve(7 + plugin.size() + 1 + command.size());
    key.append("plugin:").append(plugin).append("|").append(command);
    // Grants accumulate, so several permissions or capabilities that name the same command all add
    // to one list.
    auto& list = table[std::move(key)];
    list.insert(list.end(), std::make_move_iterator(grants->begin()), std::make_move_iterator(grants->end()));
    return {};
  }

  const shell::ManifestTable& manifests_;
  ResolvedTables& out_;
  const Capability* capability_ = nullptr;
};

}  // namespace

base::Result<ResolvedTables> resolve_capabilities(const shell::ManifestTable& manifests,
                                                  std::span<const Capability> capabilities) {
  ResolvedTables tables;
  Resolver resolver(manifests, tables);
  for (const Capability& capability : capabilities) {
    if (auto status = resolver.add(capability); !status) return status.error();
  }
  return tables;
}

// The capabilities hold string_views of the two arguments, so the caller's strings must outlive
// the returned vector.
std::vector<Capability> app_capabilities(std::string_view production_origin, std::string_view staging_origin) {
  return {
      Capability{{"core:default", "deep-link:default", "notification:default", "opener:default", "process:default",
                  "updater:default"},
                 {"main"},
                 true,
                 {}},
      Capability{{"core:default"}, {"main"}, true, {production_origin, staging_origin}},
  };
}

shell::CommandAuthority build_app_command_authority(shell::ManifestTable manifests, std::string_view production_origin,
                                                    std::string_view staging_origin) {
  const auto capabilities = app_capabilities(production_origin, staging_origin);
  // The manifests are read here, before the next call moves them into the authority.
  auto tables = resolve_capabilities(manifests, capabilities);
  if (!tables) base::panic("the command authority cannot be built: " + tables.error().message);
  return shell::build_command_authority(std::move(manifests), std::move(tables->allowed_command_table),
                                        std::move(tables->denied_command_table), {},
                                        std::move(tables->global_scope_table), false);
}

}  // namespace context
