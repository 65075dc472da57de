/*
 * Serves the build-time asset tables through the shell's asset-provider calls. Lookups use each
 * table's perfect-hash find. asset_get decompresses the stored Brotli stream on every request,
 * asset_iter hands out the still-compressed bytes as spans, and asset_csp_hashes copies the global
 * hash texts, then the page's own, into owned strings.
 */
#include "context/embedded_asset_provider.h"

#include <string>

#include "base/brotli/brotli_decode.h"

namespace context {

// There is nothing to set up: the provider keeps no state from the app.
void EmbeddedAssetProvider::asset_setup(shell::AppHandle&) {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetProvider::asset_get(std::string_view path) const {
  const AssetEntry* entry = asset_index_.find(path);
  if (!entry) return std::nullopt;
  return base::brotli_decode(entry->bytes);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetProvider::asset_iter() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(asset_index_.entries.size());
  for (const AssetEntry& entry : asset_index_.entries) out.emplace_back(entry.path, entry.bytes);
  return out;
}

std::vector<shell::CspHash> EmbeddedAssetProvider::asset_csp_hashes(std::string_view page_path) const {
  std::vector<shell::CspHash> out;
  auto add = [&out](std::span<const ConstCspHash> hashes) {
    for (const ConstCspHash& hash : hashes) out.push_back({hash.kind, std::string(hash.value)});
  };
  add(global_csp_hashes_);
  if (const PageCspEntry* page = page_csp_hashes_.find(page_path)) add(page->hashes);
  return out;
}

}  // namespace context
