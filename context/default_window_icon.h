#pragma once
// The application's default window icon: the 16 x 16 image of icons/icon.ico, extracted when the
// program is built.
#include <cstdint>

#include "shell/windows/image.h"

namespace context {

inline constexpr std::uint32_t kDefaultWindowIconSide = 16;

// Rows top to bottom, 4 bytes a pixel (red, green, blue, straight alpha).
extern const std::uint8_t kDefaultWindowIconRgba[kDefaultWindowIconSide * kDefaultWindowIconSide * 4];

// The icon as an image that refers to the constant pixels; nothing is copied.
shell::RgbaImage default_window_icon();

}  // namespace context
