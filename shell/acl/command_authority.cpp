#include "shell/acl/command_authority.h"

#include <algorithm>
#include <utility>

namespace shell {

CommandAuthority build_command_authority(ManifestTable manifest_table, CommandGrantTable allowed_command_table,
                                         CommandGrantTable denied_command_table,
                                         std::map<std::uint64_t, ScopeValues> command_scope_table,
                                         ByteOrderMap<ScopeValues> global_scope_table, bool has_app_manifest) {
  CommandAuthority authority;
  authority.manifest_table = std::move(manifest_table);
  authority.allowed_command_table = std::move(allowed_command_table);
  authority.denied_command_table = std::move(denied_command_table);
  authority.command_scope_table = std::move(command_scope_table);
  authority.global_scope_table = std::move(global_scope_table);
  for (const auto& [id, values] : authority.command_scope_table) authority.typed_command_scopes.try_emplace(id);
  authority.has_app_manifest = has_app_manifest;
  return authority;
}

std::optional<std::vector<CommandGrant>> match_command_grants(const CommandAuthority& authority,
                                                              std::string_view command, std::string_view window_label,
                                                              std::string_view webview_label,
                                                              const CallerOrigin& caller) {
  // A denial goes by origin alone: whatever the window, a denied caller gets nothing.
  if (const auto denied = authority.denied_command_table.find(command);
      denied != authority.denied_command_table.end()) {
    const auto& grants = denied->second;
    if (std::any_of(grants.begin(), grants.end(), [&](const CommandGrant& g) { return g.origin.covers(caller); })) {
      return std::nullopt;
    }
  }
  const auto allowed = authority.allowed_command_table.find(command);
  if (allowed == authority.allowed_command_table.end()) return std::nullopt;
  std::vector<CommandGrant> kept;
  const auto& grants = allowed->second;
  for (std::size_t i = 0; i < grants.size(); ++i) {
    if (!grants[i].origin.covers(caller) || !grants[i].covers_labels(window_label, webview_label)) continue;
    if (kept.empty()) kept.reserve(grants.size() - i);
    kept.push_back(grants[i]);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace shell
