#include "shell/services/new_file_name.h"

namespace shell {
namespace {

// An extension longer than this is taken as part of the name: it is more likely a sentence with a dot in it.
constexpr std::size_t kMaxExtensionBytes = 32;

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest start of text with at most max_bytes bytes that ends between two UTF-8 sequences.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && is_utf8_continuation(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

std::string numbered_file_name(std::string_view name, unsigned number, std::size_t max_bytes) {
  // A leading dot starts a hidden file's name, not an extension.
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes;
  std::string_view stem = has_extension ? name.substr(0, dot) : name;
  std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  const std::string suffix = number == 0 ? std::string() : " (" + std::to_string(number) + ")";

  // Keep at least one byte of the name itself; without room for that, the extension gives way.
  if (suffix.size() + extension.size() + 1 > max_bytes) {
    stem = name;
    extension = {};
  }
  const std::size_t room =
      max_bytes > suffix.size() + extension.size() ? max_bytes - suffix.size() - extension.size() : 0;
  std::string result(utf8_prefix(stem, room));
  result += suffix;
  result += extension;
  return result;
}

}  // namespace shell
