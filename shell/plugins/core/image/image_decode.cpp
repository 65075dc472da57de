#include "shell/plugins/core/image/image_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {
namespace {

// The gdk-pixbuf loader for the format the bytes begin with; only these three are taken.
std::optional<const char*> loader_type(std::span<const std::uint8_t> bytes) {
  auto starts_with = [&](std::initializer_list<std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
  };
  if (starts_with({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return "png";
  if (starts_with({0xff, 0xd8, 0xff})) return "jpeg";
  if (starts_with({0x00, 0x00, 0x01, 0x00})) return "ico";
  return std::nullopt;
}

std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

// The size a PNG or JPEG declares, read before decoding: a small file can declare a picture that does not fit in
// memory, and the decoders allocate it whole. Nothing when the header cannot be found; the decoder then says so.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declared_size(std::span<const std::uint8_t> bytes,
                                                                     std::string_view type) {
  if (type == "png") {
    // The signature, then the IHDR chunk: length, type, width, height.
    if (bytes.size() < 24) return std::nullopt;
    return std::pair{big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
  }
  if (type != "jpeg") return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xff) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xff) {
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    const std::size_t length = big_endian(bytes, at + 2, 2);
    // Start-of-frame markers, whatever the coding: C0 to CF but C4 (tables), C8 (reserved) and CC (arithmetic).
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      if (at + 9 > bytes.size()) return std::nullopt;
      return std::pair{big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
    }
    if (length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

struct LoaderCheck {
  bool too_large = false;
};

// A second guard for what the header check cannot see (an icon's own entries): such a picture is scaled to one
// pixel, and dropped.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  if (width > static_cast<gint>(kMaxImageSide) || height > static_cast<gint>(kMaxImageSide)) {
    static_cast<LoaderCheck*>(data)->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

RgbaImage to_rgba(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guint8* pixel = row + static_cast<std::size_t>(x) * channels;
      std::uint8_t* out = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out[3] = alpha ? pixel[3] : 0xff;
    }
  }
  return RgbaImage::owned(std::move(rgba), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

}  // namespace

base::Result<RgbaImage> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxImageBytes) return base::make_error("the image is larger than 32 MiB");
  const auto type = loader_type(bytes);
  if (!type) return base::make_error("the bytes are not a PNG, ICO or JPEG image");
  if (const auto size = declared_size(bytes, *type);
      size && (size->first > kMaxImageSide || size->second > kMaxImageSide)) {
    return base::make_error("the image is larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  }
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(*type, &error);
  if (!loader) {
    g_clear_error(&error);
    return base::make_error(std::string("this system cannot decode ") + *type + " images");
  }
  LoaderCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  g_clear_error(&error);
  // Closed in any case, so that the loader lets go of a partial picture.
  const bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  base::Result<RgbaImage> result = base::make_error("the " + std::string(*type) + " image does not decode");
  if (check.too_large) {
    result = base::make_error("the image is larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  } else if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) >= 3) {
    result = to_rgba(pixbuf);
  }
  g_object_unref(loader);
  return result;
}

base::Result<RgbaImage> decode_image_file(const std::string& path) {
  if (path.empty() || path.front() != '/') return base::make_error("the image path is not absolute");
  // Not blocking: a FIFO or a device must not stall the UI thread before it is found not to be a file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::make_error(std::string("cannot open the image file: ") + std::strerror(errno));
  struct stat info {};
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> failure;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    failure = "the image path is not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxImageBytes) {
    failure = "the image file is larger than 32 MiB";
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(fd);
  if (failure) return base::make_error(*failure);
  return decode_image(bytes);
}

}  // namespace shell
