#include "context/package_details.h"

#include <string>

#include "base/panic.h"
#include "base/semver.h"
#include "context/build_settings.h"

// A test build replaces the version text to see a failing context; the shipped text is the product version.
#ifndef VANDRELITH_CONTEXT_VERSION_TEXT
#define VANDRELITH_CONTEXT_VERSION_TEXT "0.1.0"
#endif

namespace context {

shell::PackageDetails make_package_details(std::string_view version_text) {
  shell::PackageDetails details;
  details.name = std::string(kProductName);
  auto version = base::SemVer::parse(version_text);
  if (!version.ok()) {
    base::panic("package version \"" + std::string(version_text) +
                "\" is not a semantic version: " + version.error().message);
  }
  details.version = std::move(version).value();
  details.authors = kPackageAuthors;
  details.description = kPackageDescription;
  details.build_package_name = kBuildPackageName;
  return details;
}

shell::PackageDetails build_package_details() { return make_package_details(VANDRELITH_CONTEXT_VERSION_TEXT); }

}  // namespace context
