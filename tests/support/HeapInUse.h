#pragma once
// The bytes the process has allocated and not yet freed: the allocator's own count, so a test
// sees what is held, whatever the allocator keeps mapped for later.
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_HEAP_IN_USE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KD_HEAP_IN_USE_ASAN 1
#endif
#ifdef KD_HEAP_IN_USE_ASAN
// The sanitizer runtime's count (not every compiler ships the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace testsupport {

inline size_t heapInUse() {
#ifdef KD_HEAP_IN_USE_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testsupport
