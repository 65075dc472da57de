#pragma once
// Where the instance lock and socket live: in the private runtime directory (shell/services).
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::single_instance {

struct ChannelPaths {
  std::string directory;
  std::string lock;    // <directory>/<identifier>-sim
  std::string socket;  // <directory>/<identifier>-siw
};

// The lock and socket paths for an application identifier. The identifier must be usable as a file name,
// and the socket path must fit a Unix socket address.
base::Result<ChannelPaths> channel_paths(std::string_view identifier);

}  // namespace shell::single_instance
