/*
 * Builds and evaluates a hash-and-displace perfect hash. Each key is hashed once with SipHash-1-3,
 * which gives a bucket selector and two mixing words, and its bucket's displacement pair turns the
 * mixing words into a slot. find_perfect_hash draws hash keys from splitmix64 and passes each to
 * try_key. try_key places buckets one at a time, searching for a pair that sends every key of the
 * bucket to a distinct free slot. perfect_hash_slot repeats the bucket choice and slot formula for
 * one key, so its displacements must number as many as the buckets used here, and slot_count must
 * equal the key count.
 */
#include "base/perfect_hash/perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "base/siphash/siphash.h"

namespace base {
namespace {

// Keys are put into one bucket per this many keys; each bucket gets its own displacement pair.
constexpr std::size_t kKeysPerBucket = 5;
constexpr std::uint64_t kFirstSeed = 0x5641'4e44'5245'4c49ULL;
// At most 65536 hash keys are tried before giving up.
constexpr int kMaxAttempts = 1 << 16;

struct Hashes {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

// Splits the 128-bit SipHash of the key, keyed with k0 = 0 and k1 = hash_key: g is the upper half
// of the low word and picks the bucket, while f1 and f2 are the lower halves of the low and high
// words.
Hashes hashes_of(std::string_view key, std::uint64_t hash_key) {
  const SipHash128 h = siphash13_128(SipHashKey{0, hash_key}, key);
  return {static_cast<std::uint32_t>(h.low >> 32), static_cast<std::uint32_t>(h.low),
          static_cast<std::uint32_t>(h.high)};
}

std::size_t slot_from(const Hashes& h, Displacement d, std::size_t slot_count) {
  // Example: with d1 = 0 and d2 = 0 the slot is just f2 % slot_count; d1 scales f1 and d2 shifts
  // the sum.
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wraps modulo 2^32
  return mixed % slot_count;
}

// https://prng.di.unimi.it/splitmix64.c
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PerfectHash> try_key(std::span<const std::string_view> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  // Rounded up, so 12 keys give 3 buckets and 1 to 5 keys give 1.
  const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<Hashes> hashes;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(hashes_of(keys[i], hash_key));
    buckets[hashes[i].g % bucket_count].push_back(i);
  }
  // The fullest buckets first, while most slots are still free.
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash result{hash_key, std::vector<Displacement>(bucket_count), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  for (std::size_t bucket : order) {
    bool placed = false;
    // Pairs are tried in order with both parts below n; an empty bucket takes (0, 0) at once.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        std::set<std::size_t> slots;
        for (std::size_t i : buckets[bucket]) {
          const std::size_t slot = slot_from(hashes[i], {d1, d2}, n);
          // Stops at the first slot already owned by an earlier bucket or repeated within this
          // one; the size check below then rejects the pair.
          if (taken[slot] || !slots.insert(slot).second) break;
        }
        if (slots.size() != buckets[bucket].size()) continue;
        for (std::size_t i : buckets[bucket]) {
          result.slot_of[i] = slot_from(hashes[i], {d1, d2}, n);
          taken[result.slot_of[i]] = true;
        }
        result.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    // One bucket that fits nowhere discards this hash key, and the caller moves on to the next.
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
                                             std::span<const Displacement> displacements, std::size_t slot_count) {
  if (displacements.empty() || slot_count == 0) return std::nullopt;
  const Hashes h = hashes_of(key, hash_key);
  return slot_from(h, displacements[h.g % displacements.size()], slot_count);
}

std::optional<PerfectHash> find_perfect_hash(std::span<const std::string_view> keys) {
  if (keys.empty()) return std::nullopt;
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) return std::nullopt;
  std::uint64_t state = kFirstSeed;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    if (auto found = try_key(keys, splitmix64(state))) return found;
  }
  return std::nullopt;
}

}  // namespace base
