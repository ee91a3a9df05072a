#include "platform/foundation/serialization/ScratchMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace fd::detail {

namespace {

// The allocator's own, for blocks aligned past a page (which no table asks for).
void* allocateElsewhere(size_t bytes, size_t alignment) {
  if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(bytes);
  return ::operator new(bytes, std::align_val_t(alignment));
}

void deallocateElsewhere(void* p, size_t bytes, size_t alignment) {
  if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) ::operator delete(p, bytes);
  else ::operator delete(p, bytes, std::align_val_t(alignment));
}

// The size of the system's large pages, and of the tables that ask for them.
constexpr size_t kLargePages = 2 << 20;
// Requests larger than this the allocator always maps apart, however far its threshold rose.
constexpr size_t kAlwaysMapped = (32 << 20) + 4096;

}  // namespace

size_t ScratchMemory::pageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void* ScratchMemory::mapPages(size_t bytes) {
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  // A table of megabytes is faulted in by the large page where the system lends them on asking:
  // page by page, faulting it in costs more than writing it on a virtual machine.
  if (bytes >= kLargePages) madvise(at, bytes, MADV_HUGEPAGE);
  return at;
}

void ScratchMemory::unmapPages(void* at, size_t bytes) { munmap(at, bytes); }

ScratchMemory::~ScratchMemory() {
  for (size_t i = 0; i < spareCount_; ++i) unmapPages(spare_[i], pageSize());
}

void* ScratchMemory::do_allocate(size_t bytes, size_t alignment) {
  if (alignment > pageSize()) return allocateElsewhere(bytes, alignment);
  const size_t size = pagesFor(std::max<size_t>(bytes, 1));
  if (size == pageSize() && spareCount_ > 0) return spare_[--spareCount_];
  void* at = mapPages(size);
  if (!at) throw std::bad_alloc();
  mapped_ += size;
  return at;
}

void ScratchMemory::do_deallocate(void* p, size_t bytes, size_t alignment) {
  if (alignment > pageSize()) {
    deallocateElsewhere(p, bytes, alignment);
    return;
  }
  const size_t size = pagesFor(std::max<size_t>(bytes, 1));
  if (size == pageSize() && spareCount_ < kSparePages) {
    spare_[spareCount_++] = p;
    return;
  }
  unmapPages(p, size);
  mapped_ -= size;
}

class UnkeptScratchMemory final : public std::pmr::memory_resource {
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (bytes < ScratchMemory::kMappedApart || alignment > ScratchMemory::pageSize()) return allocateElsewhere(bytes, alignment);
    void* at = ScratchMemory::mapPages(ScratchMemory::pagesFor(bytes));
    if (!at) throw std::bad_alloc();
    return at;
  }
  void do_deallocate(void* p, size_t bytes, size_t alignment) override {
    if (bytes < ScratchMemory::kMappedApart || alignment > ScratchMemory::pageSize()) deallocateElsewhere(p, bytes, alignment);
    else ScratchMemory::unmapPages(p, ScratchMemory::pagesFor(bytes));
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

std::pmr::memory_resource* unkeptScratchMemory() {
  static UnkeptScratchMemory memory;
  return &memory;
}

void reserveHandedOut(std::vector<uint8_t>& bytes, size_t size) {
  bytes.reserve(size > kHandedOutInArena ? std::max(size, kAlwaysMapped) : size);
}

}  // namespace fd::detail
