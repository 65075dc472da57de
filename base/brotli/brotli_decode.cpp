/*
 * Decodes a complete Brotli stream from memory with the streaming decoder. The input goes through
 * a fixed working buffer, and each call's output is collected into one growing vector. The loop
 * returns the bytes only on success with all input used. It returns nothing on a decoder error, on
 * input that runs out before the stream ends, or on bytes left after it.
 */
#include "base/brotli/brotli_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace base {
namespace {

constexpr std::size_t kWorkingBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kWorkingBufferSize> input;
  std::array<std::uint8_t, kWorkingBufferSize> output;
  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();
  for (;;) {
    // Refills only once the decoder has taken every byte of the previous chunk; a 10,000-byte
    // stream goes in as 4,096, 4,096 and 1,808 bytes.
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t chunk = std::min(kWorkingBufferSize, stream.size() - consumed);
      std::copy_n(stream.data() + consumed, chunk, input.data());
      consumed += chunk;
      available_in = chunk;
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // next_out marks how far the decoder wrote, so only that part is kept, even when the call then
    // reports an error.
    out.insert(out.end(), output.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream make it malformed as well.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return out;
      // The output buffer filled up; the next pass gives the decoder a fresh one while the rest of
      // the input stays pending.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // the stream ended early
        break;
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

}  // namespace base
