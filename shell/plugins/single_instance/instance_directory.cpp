/*
 * Builds the lock and socket paths for an application identifier inside the private runtime
 * directory. It refuses identifiers that cannot be one file name, and socket paths that do not fit
 * a Unix socket address.
 */
#include "shell/plugins/single_instance/instance_directory.h"

#include <sys/un.h>

#include "shell/services/private_runtime_directory.h"

namespace shell::single_instance {

base::Result<ChannelPaths> channel_paths(std::string_view identifier) {
  // Empty, "." and ".." name directories, and a slash or zero byte would point elsewhere, so these
  // are refused.
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return base::make_error("the identifier \"" + std::string(identifier) + "\" cannot name a file");
  base::Result<std::string> directory = private_runtime_directory();
  if (!directory) return directory.error();

  ChannelPaths paths;
  paths.directory = std::move(directory).value();
  const std::string stem = paths.directory + (paths.directory == "/" ? "" : "/") + std::string(identifier);
  paths.lock = stem + "-sim";
  paths.socket = stem + "-siw";
  // A path of exactly sun_path's size is refused too, which keeps room for the terminating zero
  // byte.
  if (paths.socket.size() >= sizeof(sockaddr_un{}.sun_path))
    return base::make_error("the socket path " + paths.socket + " is too long for a Unix socket");
  return paths;
}

}  // namespace shell::single_instance
