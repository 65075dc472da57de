/*
 * Builds and parses the frames exchanged on the instance socket. encode_frame writes the 8-byte
 * header and the data as one string. A FrameReader takes bytes in chunks of any size, fills the
 * header first and then the data, and ends with one whole frame or with a rejected length.
 */
#include "shell/plugins/single_instance/wire_frame.h"

#include <algorithm>

namespace shell::single_instance {
namespace {

// Least significant byte first, so 0x01020304 goes out as 04 03 02 01; get_u32 reads the same
// order back.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t get_u32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::string encode_frame(std::uint32_t tag, std::string_view data) {
  std::string out;
  out.reserve(kFrameHeaderBytes + data.size());
  put_u32(out, tag);
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out.append(data);
  return out;
}

std::size_t FrameReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  if (state_ != State::kNeedMore) return used;

  if (header_filled_ < kFrameHeaderBytes) {
    const std::size_t take = std::min(kFrameHeaderBytes - header_filled_, bytes.size());
    std::copy_n(bytes.data(), take, header_ + header_filled_);
    header_filled_ += take;
    used += take;
    // Example: a frame with 3 data bytes, fed as 5 bytes and then 10. The first call takes 5 and
    // stops here. The second takes the last 3 header bytes and the 3 data bytes, returns 6 and
    // leaves 4 untaken.
    if (header_filled_ < kFrameHeaderBytes) return used;
    frame_.tag = get_u32(header_);
    length_ = get_u32(header_ + 4);
    if (length_ > max_data_) {
      state_ = State::kInvalid;
      return used;
    }
  }

  // The buffer grows with what arrives, not with what the header claims, so a peer that announces a
  // large message and sends nothing costs nothing.
  const std::size_t take = std::min(length_ - frame_.data.size(), bytes.size() - used);
  frame_.data.append(bytes.substr(used, take));
  used += take;
  // A zero length completes the frame in the same call that completes the header.
  if (frame_.data.size() == length_) state_ = State::kComplete;
  return used;
}

}  // namespace shell::single_instance
