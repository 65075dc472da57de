#pragma once
// Names for a file that must be new in its folder: numbered when the name is taken, shortened to fit.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The longest file name, in bytes, that the usual Linux file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name to try for a new file the number-th time: the name itself for 0, "report (1).pdf" for 1, and so on.
// The result has at most max_bytes bytes: the part before the extension is cut, never inside a UTF-8 sequence;
// an extension (".pdf", ".tar.gz" counts as ".gz") is kept unless it alone would not leave room for the rest.
std::string numbered_file_name(std::string_view name, unsigned number, std::size_t max_bytes);

}  // namespace shell
