#pragma once
// A real minisign key pair and signatures, made by the minisign tool at test
// time into a private folder (no key is kept in the source tree).
#include <string>

#include "base/base64.h"
#include "test_support.h"

namespace test_support {

struct MinisignKeys {
  std::string dir;
  std::string public_file, secret_file;
  std::string public_text;      // the public key file: comment line, key line
  std::string pubkey_setting;   // Base64 of the public key file
  std::shared_ptr<void> owner;  // removes the folder with the last copy
};

inline MinisignKeys make_minisign_keys() {
  MinisignKeys keys;
  keys.dir = make_temp_dir("minisign");
  keys.owner = own_dir(keys.dir);
  keys.public_file = keys.dir + "/key.pub";
  keys.secret_file = keys.dir + "/key.sec";
  if (run({"minisign", "-G", "-W", "-f", "-p", keys.public_file, "-s", keys.secret_file}) != 0)
    throw std::runtime_error("minisign -G failed");
  keys.public_text = read_file(keys.public_file);
  keys.pubkey_setting = base::base64_encode(keys.public_text);
  return keys;
}

// The signature file of `file`: pre-hashed unless `legacy`.
inline std::string minisign_sign(const MinisignKeys& keys, const std::string& file, bool legacy,
                                 const std::string& trusted_comment = "test package") {
  std::string signature_file = file + (legacy ? ".legacy.minisig" : ".minisig");
  std::vector<std::string> command = {"minisign", "-S",           "-s", keys.secret_file, "-m", file,
                                      "-x",       signature_file, "-t", trusted_comment};
  if (legacy) command.insert(command.begin() + 2, "-l");
  if (run(command) != 0) throw std::runtime_error("minisign -S failed");
  return read_file(signature_file);
}

}  // namespace test_support
