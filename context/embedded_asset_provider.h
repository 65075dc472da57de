#pragma once
// The packaged starter page, served to the shell through the asset-provider interface.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets.h"

namespace context {

// Holds no assets yet: nothing is found, iteration yields nothing and no page has CSP hashes.
class EmbeddedAssetProvider final : public shell::AssetProvider {
 public:
  void asset_setup(shell::AppHandle& app) override;
  std::optional<std::vector<std::uint8_t>> asset_get(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_iter() const override;
  std::vector<shell::CspHash> asset_csp_hashes(std::string_view page_path) const override;
};

}  // namespace context
