#pragma once
// A set's members or a dictionary's keys or values, in order, walked without copying: the
// container's own vector, a copy (a thread-safe container's, taken under its lock), or the vector
// of a set or dictionary that removals left holes (nulls) in. A listing is walked, not indexed:
// a walk reads each stretch between holes as a plain vector walk, so it costs what a walk over
// the same keys without holes costs but once a stretch (or, where the holes are scattered, a few
// instructions a key). A caller that needs positions takes a copy (copy(), allObjects, allKeys).
// Making or walking one writes nothing, so any number of threads may walk one listing, or one
// container, at once.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/foundation/Types.h"

namespace fd {

class Contents;

// Hold it no longer than the container is left unchanged, and do not change the container while
// walking it (take a copy for that).
class Listing {
 public:
  /// Where the elements lie: `extent` places from `base`; with `live` (one bit a place, set where
  /// an element stands, none set past the extent), only those places hold elements.
  struct Places {
    const Id* base = nullptr;
    const Id* end = nullptr;
    const uint64_t* live = nullptr;
    bool scattered = false;  // walked key by key: the stretches between the holes are short
  };
  /// A stretch of places holding elements, [at, stop); empty only at the end.
  struct Stretch {
    const Id* at;
    const Id* stop;
  };
  /// Where an iterator stands after crossing to its next stretch: the stretch, and the places
  /// still to walk in the word it ends in (`mask`, of word `word`).
  struct Step {
    const Id* at;
    const Id* stop;
    uint64_t mask;
    size_t word;
  };
  // The crossings, apart and given the iterator's state by value, so that a walk's loop keeps
  // the iterator in registers (its address is never taken) and stays a vector's loop.
  static Step stepForward(Places places, uint64_t mask, size_t word);
  static Step stepBackward(Places places, uint64_t mask, size_t word);
  /// `x` with its bits in the opposite order.
  static uint64_t reversedBits(uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555ull) | ((x & 0x5555555555555555ull) << 1);
    x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
    x = ((x >> 4) & 0x0f0f0f0f0f0f0f0full) | ((x & 0x0f0f0f0f0f0f0f0full) << 4);
    return __builtin_bswap64(x);
  }
  /// The stretch from the first element at or after `at`, or an empty one at the end.
  static Stretch stretchFrom(Places places, const Id* at);
  /// The stretch that ends with the last element before `past` (given as [past of it, its
  /// start), walking backwards), or an empty one at the beginning.
  static Stretch stretchBefore(Places places, const Id* past);

  /// What the end of a walk compares equal to.
  struct Sentinel {};

  /// Walks the elements forwards. It stands at `at_` until it reaches `stop_`, the end of the
  /// stretch it walks, and only then looks for the next stretch past the holes: a walk of a
  /// listing without holes, or of one stretch, compiles to a vector's walk. It stays valid when
  /// its listing is moved.
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using iterator_concept = std::bidirectional_iterator_tag;
    using value_type = Id;
    using difference_type = std::ptrdiff_t;
    using pointer = const Id*;
    using reference = const Id&;
    const_iterator() = default;
    /// Standing at the element at or after `at` (at the end of a listing without holes).
    [[gnu::always_inline]] const_iterator(const Places& places, const Id* at, const Id* stop)
        : at_(at), stop_(stop), places_(places) {
      if (places_.live) aim(static_cast<size_t>(stop - places_.base));
    }
    [[gnu::always_inline]] reference operator*() const { return *settled(); }
    [[gnu::always_inline]] pointer operator->() const { return settled(); }
    [[gnu::always_inline]] const_iterator& operator++() {
      settled();
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--();
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    [[gnu::always_inline]] friend bool operator==(const const_iterator& i, Sentinel) {
      i.settled();
      return i.at_ == i.stop_;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.settled() == b.settled(); }
    /// Where it stands in the vector walked, holes counted.
    size_t position() const { return static_cast<size_t>(settled() - places_.base); }
    /// The element `n` on, where it lies in the same stretch (for asking for it early); null
    /// otherwise.
    const Id* ahead(size_t n) const {
      const Id* at = settled();
      return n < static_cast<size_t>(stop_ - at) ? at + n : nullptr;
    }

   private:
    // Past the end of its stretch, the iterator moves on to the next one: only this iterator's
    // own state changes, never the listing's.
    [[gnu::always_inline]] const Id* settled() const {
      if (at_ == stop_) [[unlikely]] {
        // Key by key through scattered holes: the next key in the word, in place.
        if (places_.scattered && mask_ != 0) {
          at_ = places_.base + word_ * 64 + __builtin_ctzll(mask_);
          stop_ = at_ + 1;
          mask_ &= mask_ - 1;
        } else {
          cross();
        }
      }
      return at_;
    }
    [[gnu::always_inline]] void cross() const {
      const Step next = stepForward(places_, mask_, word_);
      at_ = next.at;
      stop_ = next.stop;
      mask_ = next.mask;
      word_ = next.word;
    }
    // Takes the places from `place` on as those still to walk.
    [[gnu::always_inline]] void aim(size_t place) {
      word_ = place / 64 - (place % 64 == 0 ? 1 : 0);  // wraps below the first word: its successor is 0
      mask_ = place % 64 == 0 ? 0 : places_.live[word_] & (~uint64_t{0} << (place % 64));
    }
    mutable const Id* at_ = nullptr;
    mutable const Id* stop_ = nullptr;
    // Held by value, so that an iterator outlives a move of its listing (a listing held in a
    // growing vector), and so that crossing the holes never needs the iterator's own address.
    Places places_;
    mutable uint64_t mask_ = 0;  // the places past stop_ in word `word_` that hold elements
    mutable size_t word_ = 0;
    friend class Listing;
  };

