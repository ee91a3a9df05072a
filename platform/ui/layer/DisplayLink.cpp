/*
 * Delivers per-frame callbacks. Each (run loop, mode) pair the link is added to holds a repeating
 * timer aligned to the refresh period. Each fire calls frame(), which counts frames, lets only
 * every frameInterval-th one through, stamps the time and calls deliver(). deliver() runs the
 * block if one is set, and otherwise sends the selector to the weakly held target. Pausing drops
 * every timer and resuming rebuilds them aligned again; invalidate() drops the schedules and the
 * block for good.
 */
#include "platform/ui/layer/DisplayLink.h"

#include <cmath>

#include "platform/runtime/Value.h"
#include "platform/ui/layer/Layer.h"

namespace ui {

RT_IMPLEMENT_PLATFORM(DisplayLink) {
  c.property("paused", &DisplayLink::isPaused, &DisplayLink::setPaused).getterName("isPaused");
  c.property("frameInterval", &DisplayLink::frameInterval, &DisplayLink::setFrameInterval);
  c.property("timestamp", &DisplayLink::timestamp);
  c.property("duration", &DisplayLink::duration);
}

Ref<DisplayLink> DisplayLink::displayLinkWithTarget(const rt::Id& target, rt::Selector selector) {
  auto link = rt::make<DisplayLink>();
  link->target_ = target;
  link->hasTarget_ = true;
  link->selector_ = selector;
  return link;
}

Ref<DisplayLink> DisplayLink::displayLinkWithBlock(std::function<void(DisplayLink&)> block) {
  auto link = rt::make<DisplayLink>();
  link->block_ = std::move(block);
  return link;
}

DisplayLink::~DisplayLink() {
  for (auto& s : scheduled_)
    if (s.timer) s.timer->invalidate();
}

int64_t DisplayLink::preferredFramesPerSecond() const {
  // Example: a frameInterval of 2 gives lround(60 / 2) = 30.
  return static_cast<int64_t>(std::lround(kRefreshRate / static_cast<double>(frameInterval_)));
}

void DisplayLink::setPreferredFramesPerSecond(int64_t fps) {
  // Example: 24 fps gives lround(2.5) = 3 frames between calls. Zero or negative fps means every
  // frame. Rates above 120 round to 0, which setFrameInterval raises to 1.
  setFrameInterval(fps <= 0 ? 1 : static_cast<int64_t>(std::lround(kRefreshRate / static_cast<double>(fps))));
}

void DisplayLink::addToRunLoop(const Ref<fd::RunLoop>& loop, const rt::String& mode) {
  if (!valid_ || !loop) return;
  // A schedule whose timer the run loop dropped (removeAll) is replaced, not kept.
  std::erase_if(scheduled_, [&](auto& s) {
    return s.loop.lock() == loop && s.mode == mode && s.timer && !s.timer->isValid();
  });
  // Adding the same loop and mode twice changes nothing. A paused link keeps the schedule without
  // a timer until it resumes.
  for (auto& s : scheduled_)
    if (s.loop.lock() == loop && s.mode == mode) return;
  scheduled_.push_back({loop, mode, nullptr});
  if (!paused_) start(scheduled_.back());
}

void DisplayLink::start(Scheduled& s) {
  auto loop = s.loop.lock();
  if (!loop) return;
  // The timer holds the link only weakly, so a loop holding the timer does not keep the link
  // alive; the destructor invalidates whatever timers remain.
  Weak<DisplayLink> weak = std::static_pointer_cast<DisplayLink>(shared_from_this());
  // Frames fall on whole multiples of the refresh period, like a display's vsync.
  const double period = 1.0 / kRefreshRate;
  double now = CACurrentMediaTime();
  // Example: at now = 10.01 s with a period of 1/60 s, floor(600.6) + 1 = 601, so next = 10.01667
  // and the first fire comes about 0.0067 s later.
  double next = (std::floor(now / period) + 1) * period;
  s.timer = rt::make<fd::Timer>(fd::Date::dateWithTimeIntervalSinceNow(next - now), period, nullptr,
                                [weak](fd::Timer&) {
                                  if (auto link = weak.lock()) link->frame();
                                },
                                nullptr, true);
  loop->addTimer(s.timer, s.mode);
}

void DisplayLink::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  // Paused, nothing is due: the timers go, and come back on the refresh when it resumes.
  for (auto& s : scheduled_) {
    if (paused) {
      if (s.timer) s.timer->invalidate();
      s.timer = nullptr;
    } else if (valid_) {
      // Resuming an invalidated link starts no timers.
      start(s);
    }
  }
}

void DisplayLink::removeFromRunLoop(const Ref<fd::RunLoop>& loop, const rt::String& mode) {
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->loop.lock() == loop && it->mode == mode) {
      if (it->timer) it->timer->invalidate();
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
}

void DisplayLink::invalidate() {
  valid_ = false;
  for (auto& s : scheduled_)
    if (s.timer) s.timer->invalidate();
  scheduled_.clear();
  block_ = nullptr;
}

void DisplayLink::frame() {
  if (!valid_) return;
  ++frames_;
  duration_ = 1.0 / kRefreshRate;
  // Every fire is counted, but a call goes out only when (frames_ - 1) is a multiple of the
  // interval. With an interval of 3, fires 1, 4 and 7 deliver. duration_ stays one refresh period
  // whatever the interval.
  if (paused_ || (frames_ - 1) % static_cast<uint64_t>(frameInterval_) != 0) return;
  timestamp_ = CACurrentMediaTime();
  deliver();
}

// Skips both the pause check and the frame-interval count; each call delivers.
void DisplayLink::tick(double timestamp, double duration) {
  if (!valid_) return;
  timestamp_ = timestamp;
  duration_ = duration;
  deliver();
}

void DisplayLink::deliver() {
  // Holds the link alive through the callback, which may invalidate or release it.
  auto keep = shared_from_this();
  if (block_) {
    block_(*this);
    return;
  }
  if (!hasTarget_) return;
  auto target = target_.lock();
  if (!target) {
    // A vanished target invalidates the link, so it stops firing.
    invalidate();
    return;
  }
  // A weak proxy whose target is gone has no class; the send below then does nothing.
  const rt::Class* cls = target->getClass();
  const rt::Method* m = cls ? cls->instanceMethod(selector_) : nullptr;
  // When the runtime reports three arguments for the method, the link is passed as the value. With
  // any other count, or with no method found, the selector is sent bare.
  if (m && m->argumentCount() == 3) target->performSelector(selector_, {rt::Value::ofObject(keep)});
  else target->performSelector(selector_);
}

}  // namespace ui
