#pragma once
// SipHash, the keyed hash of Aumasson and Bernstein, with a chosen number of compression and finalization rounds
// and 64- or 128-bit output. SipHash-1-3 places the packaged assets in their perfect-hash slots.
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

struct SipHashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// The 128-bit output as two words: `low` is the first eight output bytes read little-endian, `high` the last eight.
struct SipHash128 {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

// https://www.aumasson.jp/siphash/siphash.pdf (section 2) with c compression and d finalization rounds.
std::uint64_t siphash64(int c_rounds, int d_rounds, SipHashKey key, std::span<const std::uint8_t> message);
// The 128-bit mode of the reference implementation: v1 starts xor 0xee, and a second finalization after v1 ^= 0xdd.
SipHash128 siphash128(int c_rounds, int d_rounds, SipHashKey key, std::span<const std::uint8_t> message);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::uint64_t siphash13_64(SipHashKey key, std::string_view message) {
  return siphash64(1, 3, key, as_bytes(message));
}
inline SipHash128 siphash13_128(SipHashKey key, std::string_view message) {
  return siphash128(1, 3, key, as_bytes(message));
}

}  // namespace base
