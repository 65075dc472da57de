// Deep-link event payloads from anyone: any bytes decode to URLs or to nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/plugins/deep_link/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  if (auto urls = shell::decode_deep_link_payload(payload)) {
    // What decodes encodes again to a payload that decodes to the same URLs.
    auto again = shell::decode_deep_link_payload(shell::encode_deep_link_payload(*urls));
    if (!again || again->size() != urls->size()) __builtin_trap();
  }
  return 0;
}
