// Arbitrary public keys and signatures against a fixed key pair made from a
// fixed seed: the Base64 layer, both text readers and the verification.
// With MINISIGN_FUZZ_SEEDS=<folder> set, valid inputs are written there first.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/base64.h"
#include "base/minisign/minisign.h"
#include "shell/plugins/updater/verify.h"

namespace {

// The one message the fixed key pair signs; every verification below is run against it.
const std::string kMessage = "update package bytes";
// Filled once in `LLVMFuzzerInitialize` and read by every run.
unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
// The same key id goes into the key file and both signatures, so they refer to the same key.
const char kKeyId[8] = {1, 2, 3, 4, 5, 6, 7, 8};
std::string public_file, legacy_signature_file, prehashed_signature_file;

// Returns the raw 64-byte Ed25519 detached signature of `bytes` under the fixed secret key.
std::string sign(std::string_view bytes) {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       secret_key);
  return std::string(reinterpret_cast<char*>(signature), sizeof signature);
}

// The legacy form signs the message itself under "Ed". The other signs its 64-byte BLAKE2b hash
// under "ED". The second Base64 line signs the signature followed by the trusted comment.
std::string signature_file(bool legacy) {
  std::string signed_bytes = kMessage;
  if (!legacy) {
    unsigned char hash[64];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(kMessage.data()), kMessage.size(),
                       nullptr, 0);
    signed_bytes.assign(reinterpret_cast<char*>(hash), sizeof hash);
  }
  std::string signature = sign(signed_bytes);
  std::string comment = "timestamp:0\tfile:package";
  return "untrusted comment: fuzz\n" +
         base::base64_encode(std::string(legacy ? "Ed" : "ED") + std::string(kKeyId, 8) + signature) +
         "\ntrusted comment: " + comment + "\n" + base::base64_encode(sign(signature + comment)) + "\n";
}

void write_seed(const char* folder, const char* name, const std::string& bytes) {
  std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (sodium_init() < 0) std::abort();
  // Only the first seed byte is set, so every run derives the same key pair and any crash
  // reproduces.
  unsigned char seed[crypto_sign_SEEDBYTES] = {42};
  crypto_sign_seed_keypair(public_key, secret_key, seed);
  // The key line is the Base64 of "Ed", the 8-byte key id and the 32-byte public key: 42 bytes.
  public_file = "untrusted comment: fuzz key\n" +
                base::base64_encode("Ed" + std::string(kKeyId, 8) +
                                    std::string(reinterpret_cast<char*>(public_key), sizeof public_key)) +
                "\n";
  legacy_signature_file = signature_file(true);
  prehashed_signature_file = signature_file(false);
  // Both must verify, or the fuzzer would only ever explore refusals.
  if (!shell::updater::verify_signature(kMessage, base::base64_encode(legacy_signature_file),
                                        base::base64_encode(public_file)) ||
      !shell::updater::verify_signature(kMessage, base::base64_encode(prehashed_signature_file),
                                        base::base64_encode(public_file)))
    std::abort();
  // Each seed file starts with the byte that picks its case in `LLVMFuzzerTestOneInput`, so each
  // seed reaches the reader meant for it.
  if (const char* folder = std::getenv("MINISIGN_FUZZ_SEEDS")) {
    write_seed(folder, "key", "k" + public_file);
    write_seed(folder, "legacy", "s" + legacy_signature_file);
    write_seed(folder, "prehashed", "s" + prehashed_signature_file);
    write_seed(folder, "b64-legacy", "b" + base::base64_encode(legacy_signature_file));
    write_seed(folder, "b64-key", "p" + base::base64_encode(public_file));
  }
  return 0;
}

// The first byte chooses what the rest is: "k" a public key file, "s" a
// signature file, "b" a Base64 signature setting, "p" a Base64 key setting.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Empty input has no selector byte.
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // These statics are built on the first call, after initialisation has filled `public_file`;
  // `value()` relies on that file parsing.
  static const std::string key_setting = base::base64_encode(public_file);
  static const std::string signature_setting = base::base64_encode(prehashed_signature_file);
  static const base::minisign::PublicKey key = base::minisign::parse_public_key_file(public_file).value();
  switch (data[0]) {
    case 'k': {
      // A parsed key is checked against the fixed prehashed signature, so the input reaches
      // verification as well as parsing.
      auto parsed = base::minisign::parse_public_key_file(rest);
      if (parsed)
        (void)base::minisign::verify(kMessage, *parsed,
                                     base::minisign::parse_signature_file(prehashed_signature_file).value());
      break;
    }
    case 's': {
      auto parsed = base::minisign::parse_signature_file(rest);
      if (parsed) (void)base::minisign::verify(kMessage, key, *parsed);
      break;
    }
    // 'b' varies the signature setting against the fixed key setting; 'p' varies the key setting
    // against the fixed signature.
    case 'b': (void)shell::updater::verify_signature(kMessage, rest, key_setting); break;
    case 'p': (void)shell::updater::verify_signature(kMessage, signature_setting, rest); break;
    default: break;
  }
  return 0;
}
