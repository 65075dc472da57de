#pragma once
// Checking an update package against its minisign signature.
#include <string_view>

#include "base/result.h"

namespace shell::updater {

// `signature` is Base64 of a minisign signature file, `pubkey_setting`
// Base64 of a minisign public key file. Both signature forms are accepted.
base::Status verify_signature(std::string_view package, std::string_view signature, std::string_view pubkey_setting);

}  // namespace shell::updater
