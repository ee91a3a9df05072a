#include "platform/foundation/serialization/ScratchPool.h"

#include <array>
#include <iterator>

namespace fd::detail {

ScratchPool& ScratchPool::shared() {
  // Never destroyed: a thread may still give a set back while the process exits.
  static auto* pool = new ScratchPool;
  return *pool;
}

ScratchPool::ScratchPool() { kept_.reserve(kScratchPoolSets); }

void* ScratchPool::take(const void* kind) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
    if (k->kind != kind) continue;
    void* set = k->set;
    bytes_ -= k->bytes;
    kept_.erase(std::next(k).base());
    return set;
  }
  return nullptr;
}

void ScratchPool::give(const void* kind, void* set, size_t bytes, void (*destroy)(void*)) {
  if (bytes > kScratchPoolBytes) {
    destroy(set);
    return;
  }
  // Nothing is allocated here: a writer gives its set back as it ends, unwinding or not.
  std::array<Kept, kScratchPoolSets> gone;
  size_t drop = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    while (drop < kept_.size() && (bytes_ + bytes > kScratchPoolBytes || kept_.size() - drop == kScratchPoolSets)) {
      gone[drop] = kept_[drop];
      bytes_ -= kept_[drop++].bytes;
    }
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<ptrdiff_t>(drop));
    kept_.push_back({kind, set, bytes, destroy});
    bytes_ += bytes;
  }
  // Let go outside the lock: freeing large tables takes a while.
  for (size_t i = 0; i < drop; ++i) gone[i].destroy(gone[i].set);
}

size_t ScratchPool::sets() const {
  std::lock_guard<std::mutex> hold(lock_);
  return kept_.size();
}

size_t ScratchPool::bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bytes_;
}

}  // namespace fd::detail
