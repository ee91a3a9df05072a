#pragma once
// Where a writer's memory lives. A set of tables the process may keep between documents lives in
// pages mapped for the set alone (ScratchMemory, used by one thread at a time, as its set), so
// that what is kept never holds memory a writing thread freed around it, which that thread's
// allocator arena could then give back only above the highest block still taken. Tables no set
// keeps, and the bytes a writer hands out, stay out of the allocator when large, so that they
// leave nothing behind in the arenas of the threads that wrote.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <vector>

namespace fd::detail {

class ScratchMemory final : public std::pmr::memory_resource {
 public:
  /// A block larger than this is mapped apart and given back as it is let go: no set keeps it.
  static constexpr size_t kLargest = 1 << 20;
  /// From this size on the allocator maps blocks apart until a large block it let go raises that
  /// size; a writer's tables of this size are mapped apart when not kept (unkeptScratchMemory).
  static constexpr size_t kMappedApart = 128 << 10;

  ScratchMemory() = default;
  ~ScratchMemory() override;
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;

  /// The bytes mapped for the set now: its tables and the pages it keeps for them to grow into,
  /// the pages holding the set itself included.
  size_t mapped() const { return mapped_; }

 private:
  // Pages a table that grew past one let go, kept for the next table to start in, so that a
  // table growing through its first few sizes maps no more than two.
  static constexpr size_t kSparePages = 8;

  template <class> friend struct ScratchSet;
  friend class UnkeptScratchMemory;
  static size_t pageSize();
  static size_t pagesFor(size_t bytes) { return (bytes + pageSize() - 1) & ~(pageSize() - 1); }
  static void* mapPages(size_t bytes);
  static void unmapPages(void* at, size_t bytes);

  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void* p, size_t bytes, size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  size_t mapped_ = 0;
  void* spare_[kSparePages] = {};
  size_t spareCount_ = 0;
};

/// The tables of a writer the pool keeps no set for: the allocator's for small blocks, large
/// ones mapped apart and given back to the system as they are let go. A large block the
/// allocator took and let go would raise the size from which it maps blocks apart, and it would
/// then keep up to twice that of freed memory in the arena of each thread that wrote.
std::pmr::memory_resource* unkeptScratchMemory();

/// Past this, bytes a writer hands out are always mapped apart (reserveHandedOut).
inline constexpr size_t kHandedOutInArena = 512 << 10;

/// Makes room for `size` bytes a writer hands out (a document's text or binary form), which the
/// caller lets go whenever it likes. Up to kHandedOutInArena they are the allocator's as any,
/// which may keep them for the thread's next document; past it the room is as large as the
/// allocator always maps apart (untouched pages cost nothing), so that letting it go gives the
/// pages back at once, rather than raising the size from which the allocator maps blocks apart
/// and leaving up to twice that in the arena of every thread that wrote.
void reserveHandedOut(std::vector<uint8_t>& bytes, size_t size);

/// A set's `Parts` (constructed from a std::pmr::memory_resource*) with the memory its tables
/// live in, itself in pages of its own.
template <class Parts>
struct ScratchSet {
  ScratchMemory memory;
  Parts parts{&memory};

  static ScratchSet* create() {
    const size_t bytes = ScratchMemory::pagesFor(sizeof(ScratchSet));
    void* at = ScratchMemory::mapPages(bytes);
    if (!at) throw std::bad_alloc();
    ScratchSet* set;
    try {
      set = new (at) ScratchSet();
    } catch (...) {
      ScratchMemory::unmapPages(at, bytes);
      throw;
    }
    set->memory.mapped_ += bytes;
    return set;
  }
  static void destroy(ScratchSet* set) {
    set->~ScratchSet();
    ScratchMemory::unmapPages(set, ScratchMemory::pagesFor(sizeof(ScratchSet)));
  }
};

}  // namespace fd::detail
