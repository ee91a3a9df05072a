#pragma once
// Runs the calling thread's loop until a condition holds, for benchmarks whose answers land there.
#include <functional>

#include "platform/foundation/threads/RunLoop.h"

namespace bench {

inline void pumpUntil(const std::function<bool()>& done) {
  auto loop = fd::RunLoop::currentRunLoop();
  while (!done()) loop->runInMode(fd::NSDefaultRunLoopMode, 0.5, true);
}

}  // namespace bench
