/*
 * Turns a launch's directory and arguments into bar-separated text ended by a zero byte, and back
 * into a LaunchMessage. Decoding replaces ill-formed UTF-8 before splitting, and current_directory
 * supplies the directory to send.
 */
#include "shell/plugins/single_instance/launch_message.h"

#include <unistd.h>

#include <cerrno>

#include "base/url/url_chars.h"

namespace shell::single_instance {

std::string encode_launch_text(const std::optional<std::string>& cwd, const std::vector<std::string>& args) {
  std::string text = cwd.value_or(std::string());
  text.push_back('|');
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text.push_back('|');
    text.append(args[i]);
  }
  text.push_back('\0');
  return text;
}

LaunchMessage decode_launch_text(std::string_view data) {
  const std::size_t end = data.find('\0');
  // Bytes after the first zero byte are ignored.
  if (end != std::string_view::npos) data = data.substr(0, end);
  std::string text;
  base::url_detail::append_utf8_with_replacement(text, data);

  LaunchMessage message;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    // "/home|a|b" gives directory "/home" and args a and b, while "" gives an empty directory and
    // no arguments. An encoded empty argument list ("dir|") comes back as one empty argument.
    std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) {
      message.directory = std::move(piece);
      first = false;
    } else {
      message.args.push_back(std::move(piece));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return message;
}

std::optional<std::string> current_directory() {
  std::string buffer(256, '\0');
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      if (!base::url_detail::is_valid_utf8(buffer)) return std::nullopt;
      return buffer;
    }
    // Starting at 256 bytes, the buffer doubles while getcwd reports ERANGE and stops at 1 MiB, so
    // an ERANGE at 1 MiB gives nothing.
    if (errno != ERANGE || buffer.size() >= (std::size_t{1} << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace shell::single_instance
