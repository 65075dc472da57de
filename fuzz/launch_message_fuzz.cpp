// Feeds what a peer might send to the instance socket through the frame reader, in chunks of varying size,
// and decodes the result as launch text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url/url_chars.h"
#include "shell/plugins/single_instance/launch_message.h"
#include "shell/plugins/single_instance/wire_frame.h"

namespace {

using shell::single_instance::FrameReader;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "violated: %s\n", what);
    std::abort();
  }
}

// Feeds `wire` in chunks of 1 to 8 bytes, their sizes drawn from `seed`; returns the bytes taken.
std::size_t feed_in_pieces(FrameReader& reader, std::string_view wire, unsigned seed) {
  std::size_t used = 0;
  for (std::size_t at = 0; at < wire.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + seed % 8, wire.size() - at);
    seed = seed * 1103515245u + 12345u;
    const std::size_t taken = reader.feed(wire.substr(at, chunk));
    require(taken <= chunk, "taken within the chunk");
    used += taken;
    at += chunk;
  }
  return used;
}

void check_decoded(std::string_view text) {
  const auto message = shell::single_instance::decode_launch_text(text);
  auto check_piece = [](const std::string& piece) {
    require(base::url_detail::is_valid_utf8(piece), "pieces are valid UTF-8");
    require(piece.find('|') == std::string::npos, "pieces hold no bar");
    require(piece.find('\0') == std::string::npos, "pieces hold no zero byte");
  };
  check_piece(message.directory);
  for (const auto& arg : message.args) check_piece(arg);

  // Well-formed text that had a bar comes back byte for byte.
  const std::string_view before_zero = text.substr(0, text.find('\0'));
  if (!message.args.empty() && base::url_detail::is_valid_utf8(before_zero)) {
    const std::string again = shell::single_instance::encode_launch_text(message.directory, message.args);
    require(again == std::string(before_zero) + '\0', "round trip");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const unsigned seed = static_cast<unsigned char>(input[0]);
  // A small cap lets the fuzzer reach both sides of it; the shipped cap is checked on the whole input.
  const std::size_t cap = static_cast<unsigned char>(input[1]);
  const std::string_view wire = input.substr(2);

  FrameReader whole(cap);
  FrameReader pieces(cap);
  const std::size_t used_whole = whole.feed(wire);
  const std::size_t used_pieces = feed_in_pieces(pieces, wire, seed);
  require(used_whole == used_pieces, "chunking does not change what is taken");
  require(whole.state() == pieces.state(), "chunking does not change the outcome");
  require(used_whole <= wire.size(), "taken within the input");

  if (whole.state() == FrameReader::State::kComplete) {
    require(whole.frame().tag == pieces.frame().tag && whole.frame().data == pieces.frame().data, "same frame");
    require(whole.frame().data.size() <= cap, "data within the cap");
    require(shell::single_instance::encode_frame(whole.frame().tag, whole.frame().data) == wire.substr(0, used_whole),
            "the frame is what was sent");
    check_decoded(whole.frame().data);
  } else if (whole.state() == FrameReader::State::kNeedMore) {
    require(used_whole == wire.size(), "an incomplete frame takes everything");
  }

  FrameReader shipped;
  shipped.feed(wire);
  if (shipped.state() == FrameReader::State::kComplete)
    require(shipped.frame().data.size() <= shell::single_instance::kMaxFrameData, "shipped cap");

  check_decoded(wire);
  return 0;
}
