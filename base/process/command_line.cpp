/*
 * Converts between Windows parameter texts and argument lists. split_windows_command_line scans
 * the text once, left to right. write_windows_argument produces the escaped form for both public
 * quoting functions, which differ only in how a quote inside the argument is spelled.
 */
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
        // Example: three backslashes then a quote give one backslash and a literal quote; two give
        // one backslash and toggle quoting.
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
      // Backslashes not followed by a quote stay as written, trailing ones included.
      argument.append(slashes, '\\');
      if (i >= n || (!quoted && is_blank(text[i]))) break;
      argument += text[i++];
    }
    // A lone "" still yields an empty argument, since an argument ends only at a blank outside
    // quotes or at the end of the text.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

namespace {

// Writes the argument with each double quote as `escaped_quote`, doubling the
// backslashes before it, and those at the end when `quote` encloses it.
std::string write_windows_argument(std::string_view argument, bool quote, std::string_view escaped_quote) {
  std::string out;
  if (quote) out += '"';
  std::size_t slashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++slashes;
      out += c;
      continue;
    }
    if (c == '"') {
      // The run of backslashes was already written, so writing it again doubles it: unquoted, a\"b
      // becomes a\\\"b, which splits back to a\"b.
      out.append(slashes, '\\');
      out += escaped_quote;
    } else {
      out += c;
    }
    slashes = 0;
  }
  if (quote) {
    out.append(slashes, '\\');
    out += '"';
  }
  return out;
}

}  // namespace

std::string quote_windows_argument(std::string_view argument, bool quote) {
  return write_windows_argument(argument, quote, "\\\"");
}

std::string quote_windows_argument_doubling_quotes(std::string_view argument) {
  return write_windows_argument(argument, true, "\"\"");
}

}  // namespace base::process
