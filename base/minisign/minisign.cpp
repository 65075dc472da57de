/*
 * Reads minisign public keys and signature files and checks a message against them with
 * libsodium's Ed25519. The parsers decode the Base64 lines and split them into algorithm tag, key
 * id and key or signature bytes. verify requires matching key ids and checks the signature over
 * the message, or over its BLAKE2b-512 hash in the prehashed form. It then checks the global
 * signature that binds the trusted comment to that signature.
 */
#include "base/minisign/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/base64.h"

namespace base::minisign {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// Lines without their "\n" (and a "\r" before it, for files written on Windows).
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // A final line without "\n" is kept, and text ending in "\n" adds no empty last line:
    // "a\r\nb\n" gives "a" and "b".
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  // Copies exactly N bytes; each caller passes a view already checked to be that long.
  std::memcpy(out.data(), bytes.data(), N);
}

bool sodium_ready() {
  // sodium_init runs once, as the static is initialised on the first call; a negative result makes
  // every later verify fail.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<PublicKey> parse_public_key_line(std::string_view line) {
  auto bytes = base64_decode(line);
  if (!bytes) return make_error("invalid minisign public key: not Base64");
  // 42 bytes: a 2-byte algorithm tag, an 8-byte key id and a 32-byte Ed25519 key.
  if (bytes->size() != 42) return make_error("invalid minisign public key: wrong length");
  if (bytes->compare(0, 2, "Ed") != 0) return make_error("unsupported minisign public key algorithm");
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<PublicKey> parse_public_key_file(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() < 2) return make_error("invalid minisign public key: missing key line");
  // The first line is an untrusted comment and is not read.
  return parse_public_key_line(lines[1]);
}

Result<Signature> parse_signature_file(std::string_view text) {
  auto lines = split_lines(text);
  // The lines are an untrusted comment, the signature, the trusted comment and the global
  // signature; lines past the fourth are ignored.
  if (lines.size() < 4) return make_error("invalid minisign signature: too few lines");

  auto sig = base64_decode(lines[1]);
  // 74 bytes: a 2-byte tag, an 8-byte key id and a 64-byte signature.
  if (!sig || sig->size() != 74) return make_error("invalid minisign signature: bad signature line");
  Signature out;
  if (sig->compare(0, 2, "Ed") == 0)
    out.algorithm = SignatureAlgorithm::kLegacy;
  else if (sig->compare(0, 2, "ED") == 0)
    out.algorithm = SignatureAlgorithm::kPrehashed;
  else
    return make_error("unsupported minisign signature algorithm");
  copy_bytes(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*sig).substr(10, 64));

  if (lines[2].substr(0, kTrustedCommentPrefix.size()) != kTrustedCommentPrefix)
    return make_error("invalid minisign signature: missing trusted comment");
  out.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));

  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return make_error("invalid minisign signature: bad global signature");
  copy_bytes(out.global_signature, *global);
  return out;
}

Status verify(std::string_view message, const PublicKey& key, const Signature& signature) {
  if (!sodium_ready()) return make_error("cryptography library unavailable");
  if (key.key_id != signature.key_id) return make_error("signature was made with another key");

  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t size = message.size();
  unsigned char hash[crypto_generichash_BYTES_MAX];
  static_assert(sizeof hash == 64);
  // The prehashed form signs the 64-byte BLAKE2b hash of the message, computed here without a key.
  if (signature.algorithm == SignatureAlgorithm::kPrehashed) {
    crypto_generichash(hash, sizeof hash, data, size, nullptr, 0);
    data = hash;
    size = sizeof hash;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), data, size, key.key.data()) != 0)
    return make_error("signature verification failed");

  // The trusted comment is only trusted once the global signature covers it.
  std::string covered(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  covered += signature.trusted_comment;
  // The global signature covers the 64 signature bytes followed by the comment text, so neither
  // can be paired with another file's.
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(covered.data()), covered.size(),
                                  key.key.data()) != 0)
    return make_error("trusted comment verification failed");
  return Status::success();
}

}  // namespace base::minisign
