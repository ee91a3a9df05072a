#include "platform/foundation/serialization/ScratchPool.h"

#include <algorithm>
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
  // A set this thread gave back is still in its processor's cache, where another thread's would
  // be fetched from the other's line by line: it goes first.
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard<std::mutex> hold(lock_);
  auto found = kept_.rend();
  for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) {
    if (k->kind != kind) continue;
    if (found == kept_.rend()) found = k;
    if (k->giver != me) continue;
    found = k;
    break;
  }
  if (found == kept_.rend()) return nullptr;
  void* set = found->set;
  bytes_ -= found->bytes;
  kept_.erase(std::next(found).base());
  return set;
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
    // The oldest of its kind goes first when that kind has all it may keep, then the oldest.
    size_t ofKind = 0;
    for (const Kept& k : kept_) ofKind += k.kind == kind;
    if (ofKind == kScratchPoolSetsOfAKind) {
      const auto oldest = std::find_if(kept_.begin(), kept_.end(), [kind](const Kept& k) { return k.kind == kind; });
      gone[drop++] = *oldest;
      bytes_ -= oldest->bytes;
      kept_.erase(oldest);
    }
    while (!kept_.empty() && (bytes_ + bytes > kScratchPoolBytes || kept_.size() == kScratchPoolSets)) {
      gone[drop++] = kept_.front();
      bytes_ -= kept_.front().bytes;
      kept_.erase(kept_.begin());
    }
    kept_.push_back({kind, set, bytes, destroy, std::this_thread::get_id()});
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
