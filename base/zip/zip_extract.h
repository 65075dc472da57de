#pragma once
// Extracting a ZIP archive held in memory into a directory.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base::zip {

// The relative path components an entry name stands for; an error when the
// name would land outside the directory it is extracted into (absolute,
// a drive prefix, a ".." component). "/" and "\" both separate components.
Result<std::vector<std::string>> entry_path(std::string_view name);

// Writes every entry of the archive below `directory`, which must exist.
// Every entry is checked before the first byte is written: a name that would
// leave the directory, or an entry that is a symbolic link, fails the whole
// extraction. Files are created 0600 and folders 0700, never over existing
// ones. On failure, what was written so far stays for the caller to remove.
Status extract_archive(std::string_view archive, const std::string& directory);

}  // namespace base::zip
