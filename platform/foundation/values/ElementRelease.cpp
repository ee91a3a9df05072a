#include "platform/foundation/values/ElementRelease.h"

#include <utility>

namespace fd::detail {

namespace {

// The elements waiting to be let go by the release under way on this thread, if any.
thread_local std::vector<Id>* tWaitingRelease = nullptr;

}  // namespace

void releaseElements(std::vector<Id>& elements) noexcept {
  if (elements.empty()) return;
  if (std::vector<Id>* waiting = tWaitingRelease) {
    // Only the last reference takes a nest down with it; others are let go here.
    for (Id& e : elements) {
      if (e.use_count() != 1) continue;
      try {
        waiting->push_back(std::move(e));
      } catch (...) {
        // No room to wait: let it go here, one level deeper.
      }
    }
    elements.clear();
    return;
  }
  std::vector<Id> list;
  tWaitingRelease = &list;
  elements.clear();
  while (!list.empty()) {
    Id next = std::move(list.back());
    list.pop_back();
    next.reset();
  }
  tWaitingRelease = nullptr;
}

}  // namespace fd::detail
