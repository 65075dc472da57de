#pragma once
// Where the instance lock and socket live: a directory that only this user can reach.
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell::single_instance {

// $XDG_RUNTIME_DIR when it is set (an absolute path) and private; otherwise "vandrelith-<uid>" under $TMPDIR
// (else /tmp), created with mode 0700 when missing. Private means a directory owned by this user with no access
// for group or others (the one under the shared temporary directory must not be a symbolic link), so that no
// other user can connect to the socket, take the lock or put files of their own there. An error, naming what
// was refused, when neither is private.
base::Result<std::string> instance_directory();

// Checks an existing directory as above. `follow_links` is false for a name in a directory that others share.
base::Status check_private_directory(const std::string& path, bool follow_links);

struct ChannelPaths {
  std::string directory;
  std::string lock;    // <directory>/<identifier>-sim
  std::string socket;  // <directory>/<identifier>-siw
};

// The lock and socket paths for an application identifier. The identifier must be usable as a file name,
// and the socket path must fit a Unix socket address.
base::Result<ChannelPaths> channel_paths(std::string_view identifier);

}  // namespace shell::single_instance
