#pragma once
// PNG, ICO and JPEG pictures to RGBA, decoded by gdk-pixbuf. Errors say what went wrong, never what the bytes hold.
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "shell/windows/image.h"

namespace shell {

// The largest picture file or byte string taken.
inline constexpr std::size_t kMaxImageBytes = 32u << 20;

base::Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes);
// An absolute path of a regular file.
base::Result<RgbaImage> decode_image_file(const std::string& path);

}  // namespace shell
