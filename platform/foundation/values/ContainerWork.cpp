#include "platform/foundation/values/ContainerWork.h"

namespace fd::detail {

namespace {

ContainerWorkLimit*& innermostWorkLimit() {
  thread_local ContainerWorkLimit* limit = nullptr;
  return limit;
}

}  // namespace

ContainerWorkLimit::ContainerWorkLimit(uint64_t steps, size_t depth)
    : left_(steps), depth_(depth), outer_(innermostWorkLimit()) { innermostWorkLimit() = this; }

ContainerWorkLimit::~ContainerWorkLimit() { innermostWorkLimit() = outer_; }

void chargeContainerWork(uint64_t steps) {
  ContainerWorkLimit* limit = innermostWorkLimit();
  if (!limit) return;
  limit->used_ += steps;
  if (steps > limit->left_) {
    limit->left_ = 0;
    throw ContainerWorkExceeded(false);
  }
  limit->left_ -= steps;
}

void checkComparisonDepth(size_t open) {
  ContainerWorkLimit* limit = innermostWorkLimit();
  if (limit && open > limit->depth_) throw ContainerWorkExceeded(true);
}

}  // namespace fd::detail
