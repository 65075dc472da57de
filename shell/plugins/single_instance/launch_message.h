#pragma once
// The text a second launch hands to the running instance: its current directory and its arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::single_instance {

// Marks a launch hand-over among the messages of the instance channel; other tags are answered and ignored.
constexpr std::uint32_t kLaunchMessageTag = 1542;

struct LaunchMessage {
  std::string directory;
  std::vector<std::string> args;  // program path first
  bool operator==(const LaunchMessage&) const = default;
};

// "<directory>|<arg0>|<arg1>...|<argN>" followed by one zero byte. A missing directory is sent as the empty text.
std::string encode_launch_text(const std::optional<std::string>& cwd, const std::vector<std::string>& args);

// Reads up to the first zero byte (or the end), replaces each ill-formed UTF-8 sequence by one U+FFFD and
// splits at every "|": the first piece is the directory, the rest are the arguments, so a "|" inside an
// argument splits it.
LaunchMessage decode_launch_text(std::string_view data);

// The process's current directory, or nothing when it cannot be read or is not valid UTF-8.
std::optional<std::string> current_directory();

}  // namespace shell::single_instance
