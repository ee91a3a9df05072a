#pragma once
// The bytes of a file arriving a piece at a time, kept in one block that grows without copying
// what it holds (the system moves its pages when it cannot grow in place), so that taking a
// piece costs that piece, whatever arrived before it. Guarded by its owner's lock.
#include <cstddef>
#include <cstdint>

namespace gfx {

class ArrivingBytes {
 public:
  ArrivingBytes() = default;
  ~ArrivingBytes();
  ArrivingBytes(const ArrivingBytes&) = delete;
  ArrivingBytes& operator=(const ArrivingBytes&) = delete;

  /// The bytes so far; they may move when more are appended.
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  /// False when the memory cannot be had; the bytes held stay as they were.
  bool append(const uint8_t* bytes, size_t count);
  /// Lets the memory go.
  void clear();

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // of the mapping, in bytes
};

}  // namespace gfx
