#include "context/embedded_asset_provider.h"

namespace context {

void EmbeddedAssetProvider::asset_setup(shell::AppHandle&) {}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetProvider::asset_get(std::string_view) const {
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetProvider::asset_iter() const {
  return {};
}

std::vector<shell::CspHash> EmbeddedAssetProvider::asset_csp_hashes(std::string_view) const { return {}; }

}  // namespace context
