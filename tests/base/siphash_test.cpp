/*
 * Checks the SipHash functions against known outputs. These are siphash64 and siphash128 with 2
 * compression and 4 finalization rounds under the reference key, and the 1-3 variants through both
 * the general function and the siphash13_64 and siphash13_128 shorthands. message_of_length builds
 * the reference messages, and from_bytes packs the expected byte lists into SipHash128 values for
 * comparison.
 */
#include "base/siphash/siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// The reference implementation's key 00 01 ... 0f and messages 00 01 ... (n - 1).
constexpr base::SipHashKey kReferenceKey{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

std::vector<std::uint8_t> message_of_length(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // Byte i holds i; the lengths used here stay below 256, so the cast never wraps.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Packs the first eight bytes little-endian into low and the last eight into high, so byte 0
// becomes the lowest eight bits of low.
base::SipHash128 from_bytes(const std::array<std::uint8_t, 16>& bytes) {
  base::SipHash128 out;
  for (int i = 0; i < 8; ++i) {
    out.low |= std::uint64_t{bytes[i]} << (8 * i);
    out.high |= std::uint64_t{bytes[8 + i]} << (8 * i);
  }
  return out;
}

// SipHash-2-4 from the reference implementation's vectors.h (vectors_sip64): every tail length and a long message.
TEST(SipHash, TwoFourSixtyFourBitReferenceVectors) {
  // Lengths 0 to 9 cover every tail length and the first full 8-byte block. 15 and 16 cover the
  // second block, and 63 is seven full blocks plus a seven-byte tail.
  const std::pair<std::size_t, std::uint64_t> cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL}, {2, 0x0d6c8009d9a94f5aULL},  {3, 0x85676696d7fb7e2dULL},
      {4, 0xcf2794e0277187b7ULL},  {5, 0x18765564cd99a68dULL}, {6, 0xcbc9466e58fee3ceULL},  {7, 0xab0200f58b01d137ULL},
      {8, 0x93f5f5799a932462ULL},  {9, 0x9e0082df0ba9e4b0ULL}, {15, 0xa129ca6149be45e5ULL}, {16, 0x3f2acc7f57c29bdbULL},
      {63, 0x958a324ceb064572ULL},
  };
  for (const auto& [length, expected] : cases) {
    EXPECT_EQ(base::siphash64(2, 4, kReferenceKey, message_of_length(length)), expected) << "length " << length;
  }
}

// SipHash-2-4 with 128-bit output (vectors_sip128).
TEST(SipHash, TwoFourOneTwentyEightBitReferenceVectors) {
  const std::pair<std::size_t, std::array<std::uint8_t, 16>> cases[] = {
      {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
      {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
      {7, {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82, 0x39}},
      {8, {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4}},
      {15, {0x54, 0x93, 0xe9, 0x99, 0x33, 0xb0, 0xa8, 0x11, 0x7e, 0x08, 0xec, 0x0f, 0x97, 0xcf, 0xc3, 0xd9}},
      {63, {0x51, 0x50, 0xd1, 0x77, 0x2f, 0x50, 0x83, 0x4a, 0x50, 0x3e, 0x06, 0x9a, 0x97, 0x3f, 0xbd, 0x7c}},
  };
  for (const auto& [length, bytes] : cases) {
    EXPECT_EQ(base::siphash128(2, 4, kReferenceKey, message_of_length(length)), from_bytes(bytes))
        << "length " << length;
  }
}

// SipHash-1-3, 64-bit: the values that every SipHash-1-3 hasher keyed with zeros gives (the default hasher of the
// Rust standard library among them).
TEST(SipHash, OneThreeSixtyFourBitPublishedValues) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"", 0xd1fba762150c532cULL},
      {"a", 0x407448d2b89b1813ULL},
      {"abc", 0xc03bc3a0042630f2ULL},
      {"message digest", 0xb2f79a9462cf6700ULL},
  };
  for (const auto& [text, expected] : cases) {
    // The key is all zeros, and the text is hashed without any terminating NUL.
    EXPECT_EQ(base::siphash13_64({0, 0}, text), expected) << '"' << text << '"';
  }
}

// SipHash-1-3, 128-bit, of the empty message under the reference key.
TEST(SipHash, OneThreeOneTwentyEightBitPublishedValue) {
  const std::array<std::uint8_t, 16> expected = {0xe7, 0x7e, 0xbc, 0xb2, 0x27, 0x88, 0xa5, 0xbe,
                                                 0xfd, 0x62, 0xdb, 0x6a, 0xdd, 0x30, 0x30, 0x01};
  EXPECT_EQ(base::siphash128(1, 3, kReferenceKey, {}), from_bytes(expected));
  // The general function with an empty byte list and the shorthand with an empty string must
  // agree.
  EXPECT_EQ(base::siphash13_128(kReferenceKey, ""), from_bytes(expected));
}

}  // namespace
