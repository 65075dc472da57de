// Build step for the packaged starter page: compresses each file with Brotli, finds the perfect hash of their
// paths, hashes "/main.js" for the content-security policy and writes the provider's constant tables.
//
//   embed_assets <out.cpp> <frontend-dir> <path>...      (paths as the shell asks for them: "/index.html")
#include <brotli/encode.h>
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/perfect_hash/perfect_hash.h"

namespace {

// The script whose hash the content-security policy of the packaged pages would allow.
constexpr std::string_view kHashedScript = "/main.js";
// The page CSP map holds no entries, so its key places nothing; any fixed value serves.
constexpr std::uint64_t kPageCspHashKey = 0x9e3779b97f4a7c15ULL;

// Prints to stderr and returns 1, so `main` can return `fail(...)` as its exit status; `compress`
// calls it for the message alone and returns false itself.
int fail(const std::string& message) {
  std::fprintf(stderr, "embed_assets: %s\n", message.c_str());
  return 1;
}

// One file of the starter page: `path` as the shell asks for it (starting with "/"), `content` its
// raw bytes and `compressed` its Brotli form.
struct Asset {
  std::string path;
  std::string content;
  std::vector<std::uint8_t> compressed;
};

bool compress(Asset& asset) {
  // The buffer is sized to the encoder's worst-case bound for this input, so compression never
  // runs short of room. `size` goes in as that capacity and comes back as the bytes written.
  asset.compressed.resize(BrotliEncoderMaxCompressedSize(asset.content.size()));
  std::size_t size = asset.compressed.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, asset.content.size(),
                             reinterpret_cast<const std::uint8_t*>(asset.content.data()), &size,
                             asset.compressed.data())) {
    fail("cannot compress " + asset.path);
    return false;
  }
  // Trims the buffer to the bytes actually written.
  asset.compressed.resize(size);
  return true;
}

// Builds the CSP source expression: "'sha256-", then the Base64 of the 32-byte SHA-256 digest of
// the whole script, then a closing quote.
std::string csp_script_hash(std::string_view content) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
  return "'sha256-" + base::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

std::string hex64(std::uint64_t value) {
  char text[32];
  // The value is zero-padded to 16 hex digits and ends with ULL; for example, 255 gives
  // "0x00000000000000ffULL", 21 characters, which fits the 32-byte buffer.
  std::snprintf(text, sizeof text, "0x%016llxULL", static_cast<unsigned long long>(value));
  return text;
}

// Quotes a path for the generated source by escaping only the quotation mark and the backslash.
// For example, /a"b becomes "/a\"b".
std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Exits with 2 on a usage error and 1 on any other failure.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: embed_assets <out.cpp> <frontend-dir> <path>...\n");
    return 2;
  }
  // libsodium must be initialised before `crypto_hash_sha256` is used; a negative result means it
  // failed to start.
  if (sodium_init() < 0) return fail("libsodium does not start");
  const std::filesystem::path frontend = argv[2];
  std::vector<Asset> assets;
  std::vector<std::string_view> paths;
  for (int i = 3; i < argc; ++i) {
    Asset asset{argv[i], {}, {}};
    // The leading "/" is stripped before joining, because `std::filesystem`'s `/` with an absolute
    // right-hand side would discard `frontend`.
    if (asset.path.empty() || asset.path[0] != '/') return fail(asset.path + ": a path starts with \"/\"");
    std::ifstream in(frontend / asset.path.substr(1), std::ios::binary);
    if (!in) return fail("cannot read " + (frontend / asset.path.substr(1)).string());
    asset.content.assign(std::istreambuf_iterator<char>(in), {});
    if (!compress(asset)) return 1;
    assets.push_back(std::move(asset));
  }
  std::string script_hash;
  // The views are taken only after every asset is in the vector. Pushing assets while collecting
  // them could reallocate the vector and leave earlier views dangling.
  for (const Asset& asset : assets) {
    paths.push_back(asset.path);
    if (asset.path == kHashedScript) script_hash = csp_script_hash(asset.content);
  }
  // The content-security policy needs the hash of /main.js, so the build stops if that script is
  // not listed.
  if (script_hash.empty()) return fail("no " + std::string(kHashedScript) + " among the assets");
  const auto hash = base::find_perfect_hash(paths);
  if (!hash) return fail("no perfect hash for these paths (is one listed twice?)");

  // Inverts `slot_of`, so that asset i sits at the slot the hash gives it. The arrays, names and
  // table rows below are then all written in slot order, and kAssetN matches row N.
  std::vector<const Asset*> by_slot(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) by_slot[hash->slot_of[i]] = &assets[i];

  std::string cpp = "// Made by embed_assets from frontend/.\n#include \"context/embedded_asset_provider.h\"\n\n";
  cpp += "namespace context {\nnamespace {\n\n";
  std::size_t compressed_total = 0;
  std::size_t decoded_total = 0;
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    const Asset& asset = *by_slot[slot];
    compressed_total += asset.compressed.size();
    decoded_total += asset.content.size();
    cpp += "// slot " + std::to_string(slot) + ": " + asset.path + ", " + std::to_string(asset.compressed.size()) +
           " bytes for " + std::to_string(asset.content.size()) + "\nconstexpr std::uint8_t kAsset" +
           std::to_string(slot) + "[] = {";
    for (std::size_t i = 0; i < asset.compressed.size(); ++i) {
      // A new indented line starts every 24 bytes; for example, bytes 0 and 24 each begin a line.
      cpp += (i % 24 == 0 ? "\n    " : " ") + std::to_string(asset.compressed[i]) + ",";
    }
    cpp += "\n};\n\n";
  }
  cpp += "constexpr base::Displacement kAssetDisplacements[] = {";
  for (const base::Displacement& d : hash->displacements) {
    cpp += "{" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u}, ";
  }
  cpp += "};\n\nconstexpr AssetEntry kAssetTable[] = {\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    cpp += "    {" + cpp_string(by_slot[slot]->path) + ", kAsset" + std::to_string(slot) + "},\n";
  }
  cpp += "};\n\n// SHA-256 of the whole of " + std::string(kHashedScript) + ".\n";
  cpp += "constexpr ConstCspHash kGlobalCspHashes[] = {{shell::CspHash::Kind::kScript, " + cpp_string(script_hash) +
         "}};\n\n";
  cpp += "constexpr EmbeddedAssetTables kTables{\n";
  // The tables' initializer holds three parts in order: the asset map (hash key, displacements,
  // entries), the global CSP hashes, and a page CSP map with no displacements and no entries.
  cpp += "    {" + hex64(hash->hash_key) + ", kAssetDisplacements, kAssetTable},\n";
  cpp += "    kGlobalCspHashes,\n";
  cpp += "    {" + hex64(kPageCspHashKey) + ", {}, {}},\n};\n\n";
  cpp += "}  // namespace\n\n// " + std::to_string(compressed_total) + " bytes stored for " +
         std::to_string(decoded_total) + " decoded.\nconst EmbeddedAssetTables& embedded_asset_tables() { return " +
         "kTables; }\n\n}  // namespace context\n";

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << cpp;
  out.close();
  // The stream is checked after `close`, since a failed final flush only shows in its state then.
  if (!out) return fail(std::string("cannot write ") + argv[1]);
  return 0;
}
