/*
 * Collects layer animations from a block of view changes and reports once they have all ended. run
 * pushes a Context onto a main-thread stack, runs the block, then pops it. While the block runs,
 * viewAnimationActionFor builds a basic animation from the innermost context for each animatable
 * key and counts it on that context's Group. Each animation's GroupDelegate reports its stop once,
 * and the Group calls the completion when the block has ended and nothing is still pending.
 * performWithoutAnimation pushes a disabled context, so changes inside it get no animation even
 * within an outer block.
 */
#include "platform/ui/view/ViewAnimation.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/values/Null.h"
#include "platform/foundation/threads/Timer.h"
#include "platform/ui/layer/Animation.h"
#include "platform/ui/layer/Layer.h"
#include "platform/ui/layer/MediaTimingFunction.h"
#include "platform/ui/view/View.h"

namespace ui {

namespace {

// The animations of one block and its completion.
struct Group {
  ViewAnimation::Completion completion;
  // Animations created but not yet stopped: viewAnimationActionFor raises it and each delegate
  // lowers it once.
  size_t pending = 0;
  // Starts true and stays true only while every animation reports finished; one interrupted
  // animation makes the completion receive false.
  bool finished = true;
  bool sealed = false;  // the block has run: no more animations join
  // Set when the completion runs, so it runs at most once.
  bool done = false;
  // Runs the completion only after the block has ended, with nothing pending and the completion
  // not yet run; it is called from each stop and from the timer when nothing animated.
  void settle() {
    if (!sealed || pending > 0 || done) return;
    done = true;
    if (completion) completion(finished);
  }
};

class GroupDelegate : public AnimationDelegate {
 public:
  explicit GroupDelegate(std::shared_ptr<Group> g) : group_(std::move(g)) {}
  void animationDidStop(Animation&, bool finished) override {
    // A delegate may hear of its stop more than once; only the first report counts, so pending is
    // never lowered twice for one animation.
    if (reported_) return;
    reported_ = true;
    group_->finished = group_->finished && finished;
    --group_->pending;
    group_->settle();
  }

 private:
  std::shared_ptr<Group> group_;
  bool reported_ = false;
};

// Settings of one block, read by viewAnimationActionFor while the block runs; disabled marks a
// performWithoutAnimation scope.
struct Context {
  double duration = 0;
  double delay = 0;
  uint64_t options = 0;
  Ref<MediaTimingFunction> timing;
  std::shared_ptr<Group> group;
  bool disabled = false;
};

std::vector<Context>& stack() {
  static std::vector<Context> s;  // main thread only, like the views themselves
  return s;
}

// Keys the view's layer animates inside a block.
bool animatable(const rt::String& key) {
  static const char* keys[] = {"position", "bounds", "opacity", "transform", "backgroundColor", "cornerRadius",
                               "borderWidth", "borderColor", "shadowOpacity", "shadowOffset", "shadowRadius",
                               "shadowColor", "zPosition", "sublayerTransform", "contentsRect"};
  // A linear scan over the fixed list that builds an rt::String for each comparison.
  return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == rt::String(k); });
}

Ref<MediaTimingFunction> curveFor(uint64_t options) {
  // Bits 16 to 19 of options pick the curve: options 0x20000 gives (0x20000 >> 16) & 0xF = 2,
  // which is ease-out. Zero and unlisted values fall to ease-in-ease-out.
  switch ((options >> 16) & 0xF) {
    case 1: return MediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    case 2: return MediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    case 3: return MediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    default: return MediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
  }
}

void run(double duration, double delay, uint64_t options, Ref<MediaTimingFunction> timing, ViewAnimation::Block animations,
         ViewAnimation::Completion completion) {
  auto group = std::make_shared<Group>();
  group->completion = std::move(completion);
  // A nested block pushes on top of this one, so the inner block's settings apply to changes made
  // inside it.
  stack().push_back({duration, delay, options, std::move(timing), group, false});
  if (animations) animations();
  stack().pop_back();
  // Sealing only after the pop means stops reported during the block cannot fire the completion
  // early; the last stop after this point does.
  group->sealed = true;
  if (group->pending == 0) {
    // Nothing animated: the completion still waits out the animation's time.
    auto fire = [group](fd::Timer&) { group->settle(); };
    // When pending is above zero here, the delegates settle the group instead.
    fd::Timer::scheduledTimerWithTimeInterval(std::max(0.0, duration + delay), false, fire);
  }
}

}  // namespace

void ViewAnimation::animate(double duration, Block animations, Completion completion) {
  animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void ViewAnimation::animate(double duration, double delay, uint64_t options, Block animations, Completion completion) {
  run(duration, delay, options, curveFor(options), std::move(animations), std::move(completion));
}

void ViewAnimation::animateWithSpring(double duration, double delay, double damping, double velocity, uint64_t options,
                                      Block animations, Completion completion) {
  // The velocity is in distances per second; the curve takes it per whole duration.
  auto curve = MediaTimingFunction::springFunction(damping, velocity * duration);
  run(duration, delay, options, curve, std::move(animations), std::move(completion));
}

void ViewAnimation::performWithoutAnimation(Block block) {
  // Popped however the block ends: a block that raises must not leave animations off.
  struct Scope {
    // Duration 0 and disabled: isCollecting is false inside, so viewAnimationActionFor builds no
    // animation.
    Scope() { stack().push_back({0, 0, 0, nullptr, nullptr, true}); }
    ~Scope() { stack().pop_back(); }
  } scope;
  if (block) block();
}

// Only the innermost entry counts: performWithoutAnimation inside an animate block turns
// collection off, and an animate block inside it turns collection back on.
bool ViewAnimation::isCollecting() { return !stack().empty() && !stack().back().disabled; }

std::optional<rt::Id> viewAnimationActionFor(View& view, const rt::String& key) {
  (void)view;
  // Keys outside the list, zero or negative durations, and times with no active block get a Null
  // value rather than an animation.
  if (!ViewAnimation::isCollecting() || !animatable(key) || stack().back().duration <= 0)
    return rt::Id(fd::Null::null());
  Context& c = stack().back();
  auto a = BasicAnimation::animation();
  a->setDuration(c.duration);
  a->setTimingFunction(c.timing);
  if (c.delay > 0) {
    // A delay moves the start later, and the backwards fill mode shows the starting value until
    // then.
    a->setBeginTime(CACurrentMediaTime() + c.delay);
    a->setFillMode(kCAFillModeBackwards);
  }
  // HUGE_VAL as the repeat count repeats the animation without end.
  if (c.options & ViewAnimationOptionRepeat) a->setRepeatCount(HUGE_VAL);
  if (c.options & ViewAnimationOptionAutoreverse) a->setAutoreverses(true);
  // Counted before the delegate is attached, which matches the single decrement that delegate
  // makes when it stops.
  ++c.group->pending;
  a->setDelegate(std::make_shared<GroupDelegate>(c.group));
  return rt::Id(a);
}

}  // namespace ui
