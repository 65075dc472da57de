/*
 * Decodes the Base64 public key setting and signature into minisign file texts, parses each one,
 * and verifies the package bytes against them, returning the first error met.
 */
#include "shell/plugins/updater/verify.h"

#include "base/base64.h"
#include "base/minisign/minisign.h"

namespace shell::updater {

base::Status verify_signature(std::string_view package, std::string_view signature, std::string_view pubkey_setting) {
  auto key_text = base::base64_decode(pubkey_setting);
  if (!key_text) return base::make_error("the update public key is not Base64");
  auto key = base::minisign::parse_public_key_file(*key_text);
  if (!key) return key.error();
  auto signature_text = base::base64_decode(signature);
  if (!signature_text) return base::make_error("the update signature is not Base64");
  auto parsed = base::minisign::parse_signature_file(*signature_text);
  if (!parsed) return parsed.error();
  // The key is decoded and parsed before the signature, so a bad key setting is reported even when
  // the signature is well formed.
  return base::minisign::verify(package, *key, *parsed);
}

}  // namespace shell::updater
