#pragma once
// One message on the instance socket: a 4-byte tag and a 4-byte length (both little-endian), then that many
// bytes of data. The running instance answers a message it has dealt with by one acknowledgement byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell::single_instance {

constexpr std::size_t kFrameHeaderBytes = 8;
// Larger than any command line the kernel passes with the default stack limit (argv and environment
// together stay under 2 MiB), small enough that a bad peer cannot make the running instance hoard memory.
constexpr std::size_t kMaxFrameData = std::size_t{4} << 20;
constexpr char kAcknowledgement = 0x06;

struct Frame {
  std::uint32_t tag = 0;
  std::string data;
};

std::string encode_frame(std::uint32_t tag, std::string_view data);

// Assembles one frame from bytes as they arrive, in chunks of any size.
class FrameReader {
 public:
  enum class State { kNeedMore, kComplete, kInvalid };

  explicit FrameReader(std::size_t max_data = kMaxFrameData) : max_data_(max_data) {}

  // Takes bytes up to the end of the frame and returns how many it took; bytes after the frame, and any
  // bytes once the reader is complete or invalid, are not taken.
  std::size_t feed(std::string_view bytes);

  State state() const { return state_; }
  // Valid once state() is Complete.
  const Frame& frame() const { return frame_; }
  Frame take_frame() { return std::move(frame_); }

 private:
  std::size_t max_data_;
  State state_ = State::kNeedMore;
  unsigned char header_[kFrameHeaderBytes] = {};
  std::size_t header_filled_ = 0;
  std::size_t length_ = 0;
  Frame frame_;
};

}  // namespace shell::single_instance
