#pragma once
// The application's package details.
#include <string_view>

#include "shell/config/package_details.h"

namespace context {

inline constexpr std::string_view kPackageAuthors = "tbd";
inline constexpr std::string_view kPackageDescription = "Desktop client of Vandrelith Cloud";
inline constexpr std::string_view kBuildPackageName = "vandrelith-cloud-desktop";

// The package details with `version_text` as the version; panics when that is not a semantic version.
shell::PackageDetails make_package_details(std::string_view version_text);

// The package details of this build.
shell::PackageDetails build_package_details();

}  // namespace context
