#pragma once
// The packaged starter page, served to the shell through the asset-provider interface: five files compressed with
// Brotli at build time, found through a perfect hash of their paths and decoded on every request.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/perfect_hash/perfect_hash.h"
#include "shell/app/assets.h"

namespace context {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> bytes;  // one Brotli stream
};

struct ConstCspHash {
  shell::CspHash::Kind kind = shell::CspHash::Kind::kScript;
  std::string_view value;  // "'sha256-<base64>'"
};

struct PageCspEntry {
  std::string_view path;
  std::span<const ConstCspHash> hashes;
};

// Constant entries in slot order, with the hash key and displacement pairs that place each key in its slot.
template <class Entry>
struct PerfectHashMap {
  std::uint64_t hash_key = 0;
  std::span<const base::Displacement> displacements;
  std::span<const Entry> entries;

  // One hash and one comparison; nothing is allocated.
  const Entry* find(std::string_view path) const {
    const auto slot = base::perfect_hash_slot(path, hash_key, displacements, entries.size());
    if (!slot || entries[*slot].path != path) return nullptr;
    return &entries[*slot];
  }
};

struct EmbeddedAssetTables {
  PerfectHashMap<AssetEntry> asset_index;
  std::span<const ConstCspHash> global_csp_hashes;
  PerfectHashMap<PageCspEntry> page_csp_hashes;
};

// The tables that the build made from frontend/ (context/tools/embed_assets.cpp).
const EmbeddedAssetTables& embedded_asset_tables();

class EmbeddedAssetProvider final : public shell::AssetProvider {
 public:
  EmbeddedAssetProvider() : EmbeddedAssetProvider(embedded_asset_tables()) {}
  // Refers to the tables' constant data; copies none of it.
  explicit EmbeddedAssetProvider(const EmbeddedAssetTables& tables)
      : asset_index_(tables.asset_index),
        global_csp_hashes_(tables.global_csp_hashes),
        page_csp_hashes_(tables.page_csp_hashes) {}

  void asset_setup(shell::AppHandle& app) override;
  // Nothing for a path that is not in the table or whose stream does not decode.
  std::optional<std::vector<std::uint8_t>> asset_get(std::string_view path) const override;
  // The stored compressed bytes, in slot order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_iter() const override;
  // The global hashes, then the page's own.
  std::vector<shell::CspHash> asset_csp_hashes(std::string_view page_path) const override;

 private:
  PerfectHashMap<AssetEntry> asset_index_;
  std::span<const ConstCspHash> global_csp_hashes_;
  PerfectHashMap<PageCspEntry> page_csp_hashes_;
};

}  // namespace context
