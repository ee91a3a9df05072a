#pragma once
// What lets a kind of the platform's mutable containers be shared between threads: the
// container classes take an optional lock in every operation. A plain container has none and
// pays one test of a null pointer; a thread-safe one installs its lock when made, so that every
// operation, called through whatever class the object is held as, runs under it.
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/Types.h"
#include "platform/foundation/values/Contents.h"

namespace fd::detail {

// Recursive: operations are built from one another, and a thread-safe subclass composes them
// under one hold.
using ContainerMutex = std::recursive_mutex;

class ContainerScope {
 public:
  explicit ContainerScope(ContainerMutex* lock) : lock_(lock) {
    if (lock_) lock_->lock();
  }
  ~ContainerScope() {
    if (lock_) lock_->unlock();
  }
  ContainerScope(const ContainerScope&) = delete;
  ContainerScope& operator=(const ContainerScope&) = delete;

 private:
  ContainerMutex* lock_;
};

}  // namespace fd::detail
