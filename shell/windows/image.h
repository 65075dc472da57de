#pragma once
// An RGBA picture: 4 bytes a pixel (red, green, blue, straight alpha), rows top to bottom.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace shell {

class RgbaImage {
 public:
  // Refers to constant pixel data that outlives the image (the program image's own data).
  static RgbaImage borrowed(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    return RgbaImage(pixels, {}, width, height);
  }
  static RgbaImage owned(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    RgbaImage image({}, std::move(pixels), width, height);
    image.view_ = image.storage_;
    return image;
  }

  RgbaImage(const RgbaImage& other) : RgbaImage(other.view_, other.storage_, other.width_, other.height_) {
    if (!storage_.empty()) view_ = storage_;
  }
  RgbaImage& operator=(const RgbaImage& other) {
    if (this != &other) {
      storage_ = other.storage_;
      view_ = storage_.empty() ? other.view_ : std::span<const std::uint8_t>(storage_);
      width_ = other.width_;
      height_ = other.height_;
    }
    return *this;
  }
  RgbaImage(RgbaImage&& other) noexcept = default;
  RgbaImage& operator=(RgbaImage&& other) noexcept = default;

  std::span<const std::uint8_t> rgba() const { return view_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool is_borrowed() const { return storage_.empty() && !view_.empty(); }

 private:
  RgbaImage(std::span<const std::uint8_t> view, std::vector<std::uint8_t> storage, std::uint32_t width,
            std::uint32_t height)
      : view_(view), storage_(std::move(storage)), width_(width), height_(height) {}

  std::span<const std::uint8_t> view_;
  std::vector<std::uint8_t> storage_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// The longest side of an image the shell takes: far beyond any icon, and small enough that its pixels fit in memory.
inline constexpr std::uint32_t kMaxImageSide = 8192;

// Whether an image has pixels, exactly 4 bytes for each, and no side longer than kMaxImageSide.
inline base::Status check_image(const RgbaImage& image) {
  const std::uint64_t width = image.width();
  const std::uint64_t height = image.height();
  if (width == 0 || height == 0) return base::make_error("the image has no pixels");
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return base::make_error("the image is larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  }
  if (image.rgba().size() != width * height * 4) {
    return base::make_error("the image's RGBA bytes are not 4 for each of its " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels");
  }
  return {};
}

}  // namespace shell
