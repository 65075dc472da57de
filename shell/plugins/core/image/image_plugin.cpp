#include "shell/plugins/core/image/image_plugin.h"

#include <cstdint>
#include <vector>

#include "shell/plugins/core/image/image_argument.h"
#include "shell/plugins/core/image/image_decode.h"
#include "shell/plugins/core/resources/core_command.h"

namespace shell {
namespace {

// The bytes of an array of integers 0 to 255.
base::Result<std::vector<std::uint8_t>> byte_array(const nlohmann::json& array, std::string_view what,
                                                   std::size_t limit) {
  if (array.size() > limit) return base::make_error(std::string(what) + " is longer than an image may be");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(array.size());
  for (const auto& value : array) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
      return base::make_error(std::string(what) + " must hold integers from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
  }
  return bytes;
}

base::Result<nlohmann::json> hand_image(const CoreCall& call, base::Result<RgbaImage> image) {
  if (!image) return image.error();
  return nlohmann::json(call.hand(ResourceKind::kImage, std::make_shared<RgbaImage>(std::move(*image))));
}

base::Result<nlohmann::json> new_image(const CoreCall& call) {
  const std::int64_t width = call.args.integer("width");
  const std::int64_t height = call.args.integer("height");
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return base::make_error("width and height must be from 1 to " + std::to_string(kMaxImageSide));
  }
  const std::size_t limit = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  auto pixels = byte_array(call.args.value("rgba"), "rgba", limit);
  if (!pixels) return pixels.error();
  RgbaImage image =
      RgbaImage::owned(std::move(*pixels), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (auto status = check_image(image); !status) return status.error();
  return hand_image(call, std::move(image));
}

base::Result<nlohmann::json> from_bytes(const CoreCall& call) {
  auto bytes = byte_array(call.args.value("bytes"), "bytes", kMaxImageBytes);
  if (!bytes) return bytes.error();
  return hand_image(call, decode_image(*bytes));
}

base::Result<nlohmann::json> from_path(const CoreCall& call) {
  return hand_image(call, decode_image_file(call.args.string("path")));
}

base::Result<nlohmann::json> rgba(const CoreCall& call) {
  auto image = call.get<RgbaImage>("rid", {ResourceKind::kImage});
  if (!image) return image.error();
  const auto pixels = (*image)->rgba();
  return nlohmann::json(std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
}

base::Result<nlohmann::json> size(const CoreCall& call) {
  auto image = call.get<RgbaImage>("rid", {ResourceKind::kImage});
  if (!image) return image.error();
  return nlohmann::json{{"width", (*image)->width()}, {"height", (*image)->height()}};
}

constexpr CoreCommand kCommands[] = {
    {"from_bytes", from_bytes}, {"from_path", from_path}, {"new", new_image}, {"rgba", rgba}, {"size", size}};

}  // namespace

base::Result<std::optional<RgbaImage>> image_argument(const CoreCall& call, const nlohmann::json& value) {
  if (value.is_null()) return std::optional<RgbaImage>();
  if (!value.is_number_integer()) return base::make_error("the icon must be the id of an image, or null");
  auto image = call.table.get<RgbaImage>(call.webview(), value.get<std::int64_t>(), {ResourceKind::kImage});
  if (!image) return image.error();
  return std::optional<RgbaImage>(**image);
}

bool ImagePlugin::handle_command(AppHandle& app, const std::string& command, Invoke& invoke) {
  return commands::dispatch_plugin_command(app, name(), command, invoke, kCommands);
}

}  // namespace shell
