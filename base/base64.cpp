/*
 * Converts between bytes and standard padded Base64 through libsodium. Encoding sizes the output
 * first and lets libsodium write into it in place. Decoding accepts only text that libsodium
 * consumes whole. base64_decoded_size gives the decoded length from the text's size and padding
 * alone.
 */
#include "base/base64.h"

#include <sodium.h>

namespace base {

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

void base64_append(std::string& out, std::string_view bytes) {
  constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
  const std::size_t start = out.size();
  // The encoded length counts libsodium's terminating zero: 5 bytes give 8 characters plus 1, so 9
  // bytes are reserved and the last one is dropped afterwards.
  const std::size_t encoded = sodium_base64_ENCODED_LEN(bytes.size(), variant);
  out.resize(start + encoded, '\0');
  sodium_bin2base64(out.data() + start, encoded, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating zero
}

std::optional<std::size_t> base64_decoded_size(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  // Three bytes per four characters, less one per "=": "QUJD" gives 3 bytes, "QQ==" gives 4 / 4 *
  // 3 - 2 = 1.
  return text.size() / 4 * 3 - padding;
}

Result<std::string> base64_decode(std::string_view text) {
  // Three bytes per four characters, plus slack, bound the output; libsodium fails rather than
  // write past it.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // Without an end pointer libsodium refuses input that is not consumed whole.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return make_error("invalid Base64 text");
  out.resize(length);
  return out;
}

}  // namespace base
