#pragma once
// How the channel words a failed system call.
#include <cstring>
#include <string>

namespace shell::single_instance {

// "<what>: <the system's text for error>".
inline std::string errno_text(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace shell::single_instance
