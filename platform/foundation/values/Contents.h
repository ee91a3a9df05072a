#pragma once
// A container's elements read in order without copying them: the container's own vector, a
// copy (a thread-safe container's, taken under its lock), or the vector of a set or dictionary
// that removals left holes (nulls) in, walked past the holes. Building, walking or indexing one
// never changes the container, so any number of threads may read one container at once; a
// Contents may itself be read from several threads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/foundation/Types.h"

namespace fd {

// Hold it no longer than the container is left unchanged, and do not change the container while
// walking it (take a std::vector copy for that).
class Contents {
 public:
  /// Walks the elements, stepping over each run of holes at once.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Id;
    using difference_type = std::ptrdiff_t;
    using pointer = const Id*;
    using reference = const Id&;
    const_iterator() = default;
    const_iterator(const Id* base, const size_t* runs, size_t at, size_t end)
        : at_(base + at), end_(base + end), base_(base), runs_(runs) {}
    // Inlined always: a walk of a large function's loop would otherwise call out for each step.
    [[gnu::always_inline]] reference operator*() const { return *at_; }
    [[gnu::always_inline]] pointer operator->() const { return at_; }
    [[gnu::always_inline]] const_iterator& operator++() {
      ++at_;
      if (runs_ && at_ != end_ && !*at_) at_ = base_ + runs_[at_ - base_] + 1;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    [[gnu::always_inline]] const_iterator& operator--() {
      --at_;
      if (runs_ && !*at_) at_ = base_ + runs_[at_ - base_] - 1;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    [[gnu::always_inline]] bool operator==(const const_iterator& o) const { return at_ == o.at_; }
    /// Where it stands in the vector walked, holes counted.
    size_t position() const { return static_cast<size_t>(at_ - base_); }

   private:
    const Id* at_ = nullptr;
    const Id* end_ = nullptr;
    const Id* base_ = nullptr;
    const size_t* runs_ = nullptr;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  /// A vector with holes: `extent` places from `base`, `count` of them elements, the first at
  /// `first`. Each run of holes from a to b keeps b at runs[a] and a at runs[b] (a key table
  /// keeps them where the hashes of the keys removed were), so that a walk crosses it in one
  /// step; `blocks`, `groups` and `spans` are the elements in each 64 places, 512 and 4,096
  /// (detail::LiveTally), so that indexing finds the i-th without counting all before it.
  struct Holes {
    const Id* base;
    const size_t* runs;
    const uint8_t* blocks;
    const uint16_t* groups;
    const uint32_t* spans;
    size_t first;
    size_t extent;
    size_t count;
  };

  explicit Contents(const std::vector<Id>& live) : live_(&live) {}
  explicit Contents(std::vector<Id>&& copy) : copy_(std::move(copy)) {}
  explicit Contents(const Holes& holes) : holes_(holes) {}
  Contents(Contents&& other) noexcept;
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;
  ~Contents() {
    // Only a vector with holes gathers a copy, and only when asked for it.
    if (holes_.runs && gathered_.load(std::memory_order_relaxed)) dropGathered();
  }

  /// The elements as one vector. Of a vector with holes, a copy made on the first call (and
  /// kept): a reader that only walks or indexes pays nothing for it.
  const std::vector<Id>& vector() const {
    if (!holes_.runs) return live_ ? *live_ : copy_;
    return gathered();
  }
  /// Whether these are a copy (a thread-safe container's), which alone may hold the objects.
  bool isCopy() const { return live_ == nullptr && holes_.runs == nullptr; }
  // Converting a temporary is fine for the length of the full expression; do not bind the
  // result to a reference (a thread-safe container's copy dies with the temporary).
  operator const std::vector<Id>&() const { return vector(); }

  [[gnu::always_inline]] size_t size() const { return holes_.runs ? holes_.count : plain().size(); }
  bool empty() const { return size() == 0; }
  /// Walking in order either way (or reading within a few places of either of the last two
  /// indexes read) costs a step; a jump, a walk over the tallies of 4,096 places, then of 512
  /// and of 64.
  [[gnu::always_inline]] const Id& operator[](size_t i) const {
    if (!holes_.runs) return plain()[i];
    // Within the stretch of keys from the last place looked up (no hole in it, within one
    // tally block): read where it stands, nothing written, so that a walk in order costs what
    // a vector's does but once a stretch. The two halves are each read whole; both name the
    // stretch's first place, and any two that name the same one go together, as the vector
    // walked does not change.
    const uint64_t start = stretch_[0].load(std::memory_order_relaxed);
    const uint64_t span = stretch_[1].load(std::memory_order_relaxed);
    const size_t from = static_cast<size_t>(start & 0xffffffffu);
    if ((span >> 32) == from && i - (start >> 32) < (span & 0xffffffffu) - from)
      return holes_.base[from + (i - (start >> 32))];
    // The place after the last one read, a step on from it: a walk in order past holes, inlined.
    const uint64_t last = cursors_[0].load(std::memory_order_relaxed);
    if (i != 0 && i == (last >> 32) + 1) {
      size_t at = positionOf(last) + 1;
      if (!holes_.base[at]) at = holes_.runs[at] + 1;
      cursors_[0].store((static_cast<uint64_t>(i) << 32) | at, std::memory_order_relaxed);
      return holes_.base[at];
    }
    return atHoles(i);
  }
  const Id& front() const { return (*this)[0]; }
  const Id& back() const;
  [[gnu::always_inline]] const_iterator begin() const {
    if (holes_.runs) return const_iterator(holes_.base, holes_.runs, holes_.first, holes_.extent);
    return const_iterator(plain().data(), nullptr, 0, plain().size());
  }
  [[gnu::always_inline]] const_iterator end() const {
    if (holes_.runs) return const_iterator(holes_.base, holes_.runs, holes_.extent, holes_.extent);
    return const_iterator(plain().data(), nullptr, plain().size(), plain().size());
  }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

 private:
  const std::vector<Id>& plain() const { return live_ ? *live_ : copy_; }
  const Id& atHoles(size_t i) const;
  // A place read, packed as its index (high half) and position; index 0 is always the first
  // element, wherever the position says.
  size_t positionOf(uint64_t cursor) const {
    return (cursor >> 32) == 0 ? holes_.first : static_cast<size_t>(cursor & 0xffffffffu);
  }
  const std::vector<Id>& gathered() const;
  void dropGathered() noexcept;
  /// Notes the stretch of keys from place `at`, the `i`-th element, for indexing to read.
  void noteStretch(size_t i, size_t at) const;

  std::vector<Id> copy_;
  const std::vector<Id>* live_ = nullptr;
  Holes holes_{nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0};
  // What indexing and vector() of a vector with holes find out, kept for the next call: the last
  // two places read, each an index with its position (packed, so that threads reading at once
  // each see a true pair), and the copy, made by whichever reader needs it first.
  static constexpr size_t kCursors = 2;
  mutable std::atomic<uint64_t> cursors_[kCursors] = {0, 0};  // both at the first element
  // The stretch last looked up: its first element's index and its first place, then its first
  // place and the place past it (none at first).
  mutable std::atomic<uint64_t> stretch_[2] = {0, 0};
  mutable std::atomic<std::vector<Id>*> gathered_{nullptr};
};

}  // namespace fd
