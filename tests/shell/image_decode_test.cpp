// Pictures decoded for the image commands: PNG, JPEG and ICO, and the longest side taken, checked before decoding
// where the header tells it and while decoding where only the decoder sees it.
#include "shell/plugins/core/image/image_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kTooLarge = "the image is larger than 8192 pixels a side";

// A picture of one colour, saved by gdk-pixbuf as `type` ("png", "jpeg", "ico").
Bytes saved(const char* type, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x20a040ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean done = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
  g_object_unref(pixbuf);
  EXPECT_TRUE(done) << type << ": " << (error ? error->message : "");
  g_clear_error(&error);
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

void put_big_endian(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<std::uint8_t>(value & 0xff);
}

// A PNG that declares `width` x `height` in its header. The header's check sum is left as it was, so a decoder
// refuses the picture at once: only a check of the size before decoding says that it is too large.
Bytes png_declaring(std::uint32_t width, std::uint32_t height) {
  Bytes png = saved("png", 1, 1);
  put_big_endian(png, 16, width, 4);
  put_big_endian(png, 20, height, 4);
  return png;
}

struct Segment {
  std::uint8_t marker;
  Bytes bytes;  // marker included
};

// The segments of a JPEG before its scan, and the rest from the scan on.
std::pair<std::vector<Segment>, Bytes> jpeg_segments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xda) {
    const std::size_t length = (jpeg[at + 2] << 8) | jpeg[at + 3];
    segments.push_back({jpeg[at + 1], Bytes(jpeg.begin() + at, jpeg.begin() + at + 2 + length)});
    at += 2 + length;
  }
  return {segments, Bytes(jpeg.begin() + at, jpeg.end())};
}

// A JPEG with its Huffman tables before its frame header, as the format allows; with the frame declaring `width` x
// `height` and nothing after it when they are given.
Bytes jpeg_with_tables_first(int width, int height, std::optional<std::pair<std::uint16_t, std::uint16_t>> declared) {
  const auto [segments, scan] = jpeg_segments(saved("jpeg", width, height));
  Bytes jpeg = {0xff, 0xd8};
  int tables = 0;
  for (const Segment& segment : segments) {
    if (segment.marker == 0xc4) {
      jpeg.insert(jpeg.end(), segment.bytes.begin(), segment.bytes.end());
      ++tables;
    }
  }
  EXPECT_GT(tables, 0);
  for (const Segment& segment : segments) {
    if (segment.marker == 0xc4) continue;
    const std::size_t at = jpeg.size();
    jpeg.insert(jpeg.end(), segment.bytes.begin(), segment.bytes.end());
    if (segment.marker == 0xc0 && declared) {
      put_big_endian(jpeg, at + 5, declared->second, 2);
      put_big_endian(jpeg, at + 7, declared->first, 2);
      return jpeg;
    }
  }
  jpeg.insert(jpeg.end(), scan.begin(), scan.end());
  return jpeg;
}

// A JPEG with a stray byte before its second segment: its decoder passes over it, a reader of its header stops
// there, so only the decoder sees the picture's size.
Bytes jpeg_with_a_stray_byte(int width, int height) {
  Bytes jpeg = saved("jpeg", width, height);
  const std::size_t second = 4 + ((jpeg[4] << 8) | jpeg[5]);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(second), 0x00);
  return jpeg;
}

TEST(ImageDecode, DecodesPngJpegAndIcoPictures) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Case cases[] = {
      {"png", saved("png", 3, 2), 3, 2},
      {"jpeg", saved("jpeg", 16, 8), 16, 8},
      {"jpeg with its tables before its frame", jpeg_with_tables_first(16, 8, std::nullopt), 16, 8},
      {"jpeg with a stray byte", jpeg_with_a_stray_byte(16, 8), 16, 8},
      {"ico", saved("ico", 16, 16), 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Result<shell::RgbaImage> image = shell::decode_image(c.bytes);
    ASSERT_TRUE(image.ok()) << image.error().message;
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    ASSERT_EQ(image->rgba().size(), std::size_t{c.width} * c.height * 4);
    EXPECT_EQ(image->rgba()[3], 0xff);
  }
}

TEST(ImageDecode, TakesPicturesOf8192PixelsASideAndNoLonger) {
  for (const auto& [width, height] : {std::pair{8192, 1}, std::pair{1, 8192}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const base::Result<shell::RgbaImage> png = shell::decode_image(saved("png", width, height));
    ASSERT_TRUE(png.ok()) << png.error().message;
    EXPECT_EQ(png->width(), static_cast<std::uint32_t>(width));
    EXPECT_EQ(png->height(), static_cast<std::uint32_t>(height));
    EXPECT_TRUE(shell::check_image(*png).ok());
  }
  for (const auto& [width, height] : {std::pair{8193, 1}, std::pair{1, 8193}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const base::Result<shell::RgbaImage> png = shell::decode_image(saved("png", width, height));
    ASSERT_FALSE(png.ok());
    EXPECT_EQ(png.error().message, kTooLarge);
    const shell::RgbaImage made = shell::RgbaImage::owned(Bytes(std::size_t{8193} * 4), width, height);
    const base::Status checked = shell::check_image(made);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message, kTooLarge);
  }
}

TEST(ImageDecode, ADeclaredSizeBeyondTheLimitIsRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"png, both sides", png_declaring(60000, 60000)},
      {"png, the width alone", png_declaring(60000, 1)},
      {"png, the height alone", png_declaring(1, 60000)},
      // The tables before the frame are not its header; nothing follows the frame header, so only its size refuses
      // the picture.
      {"jpeg, the width alone", jpeg_with_tables_first(16, 8, std::pair{60000, 8})},
      {"jpeg, the height alone", jpeg_with_tables_first(16, 8, std::pair{16, 60000})},
  };
  for (const Case& c : cases) {
    const base::Result<shell::RgbaImage> image = shell::decode_image(c.bytes);
    ASSERT_FALSE(image.ok()) << c.name;
    EXPECT_EQ(image.error().message, kTooLarge) << c.name;
  }
  // The same headers within the limit: the decoder's own error.
  EXPECT_EQ(shell::decode_image(png_declaring(2, 2)).error().message, "the png image does not decode");
  EXPECT_EQ(shell::decode_image(jpeg_with_tables_first(16, 8, std::pair{16, 8})).error().message,
            "the jpeg image does not decode");
}

// The decoder's own guard, for what a header check does not find: an icon's entries, or a header it cannot read.
TEST(ImageDecode, ASizeOnlyTheDecoderSeesIsRefusedWhenOneSideIsBeyondTheLimit) {
  for (const auto& [width, height] : {std::pair{8193, 1}, std::pair{1, 8193}}) {
    const base::Result<shell::RgbaImage> image = shell::decode_image(jpeg_with_a_stray_byte(width, height));
    ASSERT_FALSE(image.ok()) << width << " x " << height;
    EXPECT_EQ(image.error().message, kTooLarge) << width << " x " << height;
  }
  for (const auto& [width, height] : {std::pair{8192, 1}, std::pair{1, 8192}}) {
    const base::Result<shell::RgbaImage> image = shell::decode_image(jpeg_with_a_stray_byte(width, height));
    ASSERT_TRUE(image.ok()) << width << " x " << height << ": " << image.error().message;
    EXPECT_EQ(image->width(), static_cast<std::uint32_t>(width));
  }
}

}  // namespace
