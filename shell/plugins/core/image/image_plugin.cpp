/*
 * Serves the page's image commands. Pixels or picture bytes arrive as a JSON array or as a Base64
 * attachment, are checked against size limits, and become RgbaImage resources held by id for the
 * calling web view. Decoding from bytes or a path, and encoding pixels back out, run off the UI
 * thread through `later`, which answers the call once `finish` has run on the UI thread; `new` and
 * `size` answer at once. `image_argument` lets the menu and tray commands turn an image id into an
 * RgbaImage value.
 */
#include "shell/plugins/core/image/image_plugin.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "shell/plugins/core/image/image_argument.h"
#include "shell/plugins/core/image/image_decode.h"
#include "shell/plugins/core/resources/core_command.h"

namespace shell {
namespace {

using commands::Answer;

// What the images one web view holds may take together: two of the largest, 512 MiB of RGBA.
constexpr std::uint64_t kMaxPagePixels = 2ull * kMaxImageSide * kMaxImageSide;

// The bytes of an array of integers 0 to 255, or of a binary value of the call, {"$bytes": its place}, whose length
// is checked before anything is decoded.
base::Result<std::vector<std::uint8_t>> byte_array(const CoreCall& call, const nlohmann::json& value,
                                                   std::string_view what, std::size_t limit) {
  // Built once and shared by both forms, so both report an over-long value with the same words.
  const std::string too_long = std::string(what) + " is longer than an image may be";
  // The object form must have exactly one key, "$bytes", whose unsigned value indexes
  // `call.invoke.attachments`; with one attachment only {"$bytes": 0} is taken, and {"$bytes": 1}
  // is refused.
  if (value.is_object()) {
    const auto place = value.find("$bytes");
    const auto& attachments = call.invoke.attachments;
    if (value.size() != 1 || place == value.end() || !place->is_number_unsigned() ||
        place->get<std::uint64_t>() >= attachments.size()) {
      return base::make_error(std::string(what) + " must be an array of bytes");
    }
    const std::string_view encoded = attachments[place->get<std::uint64_t>()];
    // The size comes from the encoded text before anything is decoded, so an attachment over
    // `limit` is refused without allocating its bytes; when no size can be worked out, decoding is
    // tried and its failure reported instead.
    const auto size = base::base64_decoded_size(encoded);
    if (size && *size > limit) return base::make_error(too_long);
    auto decoded = base::base64_decode(encoded);
    if (!decoded) return base::make_error(std::string(what) + " must be an array of bytes");
    return std::vector<std::uint8_t>(decoded->begin(), decoded->end());
  }
  if (!value.is_array()) return base::make_error(std::string(what) + " must be an array of bytes");
  // In the array form each element is one byte, so the element count is the byte count and is
  // checked before the loop allocates.
  if (value.size() > limit) return base::make_error(too_long);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& each : value) {
    // Negative numbers and fractions are not unsigned and fail here; 255 becomes 0xff, while 256
    // is refused.
    if (!each.is_number_unsigned() || each.get<std::uint64_t>() > 255) {
      return base::make_error(std::string(what) + " must hold integers from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(each.get<std::uint64_t>()));
  }
  return bytes;
}

// Registers the image for `webview` through `hand_resource_within`, which counts its pixels
// against `kMaxPagePixels` for everything that view already holds.
base::Result<nlohmann::json> hand_image(const AppHandle& app, const std::string& webview, RgbaImage image) {
  // Widened to 64 bits before multiplying, so two 32-bit sides cannot wrap.
  const std::uint64_t pixels = static_cast<std::uint64_t>(image.width()) * image.height();
  auto rid = hand_resource_within(app, webview, ResourceKind::kImage, std::make_shared<RgbaImage>(std::move(image)),
                                  pixels, kMaxPagePixels);
  // A missing id is reported to the page as its pixel budget being full.
  if (!rid) {
    return base::make_error("this page's images would hold more than " + std::to_string(kMaxPagePixels) +
                            " pixels together: close some first");
  }
  return nlohmann::json(*rid);
}

// Decoding or encoding a large picture takes longer than the UI thread may wait: `work` runs on the async run time,
// and `finish` on the UI thread with its outcome, where the call is answered.
template <class T>
Answer later(const CoreCall& call, std::string_view command, std::function<base::Result<T>()> work,
             std::function<base::Result<std::string>(const AppHandle&, const std::string&, T)> finish) {
  // Copied out of `call` because the worker and the posted closure run after this function has
  // returned.
  const AppHandle app = call.app;
  const std::string webview = call.webview();
  const std::string key = "plugin:image|" + std::string(command);
  // The answer is taken from the call so the worker can resolve or reject it later; the same
  // responder is copied into the UI-thread closure.
  app.spawn([app, webview, key, responder = call.take_answer(), work = std::move(work),
             finish = std::move(finish)]() mutable {
    // Held by shared pointer so the posted closure can share the outcome rather than hold its own.
    auto outcome = std::make_shared<base::Result<T>>(work());
    // When posting fails, the closure never runs, and the rejection below answers the call from
    // the worker instead.
    const bool posted = app.post([app, webview, key, responder, outcome, finish = std::move(finish)] {
      // `finish` runs only on success; an error from `work` passes through unchanged, and both
      // kinds are prefixed with "plugin:image|<command>: ".
      base::Result<std::string> text =
          *outcome ? finish(app, webview, std::move(**outcome)) : base::Result<std::string>(outcome->error());
      if (!text) return responder.reject(key + ": " + text.error().message);
      responder.resolve_text(std::move(*text));
    });
    if (!posted) responder.reject(key + ": the application is ending");
  });
  // The immediate result is null; the page gets its real answer through the responder.
  return nlohmann::json(nullptr);
}

// `finish` runs on the UI thread, where the resource table is used, and answers with the new id's
// JSON text.
Answer hand_decoded(const CoreCall& call, std::string_view command, std::function<base::Result<RgbaImage>()> decode) {
  return later<RgbaImage>(call, command, std::move(decode),
                          [](const AppHandle& app, const std::string& webview, RgbaImage image) {
                            auto rid = hand_image(app, webview, std::move(image));
                            if (!rid) return base::Result<std::string>(rid.error());
                            return base::Result<std::string>(rid->dump());
                          });
}

base::Result<nlohmann::json> new_image(const CoreCall& call) {
  const std::int64_t width = call.args.integer("width");
  const std::int64_t height = call.args.integer("height");
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return base::make_error("width and height must be from 1 to " + std::to_string(kMaxImageSide));
  }
  // The sides are checked first, so this product stays small; a 2 by 3 image gives a limit of 24
  // bytes. `byte_array` only caps the length, and anything further about the pixels is left to
  // `check_image`.
  const std::size_t limit = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  auto pixels = byte_array(call, call.args.value("rgba"), "rgba", limit);
  if (!pixels) return pixels.error();
  RgbaImage image =
      RgbaImage::owned(std::move(*pixels), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (auto status = check_image(image); !status) return status.error();
  return hand_image(call.app, call.webview(), std::move(image));
}

base::Result<nlohmann::json> from_bytes(const CoreCall& call) {
  auto bytes = byte_array(call, call.args.value("bytes"), "bytes", kMaxImageBytes);
  if (!bytes) return bytes.error();
  // The bytes move into a shared pointer, so every copy of the closure shares one buffer.
  return hand_decoded(call, "from_bytes", [bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(*bytes))] {
    return decode_image(*bytes);
  });
}

base::Result<nlohmann::json> from_path(const CoreCall& call) {
  // Only the path is read here; opening, reading and decoding the file all happen in the worker.
  return hand_decoded(call, "from_path", [path = call.args.string("path")] { return decode_image_file(path); });
}

// The pixels from `offset`, `length` of them, as {"$bytes": Base64}, written straight into the answer's text: a JSON
// value for each byte would take many times the image. The page API asks for a large image in parts, since the
// engine copies an answer several times on its way to the page.
base::Result<nlohmann::json> rgba(const CoreCall& call) {
  auto image = call.get<RgbaImage>("rid", {ResourceKind::kImage});
  if (!image) return image.error();
  const std::int64_t size = static_cast<std::int64_t>((*image)->rgba().size());
  // The default length runs from `offset` to the end; `max` keeps that sum meaningful for a
  // negative offset, which the next check then refuses.
  const std::int64_t offset = call.args.has("offset") ? call.args.integer("offset") : 0;
  const std::int64_t length =
      call.args.has("length") ? call.args.integer("length") : size - std::max<std::int64_t>(offset, 0);
  // With 400 bytes, offset 100 and length 400 is refused because only 300 remain; offset 400 with
  // length 0 is accepted and answers an empty "$bytes".
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    return base::make_error("offset and length must name bytes of the image's " + std::to_string(size));
  }
  return later<std::string>(
      call, "rgba",
      [image = *image, offset, length] {
        const auto pixels = image->rgba().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        std::string text;
        // Base64 takes 4 characters for each 3 bytes; the extra 32 covers the rounding, the
        // padding and the JSON wrapper.
        text.reserve(pixels.size() / 3 * 4 + 32);
        text += "{\"$bytes\":\"";
        base::base64_append(text, std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
        text += "\"}";
        return base::Result<std::string>(std::move(text));
      },
      [](const AppHandle&, const std::string&, std::string text) {
        return base::Result<std::string>(std::move(text));
      });
}

base::Result<nlohmann::json> size(const CoreCall& call) {
  auto image = call.get<RgbaImage>("rid", {ResourceKind::kImage});
  if (!image) return image.error();
  return nlohmann::json{{"width", (*image)->width()}, {"height", (*image)->height()}};
}

// Maps each command name the page sends to its handler; `handle_command` dispatches through it.
constexpr CoreCommand kCommands[] = {
    {"from_bytes", from_bytes}, {"from_path", from_path}, {"new", new_image}, {"rgba", rgba}, {"size", size}};

}  // namespace

// Null stands for no image; any other non-integer is refused.
base::Result<std::optional<RgbaImage>> image_argument(const CoreCall& call, const nlohmann::json& value) {
  if (value.is_null()) return std::optional<RgbaImage>();
  if (!value.is_number_integer()) return base::make_error("the icon must be the id of an image, or null");
  // Looked up in the calling web view's table, so an id held by another view does not resolve.
  auto image = call.table.get<RgbaImage>(call.webview(), value.get<std::int64_t>(), {ResourceKind::kImage});
  if (!image) return image.error();
  // Answers an RgbaImage value built from the held one, not the shared pointer to it.
  return std::optional<RgbaImage>(**image);
}

bool ImagePlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
