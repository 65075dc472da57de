/*
 * Holds bytes in one malloc'd block that append grows geometrically with realloc; moves hand the
 * block over, and the destructor frees it.
 */
#include "base/http/byte_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace base::http {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

// Swapping hands this buffer's old block to other, which frees it when destroyed.
ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(data_); }

bool ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > capacity_ - size_) {
    // Keeps the new size at or below half the range of size_t, so doubling the capacity below
    // cannot overflow.
    if (bytes.size() > static_cast<std::size_t>(-1) / 2 - size_) return false;
    std::size_t wanted = size_ + bytes.size();
    // Starts at 64 KiB and doubles: 60,000 bytes held in 65,536 plus 10,000 more gives 131,072.
    std::size_t capacity = capacity_ < 64 * 1024 ? 64 * 1024 : capacity_;
    while (capacity < wanted) capacity *= 2;
    void* grown = std::realloc(data_, capacity);
    // A failed realloc leaves the old block in place, so the buffer is untouched.
    if (!grown) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace base::http
