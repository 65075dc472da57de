#pragma once
// A fatal error raised where the program cannot go on; whoever runs the thread reports it.
#include <stdexcept>
#include <string>

namespace base {

class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void panic(const std::string& message) { throw Panic(message); }

}  // namespace base
