#pragma once
// minisign public keys and signatures: reading the text forms and verifying.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};  // Ed25519
};

enum class SignatureAlgorithm {
  kLegacy,     // "Ed": Ed25519 over the message itself
  kPrehashed,  // "ED": Ed25519 over the BLAKE2b-512 hash of the message
};

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::kPrehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature || trusted_comment
};

// The Base64 key line: "Ed", key id, Ed25519 key (42 bytes).
Result<PublicKey> parse_public_key_line(std::string_view line);
// A public key file: an untrusted comment line, then the key line.
Result<PublicKey> parse_public_key_file(std::string_view text);
// A signature file: untrusted comment, signature line, trusted comment, global signature.
Result<Signature> parse_signature_file(std::string_view text);

// Checks the key id, the signature of the message and the global signature.
Status verify(std::string_view message, const PublicKey& key, const Signature& signature);

}  // namespace base::minisign
