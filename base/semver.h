#pragma once
// Semantic Versioning 2.0.0: parsing, printing and ordering.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;     // dot-separated identifiers after '-'
  std::vector<std::string> build_metadata;  // dot-separated identifiers after '+'

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  // Semantic-version precedence; build metadata is ignored here.
  friend std::strong_ordering precedence(const SemVer& a, const SemVer& b);
  // Precedence, then build metadata identifier by identifier (none lowest):
  // the order an update check uses to decide "strictly newer".
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b);
};

}  // namespace base
