#pragma once
// Decoding one Brotli stream (RFC 7932) held in memory.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace base {

// The decoded bytes, or nothing when the stream is malformed or ends early (the partial output is freed). The
// output starts with room for as many bytes as the stream has and grows as needed; input and output pass through
// 4,096-byte working buffers.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace base
