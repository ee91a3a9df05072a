/*
 * Keeps a stack of limits for each thread: each constructor pushes itself and its destructor
 * restores the limit it hid, so charges fall on the innermost limit alone. A charge past what is
 * left sets the remainder to zero and throws.
 */
#include "platform/foundation/values/ContainerWork.h"

namespace fd::detail {

namespace {

ContainerWorkLimit*& innermostWorkLimit() {
  thread_local ContainerWorkLimit* limit = nullptr;
  return limit;
}

}  // namespace

ContainerWorkLimit::ContainerWorkLimit(uint64_t steps, uint64_t keptPairs)
    : left_(steps), keptLeft_(keptPairs), outer_(innermostWorkLimit()) {
  innermostWorkLimit() = this;
}

ContainerWorkLimit::~ContainerWorkLimit() { innermostWorkLimit() = outer_; }

void chargeContainerWork(uint64_t steps) {
  ContainerWorkLimit* limit = innermostWorkLimit();
  if (!limit) return;
  limit->used_ += steps;
  // used_ counts the failing charge too.
  if (steps > limit->left_) {
    limit->left_ = 0;
    throw ContainerWorkExceeded(false);
  }
  limit->left_ -= steps;
}

void chargeBytesRead(uint64_t bytes) {
  // Under 256 bytes charges nothing; 600 bytes charge 2 steps.
  if (bytes >= kBytesPerStep) chargeContainerWork(bytes / kBytesPerStep);
}

void chargeKeptPairs(int64_t pairs) {
  ContainerWorkLimit* limit = innermostWorkLimit();
  // With the default UINT64_MAX, kept pairs are not counted.
  if (!limit || limit->keptLeft_ == UINT64_MAX) return;
  if (pairs < 0) {
    limit->keptLeft_ += static_cast<uint64_t>(-pairs);
    return;
  }
  if (static_cast<uint64_t>(pairs) > limit->keptLeft_) {
    limit->keptLeft_ = 0;
    throw ContainerWorkExceeded(true);
  }
  limit->keptLeft_ -= static_cast<uint64_t>(pairs);
}

bool containerWorkLimited() { return innermostWorkLimit() != nullptr; }

}  // namespace fd::detail
