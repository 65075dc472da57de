#include "base/process/command_line.h"

namespace base::process {

std::vector<std::string> split_windows_command_line(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  while (true) {
    while (i < n && is_blank(text[i])) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n) {
      std::size_t slashes = 0;
      while (i < n && text[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < n && text[i] == '"') {
        argument.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          argument += '"';
          ++i;
        } else if (quoted && i + 1 < n && text[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      argument.append(slashes, '\\');
      if (i >= n || (!quoted && is_blank(text[i]))) break;
      argument += text[i++];
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string quote_windows_argument(std::string_view argument, bool quote) {
  std::string out;
  if (quote) out += '"';
  std::size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
    } else {
      if (c == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(slashes, '\\');
    out += '"';
  }
  return out;
}

}  // namespace base::process
