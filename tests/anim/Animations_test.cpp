/*
 * Tests the animation kinds (basic, spring, decay and block-driven custom) and the shared
 * animator: base rules on repeats, copies, descriptions and solver ownership; value conversion;
 * spring parameter conversion and fixed-step solving; and whole runs against a layer. Fixture
 * tests switch the run loop to a virtual clock in SetUp, so `turn()` renders the first frame and
 * `advance()` moves time by exact seconds, which makes positions and message order repeatable.
 * `Recorder` and `AnimatorWatcher` register selector names that map to members appending to `log`,
 * so a test can compare the ordered messages with an expected list. Tracer tests start the tracer
 * before the animation runs and read its events afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "anim/PXAnimationTracer.h"
#include "anim/PXAnimator.h"
#include "anim/PXBasicAnimation.h"
#include "anim/PXDecayAnimation.h"
#include "anim/PXSpringAnimation.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/ValueBox.h"
#include "platform/runtime/Exception.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/layer/Layer.h"

namespace anim {
namespace {

// Scalar values go in as `fd::Number` and two-component values as a boxed `gfx::Point`, the two
// value forms these tests give animations.
rt::Id num(double v) { return fd::Number::numberWithDouble(v); }
rt::Id point(double x, double y) { return fd::ValueBox::valueWith(gfx::Point{x, y}); }

/// Records the delegate messages in order.
class Recorder : public rt::Object {
  RT_CLASS_NAMED(Recorder, rt::Object, "PXTestRecorder")
 public:
  std::vector<std::string> log;
  void didStart(const rt::Id&) { log.push_back("start"); }
  void didStop(const rt::Id&, bool finished) { log.push_back(finished ? "stop:YES" : "stop:NO"); }
  // `std::to_string` prints six decimals, so `substr(0, 4)` turns 0.25 into "0.25"; a marker with
  // more than two decimals would be cut short in the log.
  void didReachProgress(const rt::Id&, float p) { log.push_back("progress:" + std::to_string(p).substr(0, 4)); }
  void didReachToValue(const rt::Id&) { log.push_back("reached"); }
};
// Each selector string maps to one member, and the delegate messages these tests expect to be
// logged are sent under exactly these names.
RT_IMPLEMENT(Recorder) {
  c.method("px_animationDidStart:", &Recorder::didStart);
  c.method("px_animationDidStop:finished:", &Recorder::didStop);
  c.method("px_animation:didReachProgress:", &Recorder::didReachProgress);
  c.method("px_animationDidReachToValue:", &Recorder::didReachToValue);
}

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { fd::RunLoopDriver::useVirtualClock(); }
  // The layer's animations are removed before the driver is reset, so no animation from one test
  // is still attached when the next one begins.
  void TearDown() override {
    px_removeAllAnimations(layer);
    fd::RunLoopDriver::reset();
  }
  /// Lets the run loop go to sleep once: the pending pass renders the first frame.
  static void turn() { fd::RunLoopDriver::runOneTurn(); }
  static void advance(double s) { fd::RunLoopDriver::advance(s); }
  // Each test gets its own fresh layer to animate.
  Ref<ui::Layer> layer = rt::make<ui::Layer>();
};

// `PXAnimation` cannot be made directly; only concrete kinds such as `PXBasicAnimation` construct.
TEST(PXAnimationBase, AbstractInitCountsAndUserValues) {
  EXPECT_THROW(rt::make<PXAnimation>(), rt::Exception);
  auto a = PXBasicAnimation::animation();
  a->setRepeatCount(0);
  a->setRepeatCount(-3);
  // Zero and negative counts are both kept as 0.
  EXPECT_EQ(a->repeatCount(), 0);
  a->setAutoreverses(true);
  // Turning autoreverse on raises a count of 0 to 1, so there is at least one forward-and-back
  // pass.
  EXPECT_EQ(a->repeatCount(), 1);
  a->setRepeatCount(3);
  // With autoreverse the state counts passes, not repeats: 3 repeats × 2 directions = 6, while
  // `repeatCount()` still reads back 3.
  EXPECT_EQ(a->state().repeatCount, 6);
  EXPECT_EQ(a->repeatCount(), 3);
  a->setValueForKey(num(2), "answer");
  EXPECT_TRUE(a->valueForKey("answer")->isEqual(num(2)));
  a->setName("pop");
  auto copy = rt::as<PXBasicAnimation>(a->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "pop");
  EXPECT_EQ(copy->repeatCount(), 3);
  // A copy keeps its configuration (name, repeat count) but starts paused and inactive, and it
  // leaves the user values behind.
  EXPECT_TRUE(copy->isPaused());
  EXPECT_FALSE(copy->state().active);
  EXPECT_FALSE(copy->valueForKey("answer"));
}

TEST(PXPropertyAnimation, DescriptionHoldsTheValuesNotTheBaseText) {
  auto a = PXBasicAnimation::animationWithPropertyNamed("positionX");
  a->setName("pop");
  a->setBeginTime(3);
  a->setValueForKey(num(2), "answer");
  a->setFromValue(num(0));
  a->setToValue(num(1));
  a->setRemovedOnCompletion(false);
  a->setProgressMarkers(fd::Array::create({num(0.25), num(0.75)}));
  a->setDuration(0.5);
  std::string text = a->description().utf8();
  std::string prefix = "<PXBasicAnimation:";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  size_t fields = text.find(';');
  ASSERT_NE(fields, std::string::npos) << text;
  // Everything from the first ';' on lists only the property animation's own fields; the name,
  // begin time and the "answer" user value do not appear there. Numeric from and to values are
  // shown as the descriptions of one-component vectors, and the duration is printed with six
  // decimals.
  EXPECT_EQ(text.substr(fields), "; from = " + PX::Vector::makeWithFloat(0)->description() +
                                     "; to = " + PX::Vector::makeWithFloat(1)->description() +
                                     "; removedOnCompletion = NO; progressMarkers = [0.25, 0.75]; duration = 0.500000>");
  // The plain animation base keeps its own text for kinds that do not replace it.
  auto custom = PXCustomAnimation::animationWithBlock([](const rt::Id&, PXCustomAnimation&) { return false; });
  custom->setName("pop");
  // The custom kind keeps the base text, which includes the elapsed time.
  EXPECT_NE(custom->description().utf8().find("elapsedTime"), std::string::npos);
}

/// A user value whose description takes itself out of the animation's values.
class LeavingValue : public rt::Object {
  RT_CLASS_NAMED(LeavingValue, rt::Object, "PXTestLeavingValue")
 public:
  Weak<PXAnimation> owner;
  String key;
  String description() const override {
    // Looking up the owner through the weak reference avoids a cycle between the animation and
    // this value; the removal happens while the owner is building its description.
    if (auto a = owner.lock()) a->setValueForKey(nullptr, key);
    return "leaving";
  }
};
RT_IMPLEMENT(LeavingValue) {}

/// A kind that keeps the base's description, which lists the user values.
class PlainAnimation : public PXAnimation {
  RT_CLASS_NAMED(PlainAnimation, PXAnimation, "PXTestPlainAnimation")
 public:
  // The test kind installs a plain state tagged `kPXCustom`, so it has no description of its own
  // and shows the base one.
  void init() { initWithState(std::make_unique<PXAnimationState>(this, kPXCustom)); }
};
RT_IMPLEMENT(PlainAnimation) {}

// Every user value is described with its own key, even when describing one of them changes
// the values (here the only reference to it goes while its description runs).
TEST(PXAnimationBase, DescriptionPairsEachUserValueWithItsKey) {
  auto a = rt::make<PlainAnimation>();
  a->setName("plain");
  auto leaving = rt::make<LeavingValue>();
  leaving->owner = a;
  leaving->key = "first";
  a->setValueForKey(leaving, "first");
  // From here on, only the animation's values hold `leaving`, so removing it during its own
  // description drops its last reference.
  leaving.reset();
  a->setValueForKey(num(2), "second");
  a->setValueForKey(num(3), "third");
  std::string text = a->description().utf8();
  for (const char* pair : {"; first = leaving", "; second = 2", "; third = 3"})
    EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
  // Describing `leaving` removed it, so the first description is the last place its pair appears.
  EXPECT_FALSE(a->valueForKey("first"));
  std::string again = a->description().utf8();
  EXPECT_EQ(again.find("first"), std::string::npos) << again;
  // The name comes before the remaining user values, which follow in key order.
  EXPECT_NE(again.find("; name = plain; second = 2; third = 3>"), std::string::npos) << again;
}

TEST(PXAnimationBase, SolverMarkersAndBlockGetters) {
  auto basic = PXBasicAnimation::animationWithPropertyNamed("positionX");
  PXAnimation& base = *basic;
  // A new animation has no solver until one is set.
  EXPECT_EQ(base.solver(), nullptr);

  // Markers set through the base reach the property animation's own table.
  base.setProgressMarkers(fd::Array::create({num(0.5)}));
  ASSERT_TRUE(basic->progressMarkers());
  EXPECT_EQ(basic->progressMarkers()->count(), 1u);
  EXPECT_EQ(basic->state().type, kPXBasic);
  // The marker table lives in the property-animation state, which is why the cast on `state()` is
  // checked against `kPXBasic` first.
  EXPECT_EQ(static_cast<PXPropertyAnimationState&>(basic->state()).markers.size(), 1u);
  auto custom = PXCustomAnimation::animationWithBlock([](const rt::Id&, PXCustomAnimation&) { return false; });
  auto markers = fd::MutableArray::create({num(0.1)});
  custom->setProgressMarkers(markers);
  markers->addObject(num(0.2));  // kept as a copy
  EXPECT_EQ(custom->progressMarkers()->count(), 1u);

  int calls = 0;
  EXPECT_FALSE(base.animationDidStartBlock());
  base.setAnimationDidStartBlock([&](PXAnimation&) { calls += 1; });
  base.setAnimationDidReachToValueBlock([&](PXAnimation&) { calls += 10; });
  base.setAnimationDidApplyBlock([&](PXAnimation&) { calls += 100; });
  ASSERT_TRUE(base.animationDidStartBlock() && base.animationDidReachToValueBlock() && base.animationDidApplyBlock());
  base.animationDidStartBlock()(base);
  base.animationDidReachToValueBlock()(base);
  base.animationDidApplyBlock()(base);
  // 1 + 10 + 100 = 111 shows that each getter returned its own block and that each block ran
  // exactly once.
  EXPECT_EQ(calls, 111);
}

// Every kind owns the solver it is given through the base: a replaced solver and the last one
// are freed (the leak check at exit finds any that is not), null and the same one change nothing.
TEST(PXAnimationBase, EveryKindOwnsTheSolverItIsGiven) {
  // The same ownership sequence runs once for each kind, built through a plain function pointer.
  struct Kind {
    const char* name;
    Ref<PXAnimation> (*make)();
  };
  const Kind kinds[] = {
      {"basic", []() -> Ref<PXAnimation> { return PXBasicAnimation::animationWithPropertyNamed("positionX"); }},
      {"spring", []() -> Ref<PXAnimation> { return PXSpringAnimation::animationWithPropertyNamed("positionX"); }},
      {"decay", []() -> Ref<PXAnimation> { return PXDecayAnimation::animationWithPropertyNamed("positionX"); }},
      {"custom", []() -> Ref<PXAnimation> {
         return PXCustomAnimation::animationWithBlock([](const rt::Id&, PXCustomAnimation&) { return false; });
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Ref<PXAnimation> animation = kind.make();
    PXAnimation& base = *animation;
    auto* first = new SpringSolver<PX::Vector4d>(5, 6, 7);
    base.setSolver(first);
    EXPECT_EQ(base.solver(), first);
    // Setting the solver it already holds is a no-op and must not free it.
    base.setSolver(first);
    base.setSolver(nullptr);
    EXPECT_EQ(base.solver(), first);
    auto* second = new SpringSolver<PX::Vector4d>(8, 9, 10);
    base.setSolver(second);  // frees the first
    EXPECT_EQ(base.solver(), second);
    animation.reset();  // frees the second
  }
}

TEST(PXVectorValues, ScalarBoxesThatAreNotNumbersConvertThroughTheirEncoding) {
  auto a = PXBasicAnimation::animationWithPropertyNamed("positionX");
  int32_t seven = 7;
  // A box that is not an `fd::Number` is read through its type encoding (here a 32-bit int) and
  // stored as a Number.
  a->setFromValue(fd::ValueBox::create(&seven, sizeof seven, "i"));
  EXPECT_EQ(rt::as<fd::Number>(a->fromValue())->doubleValue(), 7);
  float half = 0.5f;
  a->setToValue(fd::ValueBox::create(&half, sizeof half, "f"));
  EXPECT_EQ(rt::as<fd::Number>(a->toValue())->doubleValue(), 0.5);
  uint16_t big = 60000;
  a->setToValue(fd::ValueBox::create(&big, sizeof big, "S"));
  EXPECT_EQ(rt::as<fd::Number>(a->toValue())->doubleValue(), 60000);
  // Bytes that do not fit the encoding are refused, and the animation keeps its value.
  EXPECT_THROW(a->setToValue(fd::ValueBox::create(&seven, sizeof seven, "d")), rt::Exception);
  EXPECT_EQ(rt::as<fd::Number>(a->toValue())->doubleValue(), 60000);
}

TEST(PXSpring, BouncinessAndSpeedToDynamicsAndBack) {
  struct Case {
    double bounciness, speed, tension, friction;
  } cases[] = {{4, 12, 342.10058823529414, 30.486979648244255},
               {18, 12, 342.10058823529414, 12.95885952697494},
               {0, 0, 87.21000000000001, 5.777012500000001}};
  for (const auto& c : cases) {
    double k, b, m;
    PXSpringAnimation::convertBounciness(c.bounciness, c.speed, &k, &b, &m);
    EXPECT_NEAR(k, c.tension, 1e-9);
    EXPECT_NEAR(b, c.friction, 1e-9);
    // The conversion always gives a mass of 1; only tension and friction vary.
    EXPECT_EQ(m, 1);
    double bounciness, speed;
    PXSpringAnimation::convertTension(k, b, &bounciness, &speed);
    // Converting back from tension and friction recovers the bounciness and speed to within 1e-6.
    EXPECT_NEAR(bounciness, c.bounciness, 1e-6);
    EXPECT_NEAR(speed, c.speed, 1e-6);
  }
  auto spring = PXSpringAnimation::animation();
  // A new spring's tension matches the (4, 12) case, and its debug description confirms those as
  // the default bounciness and speed.
  EXPECT_NEAR(spring->dynamicsTension(), 342.10058823529414, 1e-9);
  EXPECT_NE(spring->debugDescription().utf8().find("; bounciness = 4.000000; speed = 12.000000"), std::string::npos);
  spring->setDynamicsFriction(10);
  EXPECT_TRUE(spring->state().dynamicsSetDirectly);
  // After a direct change to friction, setting the same bounciness value again still clears the
  // flag and recomputes friction from bounciness and speed.
  spring->setSpringBounciness(4);  // the same value recomputes after a direct change
  EXPECT_FALSE(spring->state().dynamicsSetDirectly);
  EXPECT_NEAR(spring->dynamicsFriction(), 30.486979648244255, 1e-9);
}

TEST(PXSpring, SolverKeepsTimeBelowOneStep) {
  // The constructor takes tension, friction and mass, in that order.
  SpringSolver<PX::Vector4d> solver(342, 30, 1);
  PX::Vector4d x{1, 0, 0, 0}, v{};
  solver.advance(x, v, 0, 0.0005);
  solver.advance(x, v, 0, 0.0005);
  // Two sub-step advances only bank time, so the position has not moved yet.
  EXPECT_EQ(x.x, 1);
  PX::Vector4d before = x;
  solver.advance(x, v, 0, 0.0005);
  EXPECT_LT(x.x, 1);  // one step taken, interpolated halfway
  SpringSolver<PX::Vector4d> full(342, 30, 1);
  PX::Vector4d fx{1, 0, 0, 0}, fv{};
  full.advance(fx, fv, 0, SpringSolver<PX::Vector4d>::kStep);
  // The expected position is the stored one moved 0.4999 of the way along a single full step, the
  // fraction of a step that the banked time covers.
  EXPECT_NEAR(x.x, before.x + (fx.x - before.x) * 0.4999, 1e-4);
}

TEST_F(AnimationTest, LinearBasicWritesTheMidpointAndFinishes) {
  auto a = PXBasicAnimation::linearAnimation();
  a->setProperty(PXAnimatableProperty::propertyWithName("positionX"));
  a->setFromValue(num(0));
  a->setToValue(num(100));
  auto recorder = rt::make<Recorder>();
  a->setDelegate(recorder);
  a->setProgressMarkers(fd::Array::create({num(0.25), num(0.75)}));
  px_addAnimation(layer, a, "move");
  turn();
  // `turn()` renders the from-value before any virtual time passes.
  EXPECT_EQ(layer->position().x, 0);  // the first frame is rendered before the loop sleeps
  advance(0.2);
  EXPECT_NEAR(layer->position().x, 50, 5);
  advance(0.3);
  EXPECT_EQ(layer->position().x, 100);
  // Delegate order for one pass: start, each progress marker in ascending order, reached-to-value,
  // then stop with finished YES.
  EXPECT_EQ(recorder->log,
            (std::vector<std::string>{"start", "progress:0.25", "progress:0.75", "reached", "stop:YES"}));
  // Completion left to remove the animation, so its key is gone.
  EXPECT_TRUE(px_animationKeys(layer).empty());
}

TEST_F(AnimationTest, ZeroDurationAndCustomAnimationsEndInTheirFirstFrame) {
  auto a = PXBasicAnimation::animationWithPropertyNamed("opacity");
  a->setDuration(0);
  a->setToValue(num(0.25));
  px_addAnimation(layer, a, "fade");
  turn();
  // A zero duration writes the to-value in the very first frame.
  EXPECT_NEAR(layer->opacity(), 0.25, 1e-6);

  std::vector<std::string> log;
  // The block returns false on its first call, so the custom animation starts, applies and
  // finishes within one frame.
  auto custom = PXCustomAnimation::animationWithBlock([](const rt::Id&, PXCustomAnimation&) { return false; });
  custom->setAnimationDidStartBlock([&](PXAnimation&) { log.push_back("start"); });
  custom->setAnimationDidApplyBlock([&](PXAnimation&) { log.push_back("apply"); });
  custom->setCompletionBlock([&](PXAnimation&, bool finished) { log.push_back(finished ? "stop:YES" : "stop:NO"); });
  px_addAnimation(layer, custom, "custom");
  turn();
  EXPECT_EQ(log.front(), "start");
  EXPECT_EQ(log.back(), "stop:YES");
  EXPECT_NE(std::find(log.begin(), log.end(), "apply"), log.end());
  EXPECT_TRUE(rt::as<PXCustomAnimation>(custom->copy())->animate());
}

TEST_F(AnimationTest, AutoreversedRepeatsReportEveryPass) {
  auto a = PXBasicAnimation::linearAnimation();
  a->setProperty(PXAnimatableProperty::propertyWithName("positionX"));
  a->setFromValue(num(0));
  a->setToValue(num(10));
  a->setAutoreverses(true);
  // Two autoreversed repeats make four passes (forward, back, forward, back).
  a->setRepeatCount(2);
  auto recorder = rt::make<Recorder>();
  a->setDelegate(recorder);
  std::vector<double> ends;  // where each pass leaves the layer
  a->setCompletionBlock([&](PXAnimation&, bool) { ends.push_back(layer->position().x); });
  px_addAnimation(layer, a, "swing");
  turn();
  advance(2.0);
  // The completion block runs at the end of every pass, and the layer ends each pass at the
  // alternate end, 10 or 0.
  EXPECT_EQ(ends, (std::vector<double>{10, 0, 10, 0}));
  EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "start"), 4);
  EXPECT_EQ(recorder->log.back(), "stop:YES");
  // Each pass sends its own start; the first three stop with NO and only the last stops with YES.
  EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "stop:NO"), 3);
}

TEST_F(AnimationTest, ReplacingRemovingAndDyingObjects) {
  auto recorder = rt::make<Recorder>();
  auto first = PXBasicAnimation::animationWithPropertyNamed("positionX");
  first->setToValue(num(50));
  first->setDelegate(recorder);
  px_addAnimation(layer, first, "k");
  turn();
  auto second = PXBasicAnimation::animationWithPropertyNamed("positionX");
  second->setToValue(num(80));
  px_addAnimation(layer, second, "k");
  // Adding under a key that is in use stops the animation already there with finished NO, before
  // `second` takes the key.
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"start", "stop:NO"}));
  EXPECT_EQ(px_animationForKey(layer, "k"), second);

  // Removed in the same turn it was added: reports a start and a stop, never touches the object.
  auto other = rt::make<ui::Layer>();
  auto unseen = PXBasicAnimation::animationWithPropertyNamed("positionX");
  unseen->setToValue(num(500));
  auto otherRecorder = rt::make<Recorder>();
  unseen->setDelegate(otherRecorder);
  px_addAnimation(other, unseen, "k");
  px_removeAllAnimations(other);
  turn();
  EXPECT_EQ(otherRecorder->log, (std::vector<std::string>{"start", "stop:NO"}));
  // Removed before any frame, `unseen` still reports its start and stop but never writes the
  // layer.
  EXPECT_EQ(other->position().x, 0);

  // An object released while animated: the next frame stops the animation, finished NO.
  auto doomed = rt::make<ui::Layer>();
  auto orphan = PXSpringAnimation::animationWithPropertyNamed("positionX");
  orphan->setToValue(num(100));
  auto orphanRecorder = rt::make<Recorder>();
  orphan->setDelegate(orphanRecorder);
  px_addAnimation(doomed, orphan, "k");
  turn();
  rt::Weak<ui::Layer> watch = doomed;
  doomed.reset();
  // The animation does not keep its layer alive; the weak handle expires as soon as the test drops
  // the layer.
  EXPECT_TRUE(watch.expired());
  advance(0.05);
  EXPECT_EQ(orphanRecorder->log.back(), "stop:NO");
}

TEST_F(AnimationTest, ButtonSpringPopsAndSettles) {
  // A scale spring given an outward velocity of 5 and a bounciness of 18 should overshoot and then
  // swing under before settling.
  auto spring = PXSpringAnimation::animationWithPropertyNamed("subscaleXY");
  spring->setVelocity(point(5, 5));
  spring->setToValue(point(1, 1));
  spring->setSpringBounciness(18);
  bool finished = false;
  spring->setCompletionBlock([&](PXAnimation&, bool f) { finished = f; });
  px_addAnimation(layer, spring, "layerScaleSpringAnimation");
  turn();
  double peak = 1;
  bool below = false;
  // At most 300 frames of 1/60 s (five seconds) are allowed for the spring to come to rest.
  for (int i = 0; i < 300 && !finished; ++i) {
    advance(1.0 / 60);
    // `m11` of the sublayer transform is the x scale this property animates.
    peak = std::max(peak, layer->sublayerTransform().m11);
    below = below || layer->sublayerTransform().m11 < 1;
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(peak, 1.05);  // grew first
  EXPECT_TRUE(below);     // then swung back past its size
  EXPECT_NEAR(layer->sublayerTransform().m11, 1, 1e-6);
}

TEST_F(AnimationTest, ClampedSpringStaysWithinItsEnds) {
  auto spring = PXSpringAnimation::animationWithPropertyNamed("opacity");
  spring->setFromValue(num(0));
  spring->setToValue(num(1));
  spring->setSpringBounciness(20);
  // This clamp mode keeps the bouncy opacity spring between its from and to ends in every frame.
  spring->setClampMode(3);
  layer->setOpacity(0);
  px_addAnimation(layer, spring, "o");
  turn();
  for (int i = 0; i < 120; ++i) {
    advance(1.0 / 60);
    EXPECT_GE(layer->opacity(), 0);
    EXPECT_LE(layer->opacity(), 1);
  }
}

TEST_F(AnimationTest, DecayComputesItsEndAndCoasts) {
  auto decay = PXDecayAnimation::animationWithPropertyNamed("positionX");
  EXPECT_EQ(decay->deceleration(), 0.998);
  // A decay has no duration until a velocity is set.
  EXPECT_EQ(decay->duration(), 0);
  decay->setFromValue(num(0));
  decay->setVelocity(num(1000));
  // duration = ln(0.005) / (v·ln d): ln 0.005 ≈ −5.298, ln 0.998 ≈ −0.002002, so at v = 1000 it is
  // about 2.65 s.
  EXPECT_NEAR(decay->duration(), std::log(0.005) / (1000 * std::log(0.998)), 1e-3);
  // Distance = d/(1−d)·(1−0.005) = 499 × 0.995 ≈ 496.5, added to the from-value of 0.
  EXPECT_NEAR(rt::as<fd::Number>(decay->toValue())->doubleValue(), 0.998 / 0.002 * (1 - 0.005), 0.5);
  decay->setToValue(num(3));
  // A decay computes its own end, so an explicit to-value of 3 is ignored and 496.5 stays.
  EXPECT_NEAR(rt::as<fd::Number>(decay->toValue())->doubleValue(), 496.5, 0.5);

  auto flick = PXDecayAnimation::animationWithPropertyNamed("position");
  flick->setVelocity(point(300, -20));
  gfx::Point reversed{};
  ASSERT_TRUE(rt::as<fd::ValueBox>(flick->reversedVelocity())->get(reversed));
  // The reversed velocity negates each component: (300, −20) becomes (−300, 20).
  EXPECT_EQ(reversed, gfx::PointMake(-300, 20));

  bool finished = false;
  decay->setCompletionBlock([&](PXAnimation&, bool f) { finished = f; });
  px_addAnimation(layer, decay, "coast");
  turn();
  for (int i = 0; i < 400 && !finished; ++i) advance(1.0 / 60);
  EXPECT_TRUE(finished);
  // After coasting, the layer comes to rest at the computed end, 496.5.
  EXPECT_NEAR(layer->position().x, 496.5, 1.0);
}

TEST_F(AnimationTest, ChangingTheDecelerationOrFromValueRecomputesTheEnd) {
  auto decay = PXDecayAnimation::animationWithPropertyNamed("positionX");
  decay->setFromValue(num(0));
  decay->setVelocity(num(1000));
  EXPECT_NEAR(rt::as<fd::Number>(decay->toValue())->doubleValue(), 496.5, 0.5);
  decay->setDeceleration(0.99);
  EXPECT_NEAR(decay->duration(), std::log(0.005) / (1000 * std::log(0.99)), 1e-3);
  // With d = 0.99: 99 × 0.995 ≈ 98.5, and the duration is about −5.298 / (1000 × −0.01005) ≈ 0.53
  // s.
  EXPECT_NEAR(rt::as<fd::Number>(decay->toValue())->doubleValue(), 0.99 / 0.01 * (1 - 0.005), 0.5);
  // Through a reference to the property animation, as the animator and copies set it.
  PXPropertyAnimation& base = *decay;
  base.setFromValue(num(100));
  // Setting the from-value through the base reference still recomputes the end: 100 + 98.5 =
  // 198.5.
  EXPECT_NEAR(rt::as<fd::Number>(decay->toValue())->doubleValue(), 100 + 0.99 / 0.01 * (1 - 0.005), 0.5);
}

TEST_F(AnimationTest, TracerRecordsTheVelocityOfSpringsAndDecays) {
  auto spring = PXSpringAnimation::animationWithPropertyNamed("positionX");
  spring->setToValue(num(50));
  spring->tracer()->start();
  px_addAnimation(layer, spring, "s");
  turn();
  advance(0.1);
  auto writes = spring->tracer()->writeEvents();
  ASSERT_FALSE(writes.empty());
  auto last = rt::as<PXAnimationValueEvent>(writes.back());
  ASSERT_TRUE(last);
  ASSERT_TRUE(last->velocity()) << "no velocity recorded";
  // A spring heading from 0 toward 50 records a positive velocity with its writes.
  EXPECT_GT(rt::as<fd::Number>(last->velocity())->doubleValue(), 0);  // moving toward 50

  auto decay = PXDecayAnimation::animationWithPropertyNamed("positionX");
  decay->tracer()->start();
  decay->setVelocity(num(300));
  auto velocityEvents = decay->tracer()->eventsWithType(kPXEventVelocity);
  // The tracer records a velocity event when the velocity is set, even though the decay has not
  // been added to a layer yet.
  ASSERT_EQ(velocityEvents.size(), 1u);
  auto event = rt::as<PXAnimationValueEvent>(velocityEvents[0]);
  ASSERT_TRUE(event && event->velocity());
  EXPECT_EQ(rt::as<fd::Number>(event->velocity())->doubleValue(), 300);
}

/// Counts the animator's delegate messages in order.
class AnimatorWatcher : public rt::Object {
  RT_CLASS_NAMED(AnimatorWatcher, rt::Object, "PXTestAnimatorWatcher")
 public:
  std::vector<std::string> log;
  void willAnimate(const rt::Id&) { log.push_back("will"); }
  void didAnimate(const rt::Id&) { log.push_back("did"); }
};
RT_IMPLEMENT(AnimatorWatcher) {
  c.method("animatorWillAnimate:", &AnimatorWatcher::willAnimate);
  c.method("animatorDidAnimate:", &AnimatorWatcher::didAnimate);
}

TEST_F(AnimationTest, AnimatorDelegateHearsEveryRenderPass) {
  auto animator = PXAnimator::sharedAnimator();
  auto watcher = rt::make<AnimatorWatcher>();
  animator->setDelegate(watcher);
  EXPECT_EQ(animator->delegate(), watcher);
  auto a = PXBasicAnimation::animationWithPropertyNamed("positionX");
  a->setToValue(num(10));
  px_addAnimation(layer, a, "d");
  turn();
  advance(0.1);
  animator->setDelegate(nullptr);
  ASSERT_GE(watcher->log.size(), 4u);
  // Every render pass is bracketed by will then did, and at least two passes ran.
  for (size_t i = 0; i + 1 < watcher->log.size(); i += 2) {
    EXPECT_EQ(watcher->log[i], "will");
    EXPECT_EQ(watcher->log[i + 1], "did");
  }
  // Held weakly.
  {
    auto gone = rt::make<AnimatorWatcher>();
    animator->setDelegate(gone);
  }
  // The delegate is held weakly, so it reads back null once the watcher is gone.
  EXPECT_FALSE(animator->delegate());

  const bool saved = PXAnimator::disableBackgroundThread();
  // The animator is shared by every test, so the background-thread flag is flipped, checked, and
  // then put back.
  PXAnimator::setDisableBackgroundThread(!saved);
  EXPECT_EQ(PXAnimator::disableBackgroundThread(), !saved);
  PXAnimator::setDisableBackgroundThread(saved);
}

TEST_F(AnimationTest, TracerRecordsOnlyWhenStarted) {
  auto a = PXBasicAnimation::animationWithPropertyNamed("positionX");
  a->setToValue(num(20));
  auto tracer = a->tracer();
  px_addAnimation(layer, a, "t");
  turn();
  advance(0.5);
  // Without `start()` the tracer records nothing, however long the animation runs.
  EXPECT_TRUE(tracer->allEvents().empty());

  auto b = PXBasicAnimation::animationWithPropertyNamed("positionX");
  b->setToValue(num(40));
  b->tracer()->start();
  px_addAnimation(layer, b, "t");
  turn();
  advance(0.5);
  auto events = b->tracer()->allEvents();
  ASSERT_GE(events.size(), 3u);
  // `b` has no from-value, so its first event is the read of the current value.
  EXPECT_EQ(events[0]->type(), kPXEventRead);  // the missing from-value
  EXPECT_EQ(b->tracer()->eventsWithType(kPXEventDidStart).size(), 1u);
  EXPECT_FALSE(b->tracer()->writeEvents().empty());
  // The trace ends with the stop event.
  EXPECT_EQ(events.back()->type(), kPXEventDidStop);
}

}  // namespace
}  // namespace anim
