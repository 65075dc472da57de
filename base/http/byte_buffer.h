#pragma once
// A growing byte buffer for large bodies. It grows with realloc, which the C
// library serves by remapping pages once a block is large: the bytes are not
// copied and the old block is not held beside the new one, so a body of N
// bytes costs about N bytes of memory instead of up to 2N while it grows.
#include <cstddef>
#include <string_view>

namespace base::http {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  // False when memory runs out; the buffer is then unchanged.
  [[nodiscard]] bool append(std::string_view bytes);
  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace base::http
