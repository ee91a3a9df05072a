#pragma once
// Numbers kept by object identity, for a writer that meets the same objects again and again:
// open addressing, at most half full, every bit of the address mixed into the slot (objects lie
// at regular strides, whose zero bits a plain product would keep). Emptied, it keeps its room
// (up to the scratch pool's bound), and the table it last grew from, for the next document.
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "platform/foundation/Types.h"
#include "platform/foundation/serialization/ScratchPool.h"

namespace fd {

class ObjectNumbers {
 public:
  static constexpr uint64_t kNone = UINT64_MAX;

  explicit ObjectNumbers(std::pmr::memory_resource* memory) : slots_(memory), spare_(memory) {}

  /// The number given to `object`, or kNone.
  uint64_t find(const Object* object) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t at = slotFor(object, mask);; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.object == object) return slot.number;
      if (!slot.object) return kNone;
    }
  }

  /// Forgets every number.
  void empty() {
    used_ = 0;
    detail::emptyKeepingRoom(slots_);
    detail::emptyKeepingRoom(spare_);
  }

  /// Gives `object`, which has no number yet, `number`.
  void insert(const Object* object, uint64_t number) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(object, number);
    ++used_;
  }

  /// Forgets the number of `object`, which has one. Each object after it in its run that could
  /// stand in its place moves back, so that every other is still found where a search looks.
  void erase(const Object* object) {
    const size_t mask = slots_.size() - 1;
    size_t hole = slotFor(object, mask);
    while (slots_[hole].object != object) hole = (hole + 1) & mask;
    for (size_t at = (hole + 1) & mask; slots_[at].object; at = (at + 1) & mask) {
      const size_t home = slotFor(slots_[at].object, mask);
      if (((at - home) & mask) >= ((at - hole) & mask)) {
        slots_[hole] = slots_[at];
        hole = at;
      }
    }
    slots_[hole] = Slot{};
    --used_;
  }

 private:
  struct Slot {
    const Object* object = nullptr;
    uint64_t number = 0;
  };

  static size_t slotFor(const Object* object, size_t mask) {
    uint64_t h = reinterpret_cast<uintptr_t>(object);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<size_t>(h) & mask;
  }

  void place(const Object* object, uint64_t number) {
    const size_t mask = slots_.size() - 1;
    size_t at = slotFor(object, mask);
    while (slots_[at].object) at = (at + 1) & mask;
    slots_[at] = {object, number};
  }

  void grow() {
    spare_.swap(slots_);
    slots_.assign(spare_.empty() ? 64 : 2 * spare_.size(), Slot{});
    for (const Slot& slot : spare_)
      if (slot.object) place(slot.object, slot.number);
  }

  std::pmr::vector<Slot> slots_;
  std::pmr::vector<Slot> spare_;  // the table before it last grew
  size_t used_ = 0;
};

}  // namespace fd
