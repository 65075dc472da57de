// The bundle icons on disk, and the build-time tool that turns the first image of icon.ico into
// the default window icon.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "context/app_configuration.h"
#include "context/default_window_icon.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The test data folder sits in tests/, which sits at the top of the repository; the folder itself may not exist.
const fs::path kRepoRoot = (fs::path(VANDRELITH_TEST_DATA_DIR) / ".." / "..").lexically_normal();
// Path to the ico_to_rgba tool in the build tree's context folder; the IcoToRgba fixture runs it
// as a separate process.
const fs::path kIcoToRgba = fs::path(VANDRELITH_BINARY_DIR) / "context" / "ico_to_rgba";

// Reads the whole file. A missing or unreadable file gives an empty vector rather than an error,
// so callers assert the size they need.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates earlier content, so each run of the tool sees only these bytes.
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads width bytes as a little-endian number; for example, bytes 0x10 0x00 at width 2 give 16.
// vector::at throws std::out_of_range past the end, and gtest reports that as a failure.
std::uint32_t le(const Bytes& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= std::uint32_t{b.at(at + i)} << (8 * i);
  return v;
}

// Little-endian write, the inverse of le. Bits of v above width bytes are dropped.
void put_le(Bytes& b, std::size_t at, int width, std::uint32_t v) {
  for (int i = 0; i < width; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Big-endian 32-bit read, the byte order PNG and ICNS use for their sizes.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

TEST(BundleIcons, EveryListedIconExistsInItsFormatAndSize) {
  struct Expected {
    const char* path;
    std::uint32_t png_side;  // 0: not a PNG
  };
  const Expected expected[] = {{"icons/32x32.png", 32},
                               {"icons/128x128.png", 128},
                               {"icons/128x128@2x.png", 256},
                               {"icons/icon.icns", 0},
                               {"icons/icon.ico", 0}};
  // The table must match kBundleIcons in count and order, so each icon added there needs a row
  // here.
  ASSERT_EQ(std::size(context::kBundleIcons), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].path);
    ASSERT_STREQ(context::kBundleIcons[i], expected[i].path);
    const Bytes bytes = read_file(kRepoRoot / expected[i].path);
    // Twenty-four bytes cover the PNG signature and the IHDR width and height read below at
    // offsets 16 to 23.
    ASSERT_GE(bytes.size(), 24u);
    if (expected[i].png_side != 0) {
      // Bytes 1 to 3 of the PNG signature spell PNG; byte 0 is not a letter.
      EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
      EXPECT_EQ(be32(bytes, 16), expected[i].png_side);  // IHDR width
      EXPECT_EQ(be32(bytes, 20), expected[i].png_side);  // IHDR height
    } else if (fs::path(expected[i].path).extension() == ".icns") {
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "icns");
      // An ICNS header stores the total file length big-endian at offset 4.
      EXPECT_EQ(be32(bytes, 4), bytes.size());
    } else {
      // The ICO header is two reserved bytes, then the type at offset 2 and the image count at
      // offset 4.
      EXPECT_EQ(le(bytes, 2, 2), 1u);  // icon, not cursor
      EXPECT_GT(le(bytes, 4, 2), 1u) << "more sizes follow the 16 x 16 image";
    }
  }
}

// Decodes the first image of the icon on its own, to check the build's conversion: the BMP rows
// run bottom-up in blue, green, red, alpha order.
TEST(DefaultWindowIcon, IsTheFirstImageOfTheBundleIconTurnedTopDownRgba) {
  // The 6-byte header plus the first 16-byte directory entry come to 22 bytes. Within that entry,
  // width and height sit at 6 and 7, the data size at 14 and the data offset at 18.
  const Bytes ico = read_file(kRepoRoot / "icons" / "icon.ico");
  ASSERT_GE(ico.size(), 22u);
  ASSERT_EQ(ico[6], 16);
  ASSERT_EQ(ico[7], 16);
  // The first image's data offset plus its 40-byte BMP info header gives the first pixel byte.
  const std::size_t pixels = le(ico, 18, 4) + 40;
  // 1024 = 16 * 16 * 4 bytes of 32-bit pixels.
  ASSERT_GE(ico.size(), pixels + 1024);

  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      // Output row y reads stored row 15 - y; for example, y = 0 reads the stored row at offset 15
      // * 16 * 4 = 960.
      const std::size_t from = pixels + ((15 - y) * 16 + x) * 4;
      const std::uint8_t* to = context::kDefaultWindowIconRgba + (y * 16 + x) * 4;
      // Stored byte 2 becomes red and byte 0 becomes blue, while green and alpha keep their
      // places.
      const std::uint8_t want[4] = {ico[from + 2], ico[from + 1], ico[from], ico[from + 3]};
      ASSERT_EQ(std::vector<std::uint8_t>(to, to + 4), std::vector<std::uint8_t>(want, want + 4))
          << "pixel (" << x << ", " << y << ")";
    }
  }
}

