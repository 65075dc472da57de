/*
 * Tests the provider that serves frontend files stored compressed in the program. Assets sit in a
 * table indexed by a perfect hash: perfect_hash_slot maps a path to a slot from the hash key and
 * displacement pairs. asset_get decodes the entry there only when its stored path equals the
 * request. asset_iter lists the stored, undecoded bytes in slot order, and asset_csp_hashes gives
 * the global script hash followed by any per-page hashes. The Fixture builds its own tables from
 * damaged copies of a real stream, showing that a stream that fails to decode reads as missing.
 */
#include "context/embedded_asset_provider.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.h"

namespace {

// A default-constructed provider over the program's own embedded tables, read by the tests that
// build no Fixture.
const context::EmbeddedAssetProvider kProvider;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A file that cannot be opened reads as an empty string, which the caller checks for.
std::string source_file(const std::string& path) {
  std::ifstream in(std::string(VANDRELITH_SOURCE_DIR) + "/frontend" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EmbeddedAssetProvider, EveryAssetDecodesToItsFileInFrontend) {
  const auto pairs = kProvider.asset_iter();
  ASSERT_EQ(pairs.size(), 5u);
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : pairs) {
    paths.emplace_back(path);
    const auto decoded = kProvider.asset_get(path);
    ASSERT_TRUE(decoded.has_value()) << path;
    const std::string file = source_file(std::string(path));
    ASSERT_FALSE(file.empty()) << path;
    EXPECT_EQ(text_of(*decoded), file) << path;
    // The iteration gives the stored stream, not the decoded file.
    EXPECT_LT(bytes.size(), decoded->size()) << path;
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/assets/javascript.svg", "/assets/vandrelith.svg", "/index.html",
                                             "/main.js", "/styles.css"}));
}

TEST(EmbeddedAssetProvider, IterationIsInSlotOrderAndEachPathLandsInItsSlot) {
  const auto& index = context::embedded_asset_tables().asset_index;
  const auto pairs = kProvider.asset_iter();
  ASSERT_EQ(pairs.size(), index.entries.size());
  for (std::size_t slot = 0; slot < pairs.size(); ++slot) {
    EXPECT_EQ(pairs[slot].first, index.entries[slot].path);
    EXPECT_EQ(pairs[slot].second.data(), index.entries[slot].bytes.data()) << "refers to the constant data";
    // Each path must hash back to the slot it is stored in, which asset_get relies on to find it.
    EXPECT_EQ(base::perfect_hash_slot(pairs[slot].first, index.hash_key, index.displacements, pairs.size()), slot);
  }
}

TEST(EmbeddedAssetProvider, MainScriptHashIsTheGlobalScriptHash) {
  const auto script = kProvider.asset_get("/main.js");
  ASSERT_TRUE(script.has_value());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, script->data(), script->size());
  // A SHA-256 digest is 32 bytes, which is 44 base64 characters. The 8-character "'sha256-" prefix
  // and the closing quote bring it to 53.
  const std::string expected =
      "'sha256-" + base::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
  EXPECT_EQ(expected.size(), 53u);
  // Each of these paths, including ones with no asset, gets exactly the one global hash.
  for (const char* page : {"/index.html", "/main.js", "/", "/nowhere"}) {
    const auto hashes = kProvider.asset_csp_hashes(page);
    ASSERT_EQ(hashes.size(), 1u) << page;
    EXPECT_EQ(hashes[0].kind, shell::CspHash::Kind::kScript);
    EXPECT_EQ(hashes[0].value, expected) << page;
  }
}

TEST(EmbeddedAssetProvider, PathsAreComparedByteForByte) {
  // Every text lands in one of the five slots; only the exact path is found there.
  for (const char* path : {"/", "index.html", "/INDEX.HTML", "/index.html ", "/index.html/", "//index.html", "/assets/",
                           "/main.js\n", "", "/missing.png"}) {
    EXPECT_FALSE(kProvider.asset_get(path).has_value()) << '"' << path << '"';
  }
  EXPECT_TRUE(kProvider.asset_get("/index.html").has_value());
}

// Fixture tables: entries in the slots their paths land in, so a damaged stream or a neighbour's path shows.
struct Fixture {
  std::vector<std::uint8_t> good;
  std::vector<std::uint8_t> truncated;
  std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  std::vector<std::uint8_t> trailing;
  std::vector<context::AssetEntry> entries;
  base::PerfectHash hash;
  context::EmbeddedAssetTables tables;

