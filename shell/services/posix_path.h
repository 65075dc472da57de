#pragma once
// Path text operations on POSIX paths ("/" separates, a leading "/" makes a path absolute). Nothing here looks at
// the file system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::posix_path {

bool is_absolute(std::string_view path);
// Runs of "/" become one, "." parts go, ".." takes away the part before it (never above "/"); a trailing "/" stays.
// The empty path is ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", normalized; "." when all are empty.
std::string join(const std::vector<std::string>& parts);
// From right to left until a part is absolute, the rest put before `cwd`; normalized, without a trailing "/".
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
// All but the last part: "." for a bare name, "/" for the root.
std::string dirname(std::string_view path);
// The last part from its last "." (not a leading one) on; empty when it has none.
std::string extname(std::string_view path);
// The last part, trailing "/" ignored; without `ext` when it ends so and is more than that.
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);

}  // namespace shell::posix_path
