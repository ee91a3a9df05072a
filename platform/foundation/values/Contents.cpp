#include "platform/foundation/values/Contents.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/values/LiveTally.h"

namespace fd {

namespace {

// How far from a place last read a read walks rather than looking the index up in the tallies.
constexpr size_t kCursorReach = 16;

uint64_t packCursor(size_t index, size_t position) { return (static_cast<uint64_t>(index) << 32) | position; }

// Publishes `made` unless another reader published first; answers the one kept.
template <class T> T* publish(std::atomic<T*>& slot, T* made) {
  T* seen = nullptr;
  if (slot.compare_exchange_strong(seen, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
  delete made;
  return seen;
}

}  // namespace

Contents::Contents(Contents&& other) noexcept
    : copy_(std::move(other.copy_)), live_(other.live_), holes_(other.holes_),
      cursors_{other.cursors_[0].load(std::memory_order_relaxed), other.cursors_[1].load(std::memory_order_relaxed)},
      stretch_{other.stretch_[0].load(std::memory_order_relaxed), other.stretch_[1].load(std::memory_order_relaxed)},
      gathered_(other.gathered_.exchange(nullptr, std::memory_order_relaxed)) {}

void Contents::dropGathered() noexcept { delete gathered_.load(std::memory_order_acquire); }

const Id& Contents::back() const {
  if (!holes_.runs) return plain().back();
  size_t at = holes_.extent - 1;
  if (!holes_.base[at]) at = holes_.runs[at] - 1;
  return holes_.base[at];
}

const Id& Contents::atHoles(size_t i) const {
  // The element just past the stretch last noted, or just before it: a step over the holes
  // between (a walk by index either way, once a stretch).
  const uint64_t start = stretch_[0].load(std::memory_order_relaxed);
  const uint64_t span = stretch_[1].load(std::memory_order_relaxed);
  const size_t from = static_cast<size_t>(start & 0xffffffffu), to = static_cast<size_t>(span & 0xffffffffu);
  const size_t fromIndex = static_cast<size_t>(start >> 32);
  if ((span >> 32) == from && to > from) {
    size_t at = SIZE_MAX;
    if (i == fromIndex + (to - from) && to < holes_.extent) {
      at = to;
      if (!holes_.base[at]) at = holes_.runs[at] + 1;
    } else if (i + 1 == fromIndex && from > holes_.first) {
      at = from - 1;
      if (!holes_.base[at]) at = holes_.runs[at] - 1;
    }
    if (at != SIZE_MAX) {
      noteStretch(i, at);
      cursors_[0].store(packCursor(i, at), std::memory_order_relaxed);
      return holes_.base[at];
    }
  }
  if (i == 0) {
    noteStretch(0, holes_.first);
    return holes_.base[holes_.first];
  }
  // The nearer of the two places last read, each an index with its position: a walk in order,
  // either way, and one that reads a few places ahead of where it stands (to ask for them
  // early) each step from one of them.
  size_t nearest = 0, distance = SIZE_MAX;
  uint64_t cursor = 0;
  for (size_t c = 0; c < kCursors; ++c) {
    const uint64_t seen = cursors_[c].load(std::memory_order_relaxed);
    const size_t index = static_cast<size_t>(seen >> 32);
    const size_t d = index > i ? index - i : i - index;
    if (d < distance) {
      nearest = c;
      distance = d;
      cursor = seen;
    }
  }
  size_t at;
  if (distance <= kCursorReach) {
    size_t index = static_cast<size_t>(cursor >> 32);
    at = positionOf(cursor);
    for (; index < i; ++index) {
      ++at;
      if (!holes_.base[at]) at = holes_.runs[at] + 1;
    }
    for (; index > i; --index) {
      --at;
      if (!holes_.base[at]) at = holes_.runs[at] - 1;
    }
  } else {
    at = detail::LiveTally::find(holes_.base, {holes_.blocks, holes_.groups, holes_.spans}, i);
    nearest = nearest == 0 ? 1 : 0;  // the other place is kept: a walk may come back to it
  }
  cursors_[nearest].store(packCursor(i, at), std::memory_order_relaxed);
  noteStretch(i, at);
  return holes_.base[at];
}

void Contents::noteStretch(size_t i, size_t at) const {
  // The keys from `at` on up to the next hole, within its tally block and a few places: a block
  // with no hole is taken whole without reading it, and a read that is not followed by others
  // reads no more than a few places more.
  constexpr size_t kBlock = detail::LiveTally::kBlock;
  const size_t block = at / kBlock;
  const size_t blockStart = block * kBlock, blockEnd = std::min(blockStart + kBlock, holes_.extent);
  size_t from = blockStart, to = blockEnd;
  if (holes_.blocks[block] != blockEnd - blockStart) {
    from = at;
    const size_t end = std::min(blockEnd, at + kCursorReach);
    for (to = at + 1; to < end && holes_.base[to];) ++to;
  }
  stretch_[1].store((static_cast<uint64_t>(from) << 32) | to, std::memory_order_relaxed);
  stretch_[0].store(packCursor(i - (at - from), from), std::memory_order_relaxed);
}

const std::vector<Id>& Contents::gathered() const {
  if (auto* known = gathered_.load(std::memory_order_acquire)) return *known;
  auto* made = new std::vector<Id>();
  made->reserve(holes_.count);
  for (const Id& element : *this) made->push_back(element);
  return *publish(gathered_, made);
}

}  // namespace fd
