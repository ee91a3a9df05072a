#include "platform/graphics/ArrivingBytes.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace gfx {

namespace {

// The least a mapping holds: pieces of a download are about this size.
constexpr size_t kLeastCapacity = size_t(64) << 10;

}  // namespace

ArrivingBytes::~ArrivingBytes() { clear(); }

bool ArrivingBytes::append(const uint8_t* bytes, size_t count) {
  if (count == 0) return true;
  if (count > capacity_ - size_) {
    // Twice the room needed: the pages past the bytes are never touched, so they cost address
    // space, not memory, and the block moves a number of times logarithmic in its size.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t wanted = std::max({kLeastCapacity, capacity_ * 2, size_ + count});
    const size_t capacity = (wanted + page - 1) / page * page;
    void* p = bytes_ ? mremap(bytes_, capacity_, capacity, MREMAP_MAYMOVE)
                     : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    bytes_ = static_cast<uint8_t*>(p);
    capacity_ = capacity;
  }
  std::memcpy(bytes_ + size_, bytes, count);
  size_ += count;
  return true;
}

void ArrivingBytes::clear() {
  if (bytes_) munmap(bytes_, capacity_);
  bytes_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace gfx