class IcoToRgba : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps this folder apart from other test processes running at the same time.
    dir_ = fs::temp_directory_path() / ("vandrelith_ico_to_rgba_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    good_ = read_file(kRepoRoot / "icons" / "icon.ico");
    ASSERT_GT(good_.size(), 22u);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool on `ico`; returns its exit status and leaves its error text in `errors_`.
  int run(const Bytes& ico) {
    const fs::path input = dir_ / "in.ico";
    write_file(input, ico);
    // Each path is wrapped in single quotes for the shell, and the tool's error stream goes to
    // errors.txt, which run then reads back.
    const std::string command = "'" + kIcoToRgba.string() + "' '" + input.string() + "' '" + output().string() +
                                "' 2>'" + (dir_ / "errors.txt").string() + "'";
    const int status = std::system(command.c_str());
    const Bytes errors = read_file(dir_ / "errors.txt");
    errors_.assign(errors.begin(), errors.end());
    // WEXITSTATUS means something only after a normal exit; a signal or a failed shell start maps
    // to -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path output() const { return dir_ / "icon_data.cpp"; }
  // Offset of the first image's data, taken from the unspoiled icon. Cases that patch the image
  // header use this offset even when their spoil also moves or shrinks the directory entry.
  std::size_t first_image() const { return le(good_, 18, 4); }

  fs::path dir_;
  Bytes good_;
  std::string errors_;
};

TEST_F(IcoToRgba, WritesTheSourceForAWellFormedIcon) {
  ASSERT_EQ(run(good_), 0) << errors_;
  const Bytes source = read_file(output());
  // Checks that the generated source declares the 1024-byte array by its name.
  EXPECT_NE(std::string(source.begin(), source.end()).find("kDefaultWindowIconRgba[1024]"), std::string::npos);
}

TEST_F(IcoToRgba, RefusesAMalformedIconLoudlyAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(Bytes&, std::size_t image)> spoil;
  };
  const Case cases[] = {
      {"empty file", [](Bytes& b, std::size_t) { b.clear(); }},
      {"cut inside the directory", [](Bytes& b, std::size_t) { b.resize(10); }},
      {"a cursor file", [](Bytes& b, std::size_t) { put_le(b, 2, 2, 2); }},
      {"no images", [](Bytes& b, std::size_t) { put_le(b, 4, 2, 0); }},
      {"first image 32 x 32", [](Bytes& b, std::size_t) { b[6] = b[7] = 32; }},
      {"first image beyond the end",
       [](Bytes& b, std::size_t) { put_le(b, 18, 4, static_cast<std::uint32_t>(b.size())); }},
      {"first image size too large", [](Bytes& b, std::size_t) { put_le(b, 14, 4, 0xFFFFFFF0u); }},
      {"first image too short", [](Bytes& b, std::size_t) { put_le(b, 14, 4, 40 + 1024); }},
      {"first image is PNG",
       [](Bytes& b, std::size_t at) {
         // Overwrites the start of the image with the first four bytes of a PNG signature, since
         // an ICO entry may hold a PNG instead of a BMP.
         b[at] = 0x89;
         b[at + 1] = 'P';
         b[at + 2] = 'N';
         b[at + 3] = 'G';
       }},
      {"24 bits a pixel", [](Bytes& b, std::size_t at) { put_le(b, at + 14, 2, 24); }},
      {"compressed pixels", [](Bytes& b, std::size_t at) { put_le(b, at + 16, 4, 3); }},
      {"top-down BMP", [](Bytes& b, std::size_t at) { put_le(b, at + 8, 4, static_cast<std::uint32_t>(-32)); }},
      {"wrong info header size", [](Bytes& b, std::size_t at) { put_le(b, at, 4, 108); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh copy, so no case builds on another.
    Bytes ico = good_;
    c.spoil(ico, first_image());
    EXPECT_EQ(run(ico), 1);
    EXPECT_NE(errors_.find("ico_to_rgba: "), std::string::npos) << errors_;
    // Every case writes to the same output path, so this also shows that no earlier case left a
    // file behind.
    EXPECT_FALSE(fs::exists(output()));
  }
}

TEST_F(IcoToRgba, RemovesAnEarlierOutputWhenTheIconTurnsBad) {
  // The first run leaves a valid output behind, which the failing run must then delete.
  ASSERT_EQ(run(good_), 0) << errors_;
  Bytes ico = good_;
  put_le(ico, 4, 2, 0);
  EXPECT_EQ(run(ico), 1);
  EXPECT_FALSE(fs::exists(output())) << "a stale source would let the build go on with the old picture";
}

}  // namespace
