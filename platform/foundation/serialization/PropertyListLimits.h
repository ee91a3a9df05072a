#pragma once
// How far a property list may nest and how much its shared objects may be copied, so that
// reading and writing one costs time and memory in proportion to its own size.
#include <cstdint>

namespace fd::plist_limits {

/// Arrays and dictionaries nest at most this deep (the top object is at depth 0).
inline constexpr unsigned kMaxDepth = 512;

/// What a list of `size` may be copied into when each reference to a shared object makes its
/// own copy: at most this many objects, and this many bytes of copied contents. A list that
/// shares nothing stays well inside both.
inline constexpr uint64_t maxCopiedObjects(uint64_t size) {
  constexpr uint64_t kFloor = 1 << 16, kFactor = 16;
  return size > (UINT64_MAX - kFloor) / kFactor ? UINT64_MAX : kFloor + kFactor * size;
}
inline constexpr uint64_t maxCopiedBytes(uint64_t size) {
  constexpr uint64_t kFloor = 1 << 24, kFactor = 64;
  return size > (UINT64_MAX - kFloor) / kFactor ? UINT64_MAX : kFloor + kFactor * size;
}

/// `a + b`, held at UINT64_MAX rather than wrapping.
inline constexpr uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace fd::plist_limits