  Fixture() {
    const auto& real = context::embedded_asset_tables().asset_index;
    const auto* index = real.find("/index.html");
    good.assign(index->bytes.begin(), index->bytes.end());
    // Half of the real stream, so decoding runs out of input.
    truncated.assign(good.begin(), good.begin() + good.size() / 2);
    trailing = good;
    // A complete stream followed by one extra byte.
    trailing.push_back(0);
    const std::vector<context::AssetEntry> listed = {
        {"/good", good}, {"/truncated", truncated}, {"/garbage", garbage}, {"/trailing", trailing}};
    std::vector<std::string_view> paths;
    for (const auto& entry : listed) paths.push_back(entry.path);
    // slot_of[i] is the slot find_perfect_hash gave the i-th path; the dereference requires that a
    // hash was found for these four paths.
    hash = *base::find_perfect_hash(paths);
    entries.resize(listed.size());
    // Each entry goes into the slot its path hashes to, as in the real table, so lookups reach the
    // intended entry.
    for (std::size_t i = 0; i < listed.size(); ++i) entries[hash.slot_of[i]] = listed[i];
    tables.asset_index = {hash.hash_key, hash.displacements, entries};
  }
};

TEST(EmbeddedAssetProvider, DamagedStreamReadsAsMissing) {
  Fixture fixture;
  const context::EmbeddedAssetProvider provider(fixture.tables);
  ASSERT_TRUE(provider.asset_get("/good").has_value());
  EXPECT_EQ(text_of(*provider.asset_get("/good")), source_file("/index.html"));
  EXPECT_FALSE(provider.asset_get("/truncated").has_value()) << "a stream that ends early";
  EXPECT_FALSE(provider.asset_get("/garbage").has_value()) << "a malformed stream";
  EXPECT_FALSE(provider.asset_get("/trailing").has_value()) << "bytes after the end of the stream";
  // Iteration still lists the damaged entries with their stored bytes.
  EXPECT_EQ(provider.asset_iter().size(), 4u);
  // The fixture sets only the asset index, and with it even /good gets no CSP hash.
  EXPECT_TRUE(provider.asset_csp_hashes("/good").empty());
}

TEST(EmbeddedAssetProvider, PathOnAnotherEntrysSlotIsNotFound) {
  Fixture fixture;
  const context::EmbeddedAssetProvider provider(fixture.tables);
  int tried = 0;
  // Of 50 made-up paths, those landing on /good's slot must still miss, because the stored path is
  // compared. tried confirms at least one such path was checked.
  for (int i = 0; i < 50; ++i) {
    const std::string path = "/other-" + std::to_string(i);
    const auto slot =
        base::perfect_hash_slot(path, fixture.hash.hash_key, fixture.hash.displacements, fixture.entries.size());
    ASSERT_TRUE(slot.has_value());
    if (fixture.entries[*slot].path == "/good") {
      ++tried;
      EXPECT_FALSE(provider.asset_get(path).has_value()) << path << " lands on /good's slot";
    }
  }
  EXPECT_GT(tried, 0);
}

TEST(EmbeddedAssetProvider, NoDisplacementPairsNoAssets) {
  Fixture fixture;
  // With no displacement pairs no slot can be computed, so even a stored path is not found.
  fixture.tables.asset_index.displacements = {};
  const context::EmbeddedAssetProvider provider(fixture.tables);
  EXPECT_FALSE(provider.asset_get("/good").has_value());
}

TEST(EmbeddedAssetProvider, PageHashesFollowTheGlobalOnes) {
  static constexpr context::ConstCspHash kGlobal[] = {{shell::CspHash::Kind::kScript, "'sha256-global'"}};
  static constexpr context::ConstCspHash kPage[] = {{shell::CspHash::Kind::kStyle, "'sha256-page'"}};
  static const context::PageCspEntry kPages[] = {{"/index.html", kPage}};
  // With a table of size 1, the only slot is 0, so the page entry's path comparison decides.
  // /index.html gets the global and page hashes, while /other.html gets only the global one.
  static constexpr base::Displacement kPair[] = {{0, 0}};
  context::EmbeddedAssetTables tables;
  tables.global_csp_hashes = kGlobal;
  tables.page_csp_hashes = {1, kPair, kPages};
  const context::EmbeddedAssetProvider provider(tables);
  const auto hashes = provider.asset_csp_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].value, "'sha256-global'");
  EXPECT_EQ(hashes[1].value, "'sha256-page'");
  EXPECT_EQ(hashes[1].kind, shell::CspHash::Kind::kStyle);
  EXPECT_EQ(provider.asset_csp_hashes("/other.html").size(), 1u);
}

}  // namespace
