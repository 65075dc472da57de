#pragma once
// The command bridge's permission table: which page may call which command, and the scope values commands read.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/command_grant.h"
#include "shell/acl/permission_manifest.h"
#include "shell/acl/scope_values.h"

namespace shell {

// Command key ("plugin:window|title", or an application command) to its grants, in byte order of the keys.
using CommandGrantTable = ByteOrderMap<std::vector<CommandGrant>>;

// The plugin name under which scope values of the application's own commands are kept.
inline constexpr std::string_view kAppScopeName = "__app-acl__";

struct CommandAuthority {
  ManifestTable manifest_table;
  CommandGrantTable allowed_command_table;
  CommandGrantTable denied_command_table;
  std::map<std::uint64_t, ScopeValues> command_scope_table;
  ByteOrderMap<ScopeValues> global_scope_table;
  std::map<std::uint64_t, TypedScopeCache> typed_command_scopes;
  TypedScopeCache typed_global_scopes;
  // When true every command is checked, also one without the "plugin:" prefix from a local page.
  bool has_app_manifest = false;
};

// Takes the tables over, with one empty typed cache for each command scope.
CommandAuthority build_command_authority(ManifestTable manifest_table, CommandGrantTable allowed_command_table,
                                         CommandGrantTable denied_command_table,
                                         std::map<std::uint64_t, ScopeValues> command_scope_table,
                                         ByteOrderMap<ScopeValues> global_scope_table, bool has_app_manifest);

// The grants that let this caller run `command` (the text exactly as the page sent it) from the window and web view
// with these labels, in table order; nothing when the command is denied to the caller or no grant covers it.
std::optional<std::vector<CommandGrant>> match_command_grants(const CommandAuthority& authority,
                                                              std::string_view command, std::string_view window_label,
                                                              std::string_view webview_label,
                                                              const CallerOrigin& caller);

// The global scope of `plugin` converted to T, converted once per type; two empty lists when the plugin has none.
// Takes `lock`, the lock that guards `authority`.
template <class T>
base::Result<std::shared_ptr<const TypedScope<T>>> global_scope(std::mutex& lock, CommandAuthority& authority,
                                                                std::string_view plugin) {
  std::lock_guard guard(lock);
  static const ScopeValues kNone;
  const auto found = authority.global_scope_table.find(plugin);
  return authority.typed_global_scopes.get_or_convert<T>(
      std::string(plugin), found == authority.global_scope_table.end() ? kNone : found->second);
}

// The command scopes of the grants a call matched, in grant order, each converted to T once. Takes `lock`.
template <class T>
base::Result<std::vector<std::shared_ptr<const TypedScope<T>>>> command_scopes(
    std::mutex& lock, CommandAuthority& authority, const std::vector<CommandGrant>& grants) {
  std::lock_guard guard(lock);
  std::vector<std::shared_ptr<const TypedScope<T>>> scopes;
  for (const CommandGrant& grant : grants) {
    if (!grant.command_scope_id) continue;
    const auto values = authority.command_scope_table.find(*grant.command_scope_id);
    const auto cache = authority.typed_command_scopes.find(*grant.command_scope_id);
    if (values == authority.command_scope_table.end() || cache == authority.typed_command_scopes.end()) continue;
    auto typed = cache->second.get_or_convert<T>("", values->second);
    if (!typed) return typed.error();
    scopes.push_back(std::move(*typed));
  }
  return scopes;
}

}  // namespace shell
