// Build-time tool: takes the first image of a Windows .ico file, which must be a 16 x 16 image in
// 32-bit BMP form, and writes a C++ source that defines its pixels as top-down RGBA constant data.
//
//   ico_to_rgba <icon.ico> <output.cpp>
//
// Anything else in the first slot stops the build with a message: the window icon is not guessed.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSide = 16;
constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::size_t kPixelBytes = kSide * kSide * 4;
constexpr std::size_t kMaskBytes = kSide * 4;  // 1 bit a pixel, rows padded to 32 bits

struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::uint32_t read_le(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
  if (at > bytes.size() || width > bytes.size() - at) throw Malformed("file ends inside a header");
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// Returns the first image's pixels, rows top to bottom, 4 bytes a pixel in the order R, G, B, A.
std::vector<std::uint8_t> first_image_rgba(const std::vector<std::uint8_t>& ico) {
  if (read_le(ico, 0, 2) != 0 || read_le(ico, 2, 2) != 1) throw Malformed("not an icon file (bad directory header)");
  if (read_le(ico, 4, 2) == 0) throw Malformed("the icon file holds no image");

  const std::size_t entry = kDirectoryHeaderSize;
  const std::uint32_t width = read_le(ico, entry + 0, 1);
  const std::uint32_t height = read_le(ico, entry + 1, 1);
  const std::uint32_t bit_count = read_le(ico, entry + 6, 2);
  const std::uint32_t size = read_le(ico, entry + 8, 4);
  const std::uint32_t offset = read_le(ico, entry + 12, 4);
  if (width != kSide || height != kSide) {
    throw Malformed("the first image is " + std::to_string(width ? width : 256) + " x " +
                    std::to_string(height ? height : 256) + ", not 16 x 16");
  }
  if (bit_count != 0 && bit_count != 32) throw Malformed("the first image is not 32 bits a pixel");
  if (offset < kDirectoryHeaderSize + kDirectoryEntrySize || offset > ico.size() || size > ico.size() - offset) {
    throw Malformed("the first image lies outside the file");
  }
  if (size >= 8 && ico[offset] == 0x89 && ico[offset + 1] == 'P' && ico[offset + 2] == 'N' && ico[offset + 3] == 'G') {
    throw Malformed("the first image is PNG-encoded, not a BMP image");
  }
  if (size < kInfoHeaderSize + kPixelBytes + kMaskBytes) throw Malformed("the first image is too short");

  const std::vector<std::uint8_t> image(ico.begin() + offset, ico.begin() + offset + size);
  const std::uint32_t header_size = read_le(image, 0, 4);
  const std::int32_t bmp_width = static_cast<std::int32_t>(read_le(image, 4, 4));
  const std::int32_t bmp_height = static_cast<std::int32_t>(read_le(image, 8, 4));
  const std::uint32_t planes = read_le(image, 12, 2);
  const std::uint32_t bmp_bits = read_le(image, 14, 2);
  const std::uint32_t compression = read_le(image, 16, 4);
  if (header_size != kInfoHeaderSize) throw Malformed("the first image has no 40-byte BMP info header");
  // An icon's BMP height counts the colour rows and the mask rows; positive means bottom-up.
  if (bmp_width != static_cast<std::int32_t>(kSide) || bmp_height != static_cast<std::int32_t>(2 * kSide)) {
    throw Malformed("the first image's BMP header is not 16 x 16 bottom-up");
  }
  if (planes != 1 || bmp_bits != 32) throw Malformed("the first image's BMP header is not 32 bits a pixel");
  if (compression != 0) throw Malformed("the first image's BMP pixels are compressed");

  std::vector<std::uint8_t> rgba(kPixelBytes);
  const std::size_t stride = kSide * 4;
  for (std::size_t row = 0; row < kSide; ++row) {
    const std::uint8_t* source = image.data() + kInfoHeaderSize + (kSide - 1 - row) * stride;
    std::uint8_t* target = rgba.data() + row * stride;
    for (std::size_t col = 0; col < kSide; ++col) {
      const std::uint8_t* bgra = source + col * 4;
      target[col * 4 + 0] = bgra[2];
      target[col * 4 + 1] = bgra[1];
      target[col * 4 + 2] = bgra[0];
      target[col * 4 + 3] = bgra[3];
    }
  }
  return rgba;
}

std::string source_text(const std::vector<std::uint8_t>& rgba) {
  std::ostringstream out;
  out << "// Generated at build time from the first image of icons/icon.ico; do not edit.\n"
      << "#include \"context/default_window_icon.h\"\n\n"
      << "namespace context {\n\n"
      << "const std::uint8_t kDefaultWindowIconRgba[" << rgba.size() << "] = {\n";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 16 == 0) out << "   ";
    out << ' ' << static_cast<unsigned>(rgba[i]) << ',';
    if (i % 16 == 15) out << '\n';
  }
  out << "};\n\n}  // namespace context\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ico_to_rgba <icon.ico> <output.cpp>\n";
    return 2;
  }
  const std::filesystem::path input = argv[1];
  const std::filesystem::path output = argv[2];
  try {
    std::ifstream in(input, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    const std::vector<std::uint8_t> ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = source_text(first_image_rgba(ico));

    // Written beside the target and renamed, so a failed run never leaves a half-written source behind.
    const std::filesystem::path partial = output.string() + ".partial";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);
  } catch (const std::exception& e) {
    std::cerr << "ico_to_rgba: " << input.string() << ": " << e.what() << '\n';
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return 1;
  }
  return 0;
}
