/*
 * Exposes the build-time icon pixels as a borrowed square RGBA image kDefaultWindowIconSide pixels
 * wide.
 */
#include "context/default_window_icon.h"

#include <span>

namespace context {

shell::RgbaImage default_window_icon() {
  return shell::RgbaImage::borrowed(std::span<const std::uint8_t>(kDefaultWindowIconRgba), kDefaultWindowIconSide,
                                    kDefaultWindowIconSide);
}

}  // namespace context