  /// What the end of a backward walk compares equal to.
  struct ReverseSentinel {};

  /// Walks the elements backwards, the same way: it stands one past the element it reads
  /// (`at_`), down to `stop_`, the start of its stretch.
  class const_reverse_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = Id;
    using difference_type = std::ptrdiff_t;
    using pointer = const Id*;
    using reference = const Id&;
    const_reverse_iterator() = default;
    /// Standing at the last element before `at` (at the start of a listing without holes).
    [[gnu::always_inline]] const_reverse_iterator(const Places& places, const Id* at, const Id* stop)
        : at_(at), stop_(stop), places_(places) {
      if (places_.live) aim(static_cast<size_t>(stop - places_.base));
    }
    [[gnu::always_inline]] reference operator*() const { return settled()[-1]; }
    [[gnu::always_inline]] pointer operator->() const { return settled() - 1; }
    [[gnu::always_inline]] const_reverse_iterator& operator++() {
      settled();
      --at_;
      return *this;
    }
    const_reverse_iterator operator++(int) {
      const_reverse_iterator was = *this;
      ++*this;
      return was;
    }
    [[gnu::always_inline]] friend bool operator==(const const_reverse_iterator& i, ReverseSentinel) {
      i.settled();
      return i.at_ == i.stop_;
    }
    friend bool operator==(const const_reverse_iterator& a, const const_reverse_iterator& b) {
      return a.settled() == b.settled();
    }
    /// Where the element it reads stands in the vector walked, holes counted.
    size_t position() const { return static_cast<size_t>(settled() - 1 - places_.base); }

   private:
    [[gnu::always_inline]] const Id* settled() const {
      if (at_ == stop_) [[unlikely]] {
        if (places_.scattered && mask_ != 0) {
          at_ = places_.base + word_ * 64 + 64 - __builtin_ctzll(mask_);
          stop_ = at_ - 1;
          mask_ &= mask_ - 1;
        } else {
          cross();
        }
      }
      return at_;
    }
    [[gnu::always_inline]] void cross() const {
      const Step next = stepBackward(places_, mask_, word_);
      at_ = next.at;
      stop_ = next.stop;
      mask_ = next.mask;
      word_ = next.word;
    }
    // Takes the places before `place` as those still to walk.
    [[gnu::always_inline]] void aim(size_t place) {
      word_ = place / 64;
      mask_ = place % 64 == 0 ? 0 : reversedBits(places_.live[word_] & ((uint64_t{1} << (place % 64)) - 1));
    }
    mutable const Id* at_ = nullptr;
    mutable const Id* stop_ = nullptr;
    Places places_;
    mutable uint64_t mask_ = 0;  // the places below stop_ in word `word_` that hold elements, reversed
    mutable size_t word_ = 0;
  };

  /// No elements.
  Listing() = default;
  /// The container's own vector, with no holes.
  explicit Listing(const std::vector<Id>& live)
      : places_{live.data(), live.data() + live.size(), nullptr}, count_(live.size()) {}
  /// A copy, which the listing holds.
  explicit Listing(std::vector<Id>&& copy)
      : copy_(std::make_unique<std::vector<Id>>(std::move(copy))),
        places_{copy_->data(), copy_->data() + copy_->size(), nullptr}, count_(copy_->size()) {}
  /// An array's elements: its own vector, or the copy a thread-safe array gave.
  explicit Listing(Contents&& elements);
  /// A vector with holes: `extent` places from `base`, `count` of them elements, the first at
  /// `first`, the others where `live` says; `scattered` where the holes leave short stretches.
  Listing(const Id* base, size_t extent, const uint64_t* live, size_t first, size_t count, bool scattered = false)
      : places_{base, base + extent, live, scattered}, first_(first), count_(count) {}
  Listing(Listing&& other) noexcept;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// Whether these are a copy (a thread-safe container's), which alone may hold the objects.
  bool isCopy() const { return copy_ != nullptr; }

  [[gnu::always_inline]] const_iterator begin() const {
    if (!places_.live) return const_iterator(places_, places_.base, places_.end);
    return const_iterator(places_, places_.base + first_, places_.base + first_);
  }
  Sentinel end() const { return {}; }
  [[gnu::always_inline]] const_reverse_iterator rbegin() const {
    if (!places_.live) return const_reverse_iterator(places_, places_.end, places_.base);
    return const_reverse_iterator(places_, places_.end, places_.end);
  }
  ReverseSentinel rend() const { return {}; }
  /// The first and last elements (the listing must not be empty).
  const Id& front() const { return *begin(); }
  const Id& back() const { return *rbegin(); }
  /// The element at `position` of the vector walked, holes counted (as an iterator's position()
  /// gives it): for reading a dictionary's values beside its keys.
  const Id& atPosition(size_t position) const { return places_.base[position]; }
  /// The elements in order, copied.
  std::vector<Id> copy() const;
  /// A listing of the same elements that holds no copy of its own (this one must outlive it).
  Listing view() const {
    return Listing(places_.base, static_cast<size_t>(places_.end - places_.base), places_.live, first_, count_,
                   places_.scattered);
  }

 private:
  // Apart, so that a listing of a container's own vectors stays small (code keeps several).
  std::unique_ptr<std::vector<Id>> copy_;
  Places places_;
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace fd
