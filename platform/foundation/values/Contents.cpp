#include "platform/foundation/values/Contents.h"

#include "platform/foundation/values/LiveTally.h"

namespace fd {

namespace {

// How far past the last index read a read walks rather than looking the index up in the tallies.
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

Contents::Contents(const Holes& holes) : holes_(holes), cursor_(packCursor(0, holes.first)) {}

Contents::Contents(Contents&& other) noexcept
    : copy_(std::move(other.copy_)), live_(other.live_), holes_(other.holes_),
      cursor_(other.cursor_.load(std::memory_order_relaxed)),
      gathered_(other.gathered_.exchange(nullptr, std::memory_order_relaxed)) {}

void Contents::dropLearnt() noexcept { delete gathered_.load(std::memory_order_acquire); }

const Id& Contents::back() const {
  if (!holes_.runs) return plain().back();
  size_t at = holes_.extent - 1;
  if (!holes_.base[at]) at = holes_.runs[at] - 1;
  return holes_.base[at];
}

const Id& Contents::atHoles(size_t i) const {
  if (i == 0) return holes_.base[holes_.first];
  const uint64_t cursor = cursor_.load(std::memory_order_relaxed);
  size_t index = static_cast<size_t>(cursor >> 32);
  size_t at = static_cast<size_t>(cursor & 0xffffffffu);
  if (index <= i && i - index <= kCursorReach) {
    for (; index < i; ++index) {
      ++at;
      if (!holes_.base[at]) at = holes_.runs[at] + 1;
    }
    cursor_.store(packCursor(i, at), std::memory_order_relaxed);
    return holes_.base[at];
  }
  at = detail::LiveTally::find(holes_.base, holes_.blocks, holes_.spans, i);
  cursor_.store(packCursor(i, at), std::memory_order_relaxed);
  return holes_.base[at];
}

const std::vector<Id>& Contents::gathered() const {
  if (auto* known = gathered_.load(std::memory_order_acquire)) return *known;
  auto* made = new std::vector<Id>();
  made->reserve(holes_.count);
  for (const Id& element : *this) made->push_back(element);
  return *publish(gathered_, made);
}

}  // namespace fd
