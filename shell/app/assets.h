#pragma once
// How the shell reads packaged content: the four operations of an asset provider.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

class AppHandle;

struct CspHash {
  enum class Kind { kScript, kStyle };
  Kind kind = Kind::kScript;
  std::string value;  // "'sha256-<base64>'"
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once when the event loop is ready, just before the program's start-up step.
  virtual void asset_setup(AppHandle& app) = 0;
  // The decoded bytes of the asset at `path`, or nothing.
  virtual std::optional<std::vector<std::uint8_t>> asset_get(std::string_view path) const = 0;
  // Every (path, stored bytes) pair, in table order.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_iter() const = 0;
  virtual std::vector<CspHash> asset_csp_hashes(std::string_view page_path) const = 0;
};

}  // namespace shell
