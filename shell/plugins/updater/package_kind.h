#pragma once
// Which installer kind this copy of the program was packaged with.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell::updater {

// The program carries a 27-byte marker, "__VANDRELITH_PACKAGE_KIND__" as
// built, once in its data. A packager finds those bytes in the program file
// and writes the kind ("nsis" or "msi"), then zero bytes, in their place.
inline constexpr std::size_t kPackageKindMarkerSize = 27;

// "nsis" or "msi" when the marker holds that kind, else "unknown".
std::string package_kind_from_marker(std::string_view marker);

// The kind read from this program's own marker.
std::string package_kind();

}  // namespace shell::updater
