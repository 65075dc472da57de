/*
 * Tests find_perfect_hash and perfect_hash_slot together. The builder returns a hash key,
 * displacement pairs and each key's slot. Given the same key, pairs and slot count, the lookup
 * must land every key on its recorded slot. Also covered: identical parameters for identical keys,
 * no result for empty or repeated key sets, and how a displacement pair shifts a slot.
 */
#include "base/perfect_hash/perfect_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(PerfectHash, EveryKeyGetsASlotOfItsOwnAndTheLookupFindsIt) {
  // The counts include 5 and 6 to straddle a multiple of five, plus a single key.
  for (std::size_t n : {1u, 2u, 5u, 6u, 23u, 100u}) {
    std::vector<std::string> owned;
    for (std::size_t i = 0; i < n; ++i) owned.push_back("/assets/file-" + std::to_string(i) + ".svg");
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    const auto hash = base::find_perfect_hash(keys);
    ASSERT_TRUE(hash.has_value()) << n << " keys";
    // (n + 4) / 5 rounds n / 5 up: 1 key gives 1 pair, 6 give 2, 23 give 5 and 100 give 20.
    EXPECT_EQ(hash->displacements.size(), (n + 4) / 5) << "one pair for every five keys";
    std::set<std::size_t> slots(hash->slot_of.begin(), hash->slot_of.end());
    // The set has n members only if no two keys share a slot.
    EXPECT_EQ(slots.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(base::perfect_hash_slot(keys[i], hash->hash_key, hash->displacements, n), hash->slot_of[i]);
    }
  }
}

TEST(PerfectHash, SameKeysSameParameters) {
  const std::vector<std::string_view> keys = {"/index.html", "/main.js", "/styles.css"};
  const auto first = base::find_perfect_hash(keys);
  const auto second = base::find_perfect_hash(keys);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->slot_of, second->slot_of);
}

TEST(PerfectHash, NoParametersForNoKeysOrARepeatedKey) {
  EXPECT_FALSE(base::find_perfect_hash({}).has_value());
  const std::vector<std::string_view> repeated = {"/a", "/b", "/a"};
  EXPECT_FALSE(base::find_perfect_hash(repeated).has_value());
}

TEST(PerfectHash, WithoutDisplacementPairsNothingIsFound) {
  // An empty pair list gives nullopt, and so does a slot count of zero even with a pair.
  EXPECT_FALSE(base::perfect_hash_slot("/index.html", 0xe207de9eb6020399ULL, {}, 5).has_value());
  const base::Displacement pair[] = {{1, 0}};
  EXPECT_FALSE(base::perfect_hash_slot("/index.html", 1, pair, 0).has_value());
}

// The slot is (d2 + f1 * d1 + f2) mod 2^32, then mod the slot count: with d1 = 0 and d2 = 0 it is f2 mod n, and
// growing d2 by one moves every key one slot on.
TEST(PerfectHash, SlotFollowsTheDisplacementPair) {
  const base::Displacement zero[] = {{0, 0}};
  const base::Displacement one[] = {{0, 1}};
  for (std::string_view key : {"/", "/index.html", "index.html", "/INDEX.HTML"}) {
    const std::size_t at = *base::perfect_hash_slot(key, 42, zero, 7);
    // Raising d2 by one moves the slot on by one modulo 7; for example a key at slot 6 moves to
    // slot 0.
    EXPECT_EQ(*base::perfect_hash_slot(key, 42, one, 7), (at + 1) % 7) << key;
  }
}

}  // namespace
