#pragma once
// What the application is: the shell keeps this as the application's package information.
#include <string>
#include <string_view>

#include "base/semver.h"

namespace shell {

struct PackageDetails {
  std::string name;
  base::SemVer version;
  // Constant texts of the program image, referred to rather than copied.
  std::string_view authors;
  std::string_view description;
  std::string_view build_package_name;
};

}  // namespace shell
