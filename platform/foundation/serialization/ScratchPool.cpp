#include "platform/foundation/serialization/ScratchPool.h"

#include <algorithm>
#include <iterator>

namespace fd::detail {

ScratchPool& ScratchPool::shared() {
  // Never destroyed: a thread may still give a set back while the process exits.
  static auto* pool = new ScratchPool;
  return *pool;
}

ScratchPool::ScratchPool() { kept_.reserve(kScratchPoolSets); }

ScratchPool::Count* ScratchPool::countOf(const void* kind) {
  Count* free = nullptr;
  for (Count& c : counts_) {
    if (c.kind == kind) return &c;
    if (!free && c.sets == 0) free = &c;
  }
  if (free) free->kind = kind;
  return free;
}

ScratchPool::Taken ScratchPool::take(const void* kind) {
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
  if (found != kept_.rend()) {
    void* set = found->set;
    bytes_ -= found->bytes;
    kept_.erase(std::next(found).base());
    return {set, false};
  }
  if (shared_ == kScratchPoolSets) return {};
  Count* count = countOf(kind);
  if (!count || count->sets == kScratchPoolSetsOfAKind) return {};
  ++count->sets;
  ++shared_;
  return {nullptr, true};
}

void ScratchPool::forgo(const void* kind) {
  std::lock_guard<std::mutex> hold(lock_);
  --countOf(kind)->sets;
  --shared_;
}

ScratchPool::Kept ScratchPool::release(size_t at) {
  const Kept k = kept_[at];
  kept_.erase(kept_.begin() + static_cast<ptrdiff_t>(at));
  bytes_ -= k.bytes;
  --countOf(k.kind)->sets;
  --shared_;
  return k;
}

void ScratchPool::give(const void* kind, void* set, size_t bytes, void (*destroy)(void*)) {
  // Nothing is allocated here: a writer gives its set back as it ends, unwinding or not.
  std::array<Kept, kScratchPoolSets + 1> gone;
  size_t drop = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (bytes > kScratchPoolBytes) {
      --countOf(kind)->sets;
      --shared_;
      gone[drop++] = {kind, set, bytes, destroy, {}};
    } else {
      // No more than kScratchPoolSetsOfAKind of a kind exist, this one among them, so it needs
      // no room made among its own kind: only the total may be past its bound.
      while (!kept_.empty() && bytes_ + bytes > kScratchPoolBytes) gone[drop++] = release(0);
      kept_.push_back({kind, set, bytes, destroy, std::this_thread::get_id()});
      bytes_ += bytes;
    }
  }
  // Let go outside the lock: unmapping large tables takes a while.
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

size_t ScratchPool::sharedSets() const {
  std::lock_guard<std::mutex> hold(lock_);
  return shared_;
}

}  // namespace fd::detail
