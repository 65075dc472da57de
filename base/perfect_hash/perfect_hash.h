#pragma once
// A perfect hash over a fixed set of text keys: a hash key and displacement pairs send each key to its own slot.
// The program looks keys up with `perfect_hash_slot`; the build finds the parameters with `find_perfect_hash`.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace base {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// The slot `key` lands in, or nothing when there are no displacement pairs or no slots. Allocates nothing; the
// caller compares the entry in that slot with `key`, since every text lands somewhere.
std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                             std::span<const Displacement> displacements, std::size_t slot_count);

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  // slot_of[i] is the slot of keys[i].
  std::vector<std::size_t> slot_of;
};

// Draws hash keys from a fixed sequence until one lets every key have a slot of its own, so the same keys always
// give the same parameters. Nothing for an empty key set or one with a repeated key.
std::optional<PerfectHash> find_perfect_hash(std::span<const std::string_view> keys);

}  // namespace base
