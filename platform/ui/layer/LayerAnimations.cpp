// Attaching animations to layers, presentation copies and the runner that reports and
// removes finished animations.
#include <algorithm>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/ui/layer/Animation.h"
#include "platform/ui/layer/AnimationRunner.h"
#include "platform/ui/layer/Transaction.h"

namespace ui {

// The same clock supplies begin times, the runner's ticks and display-link timestamps.
double CACurrentMediaTime() { return dispatch::uptime(); }

namespace {

// Reports an early stop on the next run-loop turn, so that the delegate never runs inside
// the layer call that removed the animation.
void reportInterrupted(const Ref<Animation>& a) {
  // The flag makes each animation report its stop at most once, whether it finishes or is removed.
  // Resetting the token releases its hold on the transaction's completion.
  if (a->stopReported) return;
  a->stopReported = true;
  a->transactionToken.reset();
  if (!a->delegate()) return;
  // The block keeps the animation alive until it runs, and it reads the delegate again at that
  // time.
  fd::RunLoop::mainRunLoop()->performBlock([a] {
    if (auto d = a->delegate()) d->animationDidStop(*a, false);
  });
}

}  // namespace

void Layer::addAnimation(const Ref<Animation>& animation, const rt::String& key) {
  // Presentation copies never take animations. The stored copy is unaffected by later changes to
  // the caller's object, and a begin time of 0 means now.
  if (!animation || presentation_) return;
  auto copy = std::static_pointer_cast<Animation>(animation->copy());
  if (copy->beginTime() == 0) copy->setBeginTime(CACurrentMediaTime());
  // The token is held until the animation reports its stop; it is reset in reportInterrupted and
  // in tick.
  Transaction::ensureImplicit();
  copy->transactionToken = Transaction::retainCompletion();
  // A non-empty key replaces the earlier animation under that key, which is reported as
  // interrupted. Empty keys never replace, so several unkeyed animations can coexist.
  if (!key.isEmpty()) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const AnimationEntry& e) { return e.key == key; });
    if (it != animations_.end()) {
      reportInterrupted(it->animation);
      animations_.erase(it);
    }
  }
  animations_.push_back({key, copy});
  setNeedsComposite();
  // The runner keeps the layer weakly and starts its timer if needed.
  AnimationRunner::shared().track(std::static_pointer_cast<Layer>(shared_from_this()));
}

Ref<Animation> Layer::animationForKey(const rt::String& key) const {
  if (key.isEmpty()) return nullptr;
  for (auto& e : animations_)
    if (e.key == key) return e.animation;
  return nullptr;
}

void Layer::removeAnimationForKey(const rt::String& key) {
  auto it = std::find_if(animations_.begin(), animations_.end(), [&](const AnimationEntry& e) { return e.key == key; });
  // An empty key removes nothing, even when unkeyed animations exist.
  if (it == animations_.end() || key.isEmpty()) return;
  Ref<Animation> gone = it->animation;
  animations_.erase(it);
  reportInterrupted(gone);
  setNeedsComposite();
}

void Layer::removeAllAnimations() {
  // The list is emptied before any report is queued.
  auto gone = std::move(animations_);
  animations_.clear();
  for (auto& e : gone) reportInterrupted(e.animation);
  if (!gone.empty()) setNeedsComposite();
}

std::vector<rt::String> Layer::animationKeys() const {
  std::vector<rt::String> keys;
  for (auto& e : animations_)
    if (!e.key.isEmpty()) keys.push_back(e.key);
  return keys;
}

Ref<Layer> Layer::presentationLayer() const {
  auto self = std::static_pointer_cast<Layer>(std::const_pointer_cast<rt::Object>(shared_from_this()));
  // Asking a presentation copy for its presentation layer returns the copy itself.
  if (presentation_) return self;
  Ref<Layer> copy;
  // The copy uses the layer's own runtime class when possible, falling back to a plain Layer.
  if (auto made = getClass()->createInstance()) copy = std::dynamic_pointer_cast<Layer>(made);
  if (!copy) copy = rt::make<Layer>();
  copy->presentation_ = true;
  copy->copyStateFrom(*this);
  copy->model_ = self;
  copy->superlayer_ = superlayer_;
  double now = CACurrentMediaTime();
  // Animations apply over the copied model state in the order they were added, each at the same
  // instant.
  for (auto& e : animations_) e.animation->applyTo(*copy, *this, now);
  return copy;
}

Ref<Layer> Layer::modelLayer() const {
  if (presentation_) {
    // Once the model is gone, a presentation copy returns itself.
    if (auto m = model_.lock()) return std::const_pointer_cast<Layer>(m);
  }
  return std::static_pointer_cast<Layer>(std::const_pointer_cast<rt::Object>(shared_from_this()));
}

// ---- runner

AnimationRunner& AnimationRunner::shared() {
  // Allocated once and never deleted, so the timer block that captures this stays valid.
  static AnimationRunner* runner = new AnimationRunner();
  return *runner;
}

void AnimationRunner::track(const Ref<Layer>& layer) {
  bool known = std::any_of(layers_.begin(), layers_.end(), [&](const Weak<Layer>& w) { return w.lock() == layer; });
  if (!known) layers_.push_back(layer);
  auto loop = fd::RunLoop::mainRunLoop();
  // The timer is rebuilt when it is missing, invalid, or no longer in the main loop's common
  // modes.
  if (!timer_ || !timer_->isValid() || !loop->containsTimer(timer_, fd::NSRunLoopCommonModes)) {
    timer_ = fd::Timer::timerWithTimeInterval(1.0 / 60, true, [this](fd::Timer&) { tick(CACurrentMediaTime()); });
    loop->addTimer(timer_, fd::NSRunLoopCommonModes);
  }
}

void AnimationRunner::markRunning() {
  for (auto& w : layers_)
    if (auto layer = w.lock()) layer->setNeedsComposite();
}

// State is settled first and delegates are called afterwards, so callbacks that add or remove
// animations never disturb the iteration.
void AnimationRunner::tick(double now) {
  struct Report {
    Ref<Animation> animation;
    bool start;
  };
  std::vector<Report> reports;
  std::vector<Weak<Layer>> keep;
  for (auto& w : layers_) {
    auto layer = w.lock();
    if (!layer) continue;
    bool active = false;
    auto& list = layer->animations_;
    for (auto it = list.begin(); it != list.end();) {
      Ref<Animation> a = it->animation;
      if (!a->startReported && a->hasStartedAt(now)) {
        a->startReported = true;
        reports.push_back({a, true});
      }
      // A short animation can report its start and stop in one tick, with the start queued first.
      if (!a->stopReported && a->isFinishedAt(now)) {
        a->stopReported = true;
        a->transactionToken.reset();
        reports.push_back({a, false});
        if (a->isRemovedOnCompletion()) {
          it = list.erase(it);
          layer->setNeedsComposite();
          continue;
        }
      }
      // Layers left with no unfinished animation drop out of tracking until addAnimation tracks
      // them again.
      if (!a->stopReported) active = true;
      ++it;
    }
    if (active) {
      layer->setNeedsComposite();
      keep.push_back(w);
    }
  }
  layers_ = std::move(keep);
  // With nothing tracked, the timer stops, so an idle loop is not woken every frame.
  if (layers_.empty() && timer_) {
    timer_->invalidate();
    timer_ = nullptr;
  }
  for (auto& r : reports) {
    auto d = r.animation->delegate();
    if (!d) continue;
    // Finished is true here, while reportInterrupted passes false.
    if (r.start) d->animationDidStart(*r.animation);
    else d->animationDidStop(*r.animation, true);
  }
}

}  // namespace ui
