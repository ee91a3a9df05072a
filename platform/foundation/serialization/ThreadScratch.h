#pragma once
// The tables a writer fills for each document, kept by its thread for the next one. Given back
// to the allocator, a document's tables join the free top of the heap, which a process that
// never tuned its allocator then returns to the system, and the next document faults every
// page of them in afresh: on a virtual machine that costs more than the writing. Kept, they
// cost nothing after the first document of their size.
//
// Thread-local, so unguarded. A second user on a thread while one holds its tables (a class's
// coding that starts an archiver or a writer of its own) gets tables of its own, and the last
// given back is kept. A table larger than a megabyte is let go rather than kept, so a thread
// that once wrote a huge document does not hold it for good.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace fd::detail {

inline constexpr size_t kKeptScratchBytes = 1 << 20;

/// Empties `table`, keeping its room unless that is more than kKeptScratchBytes.
template <class T>
void emptyKeepingRoom(std::vector<T>& table) {
  if (table.capacity() * sizeof(T) > kKeptScratchBytes) std::vector<T>().swap(table);
  else table.clear();
}

inline void emptyKeepingRoom(std::string& text) {
  if (text.capacity() > kKeptScratchBytes) std::string().swap(text);
  else text.clear();
}

/// This thread's `Parts` (tables, with `void empty()` emptying each through emptyKeepingRoom)
/// while this lives.
template <class Parts>
class ThreadScratch {
 public:
  ThreadScratch() : parts_(take()) {}
  ~ThreadScratch() { give(std::move(parts_)); }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;

  Parts& operator*() const { return *parts_; }
  Parts* operator->() const { return parts_.get(); }

 private:
  struct Kept {
    std::unique_ptr<Parts> parts;
    ~Kept() { gone() = true; }
  };
  static Kept& kept() {
    thread_local Kept k;
    return k;
  }
  // Trivially destroyed, so readable to the thread's end: tables given back once the kept ones
  // are gone (by other thread-local destructors) are let go.
  static bool& gone() {
    thread_local bool g = false;
    return g;
  }
  static std::unique_ptr<Parts> take() {
    if (!gone())
      if (Kept& k = kept(); k.parts) return std::move(k.parts);
    return std::make_unique<Parts>();
  }
  static void give(std::unique_ptr<Parts> parts) {
    if (!parts || gone()) return;
    parts->empty();
    kept().parts = std::move(parts);
  }

  std::unique_ptr<Parts> parts_;
};

}  // namespace fd::detail
