// Reads arbitrary bytes as the update server's answer: the JSON reader, the
// manifest reader, the version and date rules and the platform key search.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "shell/plugins/updater/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace up = shell::updater;
  auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  auto manifest = up::read_update_manifest(json);
  if (!manifest) return 0;
  static const base::SemVer current = base::SemVer::parse("0.1.0").value();
  (void)up::is_update(manifest->version, current);
  (void)manifest->version.to_string();
  for (const char* kind : {"nsis", "msi", "unknown"}) (void)up::choose_package(*manifest, kind);
  return 0;
}
