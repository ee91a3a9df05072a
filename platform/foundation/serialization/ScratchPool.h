#pragma once
// The tables a writer fills for each document, kept by the process for the next document that
// any thread writes. Given back to the allocator, a document's tables join the free top of the
// heap, which a process that never tuned its allocator then returns to the system, and the next
// document faults every page of them in afresh: on a virtual machine that costs more than the
// writing. Kept, they cost nothing after the first document of their size.
//
// The process keeps a few sets, whichever thread gave them back, under one lock and within a
// total in bytes: at most eight of a kind and sixteen in all exist, kept or being written with
// (eight threads writing at once each keep theirs), and their tables live in pages of their own
// (ScratchMemory), which the total counts, so that a kept table never holds memory a thread
// freed around it in that thread's allocator arena: a set costs the process its pages alone.
// A table larger than a megabyte is let go rather than kept, and past the total the sets given
// back longest ago are let go first. A thread takes back the set it gave, which its processor
// still caches, before another's. A writer that finds neither a kept set nor room for one (more
// threads writing at once than sets, or a class's coding that starts an archiver or a writer of
// its own while one holds a set) writes with tables from the allocator, let go as it ends, as
// though nothing were kept.
#include <array>
#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/serialization/ScratchMemory.h"

namespace fd::detail {

inline constexpr size_t kKeptScratchBytes = ScratchMemory::kLargest;  // a table
inline constexpr size_t kScratchPoolBytes = 12 << 20;                 // every set the process keeps
inline constexpr size_t kScratchPoolSets = 16;
inline constexpr size_t kScratchPoolSetsOfAKind = 8;  // for each kind of writer's tables

/// Empties `table`, keeping its room unless that is more than kKeptScratchBytes.
template <class T, class Allocator>
void emptyKeepingRoom(std::vector<T, Allocator>& table) {
  if (table.capacity() * sizeof(T) > kKeptScratchBytes) std::vector<T, Allocator>(table.get_allocator()).swap(table);
  else table.clear();
}

template <class Allocator>
void emptyKeepingRoom(std::vector<bool, Allocator>& bits) {
  if (bits.capacity() / 8 > kKeptScratchBytes) std::vector<bool, Allocator>(bits.get_allocator()).swap(bits);
  else bits.clear();
}

template <class Allocator>
void emptyKeepingRoom(std::basic_string<char, std::char_traits<char>, Allocator>& text) {
  if (text.capacity() > kKeptScratchBytes)
    std::basic_string<char, std::char_traits<char>, Allocator>(text.get_allocator()).swap(text);
  else text.clear();
}

/// The process's kept sets, of every kind of writer.
class ScratchPool {
 public:
  static ScratchPool& shared();

  /// What a writer starting a document finds: the set of its kind given back last (the one this
  /// thread gave first), owned by the caller; or else whether there is room for a new set the
  /// pool may keep, which the caller makes and then gives back or forgoes.
  struct Taken {
    void* set = nullptr;
    bool room = false;
  };
  Taken take(const void* kind);
  /// Keeps `set` (of `bytes`, let go through `destroy`), letting go of what no longer fits.
  void give(const void* kind, void* set, size_t bytes, void (*destroy)(void*));
  /// Gives back the room take() found, for a set that could not be made.
  void forgo(const void* kind);
  /// The sets kept now, and their bytes.
  size_t sets() const;
  size_t bytes() const;
  /// The sets that exist now which the pool may keep: kept, or being written with.
  size_t sharedSets() const;

 private:
  ScratchPool();
  struct Kept {
    const void* kind = nullptr;
    void* set = nullptr;
    size_t bytes = 0;
    void (*destroy)(void*) = nullptr;
    std::thread::id giver;
  };
  struct Count {
    const void* kind = nullptr;
    size_t sets = 0;
  };
  // The count of kind `kind`'s sets, or null when no room is left to count another kind.
  Count* countOf(const void* kind);
  // Lets go of the set at `at` in kept_, counting it out; the caller destroys it unlocked.
  Kept release(size_t at);

  mutable std::mutex lock_;
  std::vector<Kept> kept_;  // given back longest ago first
  size_t bytes_ = 0;
  std::array<Count, 16> counts_{};
  size_t shared_ = 0;
};

/// One of the process's kept `Parts` (tables constructed from a std::pmr::memory_resource*,
/// with `void empty()` emptying each through emptyKeepingRoom), a new one the pool may keep,
/// or one of the allocator's own, while this lives.
template <class Parts>
class Scratch {
 public:
  Scratch() {
    const ScratchPool::Taken taken = ScratchPool::shared().take(kind());
    if (taken.set) {
      shared_ = static_cast<Shared*>(taken.set);
    } else if (taken.room) {
      try {
        shared_ = Shared::create();
      } catch (...) {
        ScratchPool::shared().forgo(kind());
        throw;
      }
    } else {
      own_.emplace(unkeptScratchMemory());
    }
    parts_ = shared_ ? &shared_->parts : &*own_;
  }
  ~Scratch() {
    if (!shared_) return;
    shared_->parts.empty();
    ScratchPool::shared().give(kind(), shared_, shared_->memory.mapped(),
                               [](void* set) { Shared::destroy(static_cast<Shared*>(set)); });
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  Parts& operator*() const { return *parts_; }
  Parts* operator->() const { return parts_; }
  /// Whether the tables are in memory the pool may keep after this document. Tables of the
  /// allocator's own are let go as the writer ends: a writer with them writes as though nothing
  /// were kept, handing a text over rather than copying it out and letting go of a table held
  /// beside another as soon as it may.
  bool kept() const { return shared_ != nullptr; }

 private:
  using Shared = ScratchSet<Parts>;
  static const void* kind() {
    static const char k = 0;
    return &k;
  }

  Shared* shared_ = nullptr;
  std::optional<Parts> own_;
  Parts* parts_ = nullptr;
};

}  // namespace fd::detail
