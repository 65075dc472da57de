/*
 * Computes SipHash. absorb sets up the four-word State from the key and compresses the message in
 * 8-byte little-endian words, and then siphash64 or siphash128 finalizes it. siphash128 flips v1
 * before absorbing. It draws its two output words from two finalizations of the same State, the
 * second after v1 ^= 0xdd.
 */
#include "base/siphash/siphash.h"

#include <bit>

namespace base {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }

  std::uint64_t finalize(int rounds) {
    for (int i = 0; i < rounds; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t word = 0;
  // Reads n bytes (0 to 8) into the low end of the word; n = 0 reads nothing and gives 0.
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

// Initialization and compression of every message block, the last one carrying the length's low byte.
State absorb(int c_rounds, SipHashKey key, std::span<const std::uint8_t> message, bool wide) {
  State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
          key.k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  const std::size_t full = message.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(load_le(message.data() + i, 8), c_rounds);
  // Example: an 11-byte message compresses one full word, then a last word with 11 in its top byte
  // and bytes 8 to 10 in its low three; an empty message compresses only 0.
  const std::uint64_t last =
      (std::uint64_t{message.size() & 0xff} << 56) | load_le(message.data() + full, message.size() - full);
  s.compress(last, c_rounds);
  return s;
}

}  // namespace

std::uint64_t siphash64(int c_rounds, int d_rounds, SipHashKey key, std::span<const std::uint8_t> message) {
  State s = absorb(c_rounds, key, message, false);
  s.v2 ^= 0xff;
  return s.finalize(d_rounds);
}

SipHash128 siphash128(int c_rounds, int d_rounds, SipHashKey key, std::span<const std::uint8_t> message) {
  State s = absorb(c_rounds, key, message, true);
  s.v2 ^= 0xee;
  SipHash128 out;
  out.low = s.finalize(d_rounds);
  s.v1 ^= 0xdd;
  out.high = s.finalize(d_rounds);
  return out;
}

}  // namespace base
