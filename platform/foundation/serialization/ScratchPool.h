#pragma once
// The tables a writer fills for each document, kept by the process for the next document that
// any thread writes. Given back to the allocator, a document's tables join the free top of the
// heap, which a process that never tuned its allocator then returns to the system, and the next
// document faults every page of them in afresh: on a virtual machine that costs more than the
// writing. Kept, they cost nothing after the first document of their size.
//
// The process keeps a few sets, whichever thread gave them back, under one lock and within a
// total in bytes, so that threads that wrote once and now wait hold none of it: a table larger
// than a megabyte is let go rather than kept, and past the count (of all sets, or of one kind)
// or the total the sets given back longest ago are let go first. A thread takes back the set it
// gave, which its processor still caches, before another's. A writer started while another
// holds a set (a class's coding that starts an archiver or a writer of its own, or another
// thread) takes another or makes its own. Few sets are kept, since each pins the memory of the
// thread that filled it in that thread's allocator arena: with many threads writing at once,
// most make their sets anew and write as though nothing were kept (Scratch::kept).
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fd::detail {

inline constexpr size_t kKeptScratchBytes = 1 << 20;  // a table
inline constexpr size_t kScratchPoolBytes = 8 << 20;  // every set the process keeps
inline constexpr size_t kScratchPoolSets = 8;
inline constexpr size_t kScratchPoolSetsOfAKind = 2;  // for each kind of writer's tables

/// Empties `table`, keeping its room unless that is more than kKeptScratchBytes; the bytes kept.
template <class T>
size_t emptyKeepingRoom(std::vector<T>& table) {
  if (table.capacity() * sizeof(T) > kKeptScratchBytes) std::vector<T>().swap(table);
  else table.clear();
  return table.capacity() * sizeof(T);
}

inline size_t emptyKeepingRoom(std::vector<bool>& bits) {
  if (bits.capacity() / 8 > kKeptScratchBytes) std::vector<bool>().swap(bits);
  else bits.clear();
  return bits.capacity() / 8;
}

inline size_t emptyKeepingRoom(std::string& text) {
  if (text.capacity() > kKeptScratchBytes) std::string().swap(text);
  else text.clear();
  return text.capacity();
}

/// The process's kept sets, of every kind of writer.
class ScratchPool {
 public:
  static ScratchPool& shared();

  /// The set of kind `kind` given back last, or null; the caller owns it.
  void* take(const void* kind);
  /// Keeps `set` (of `bytes`, let go through `destroy`), letting go of what no longer fits.
  void give(const void* kind, void* set, size_t bytes, void (*destroy)(void*));
  /// The sets kept now, and their bytes.
  size_t sets() const;
  size_t bytes() const;

 private:
  ScratchPool();
  struct Kept {
    const void* kind = nullptr;
    void* set = nullptr;
    size_t bytes = 0;
    void (*destroy)(void*) = nullptr;
    std::thread::id giver;
  };
  mutable std::mutex lock_;
  std::vector<Kept> kept_;  // given back longest ago first
  size_t bytes_ = 0;
};

/// One of the process's kept `Parts` (tables, with `size_t empty()` emptying each through
/// emptyKeepingRoom and answering the bytes kept), or a new one, while this lives.
template <class Parts>
class Scratch {
 public:
  Scratch() : parts_(take()), kept_(parts_ != nullptr) {
    if (!parts_) parts_ = std::make_unique<Parts>();
  }
  ~Scratch() {
    const size_t bytes = sizeof(Parts) + parts_->empty();
    ScratchPool::shared().give(kind(), parts_.release(), bytes, [](void* set) { delete static_cast<Parts*>(set); });
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  Parts& operator*() const { return *parts_; }
  Parts* operator->() const { return parts_.get(); }
  /// Whether the set was kept from an earlier document rather than made now. A writer with a
  /// new set, which no kept set was there for (the first document, or more threads writing
  /// than sets kept), writes as though nothing were kept: a table it would copy out of is
  /// handed over, and one held beside another is let go as soon as it may be, since a set made
  /// now is likely let go again as it is given back, and what it held twice would be left
  /// with the allocator of this thread.
  bool kept() const { return kept_; }

 private:
  static const void* kind() {
    static const char k = 0;
    return &k;
  }
  static std::unique_ptr<Parts> take() {
    return std::unique_ptr<Parts>(static_cast<Parts*>(ScratchPool::shared().take(kind())));
  }

  std::unique_ptr<Parts> parts_;
  bool kept_;
};

}  // namespace fd::detail
