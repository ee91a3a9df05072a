#pragma once
// Watches the main run loop of a window host while it lives: when it woke from a sleep, and
// when each frame was shown (seen right after the host's own turn work, before the loop sleeps).
// Main thread only.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopObserver.h"
#include "platform/ui/host/HostWindow.h"

namespace testsupport {

class LoopWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LoopWatch(const ui::WindowHost& host) : host_(host), seen_(host.framesShown()) {
    // Last of the observers (the host's is last of those before it): a frame shown before the
    // loop sleeps is seen as it is shown.
    observer_ = fd::RunLoopObserver::create(fd::RunLoopAfterWaiting | fd::RunLoopBeforeWaiting | fd::RunLoopEntry, true,
                                            std::numeric_limits<int64_t>::max(), [this](fd::RunLoopObserver&, uint32_t activity) {
                                              note();
                                              if (activity == fd::RunLoopAfterWaiting) {
                                                ++wakeups;
                                                wakeTimes.push_back(secondsSinceStart());
                                                framesThisWake_ = 0;
                                              }
                                            });
    fd::RunLoop::mainRunLoop()->addObserver(observer_, rt::String(fd::NSRunLoopCommonModes));
  }
  ~LoopWatch() { observer_->invalidate(); }
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;

  /// Takes note of frames shown since the last look (the observer does at every turn).
  void note() {
    uint64_t shown = host_.framesShown();
    if (shown == seen_) return;
    double at = secondsSinceStart();
    for (uint64_t i = seen_; i < shown; ++i) frameTimes.push_back(at);
    framesThisWake_ += shown - seen_;
    if (wakeups > 0) mostFramesInOneWake = std::max(mostFramesInOneWake, framesThisWake_);
    seen_ = shown;
  }
  double secondsSinceStart() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  uint64_t wakeups = 0;
  std::vector<double> wakeTimes;   // seconds from the watch's start
  std::vector<double> frameTimes;  // seconds from the watch's start
  uint64_t mostFramesInOneWake = 0;  // from one wake-up of the loop to the next

 private:
  const ui::WindowHost& host_;
  uint64_t seen_;
  Clock::time_point start_ = Clock::now();
  uint64_t framesThisWake_ = 0;
  Ref<fd::RunLoopObserver> observer_;
};

}  // namespace testsupport
