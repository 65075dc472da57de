#pragma once
// A directory of this user's alone for what the client keeps while it runs (the instance lock and socket, the tray's
// icon files), so that no other user can connect to, take or plant anything there.
#include <string>

#include "base/result.h"

namespace shell {

// $XDG_RUNTIME_DIR when it is set (an absolute path) and private; otherwise "vandrelith-<uid>" under $TMPDIR
// (else /tmp), created with mode 0700 when missing. Private means a directory owned by this user with no access
// for group or others (the one under the shared temporary directory must not be a symbolic link). An error, naming
// what was refused, when neither is private.
base::Result<std::string> private_runtime_directory();

// Checks an existing directory as above. `follow_links` is false for a name in a directory that others share.
base::Status check_private_directory(const std::string& path, bool follow_links);

}  // namespace shell
