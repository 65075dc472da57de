#include "shell/plugins/updater/package_kind.h"

namespace shell::updater {
namespace {

// Volatile, and read byte by byte at run time, so that the compiler cannot
// fold the built-in text into the code: what a packager patched is what counts.
[[gnu::used]] volatile const char kMarker[kPackageKindMarkerSize + 1] = "__VANDRELITH_PACKAGE_KIND__";

}  // namespace

std::string package_kind_from_marker(std::string_view marker) {
  std::string_view kind = marker.substr(0, marker.find('\0'));
  if (kind == "nsis" || kind == "msi") return std::string(kind);
  return "unknown";
}

std::string package_kind() {
  std::string marker(kPackageKindMarkerSize, '\0');
  for (std::size_t i = 0; i < marker.size(); ++i) marker[i] = kMarker[i];
  return package_kind_from_marker(marker);
}

}  // namespace shell::updater
