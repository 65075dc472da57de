/*
 * Manipulates POSIX path text. normalize collapses separators and dot parts, and join and resolve
 * build a string and hand it to normalize. dirname, basename and extname take a path apart from
 * its end. They share trim_trailing_slashes, so a trailing "/" never counts as a part, and extname
 * builds on basename.
 */
#include "shell/services/posix_path.h"

namespace shell::posix_path {
namespace {

std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // Uses <= so that the text after the last slash, and the empty tail after a trailing slash, are
  // each visited as a part.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Example: "a/../.." keeps "..": "a" is popped, then the second ".." has nothing to cancel.
      // In an absolute path it is dropped instead, since "/.." is "/".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Everything cancelled: "a/.." gives ".", "a/../" gives "./", and "/.." gives "/".
  if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  // Walks from the last part and stops once the prefix is absolute, so earlier parts are ignored.
  // Example: {"/a", "/b", "c"} gives "/b/c".
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute(resolved); ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
  }
  if (!is_absolute(resolved)) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
  // normalize keeps a trailing slash; the trim here removes it, except for the root.
  return std::string(trim_trailing_slashes(normalize(resolved)));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (path == "/") return "/";
  // Example: "/a//b/" trims to "/a//b", the last slash is at 3, and the prefix "/a/" trims to
  // "/a".
  return slash == 0 ? "/" : std::string(trim_trailing_slashes(path.substr(0, slash)));
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The suffix is removed only when the name is longer than it, so basename("x.txt", "x.txt")
  // stays "x.txt".
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) name.remove_suffix(ext->size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const std::size_t dot = name.rfind('.');
  // A dot at 0 marks a hidden name such as ".bashrc", which has no extension.
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

}  // namespace shell::posix_path
