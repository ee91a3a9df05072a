/*
 * Tests a display link that calls a target's selector or a block on the screen's refresh, driven
 * by a virtual-clock run loop. They cover the firing rate and timestamps, pausing, frame
 * intervals, run loop modes, invalidation, a weakly held target, manual ticks and the loop's next
 * deadline while paused. FrameCounter registers a step: method that counts each call and records
 * the sending link and its timestamp. The fixture switches to the virtual clock before each test
 * and, afterwards, commits the open transaction before resetting the driver.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/layer/DisplayLink.h"
#include "platform/ui/layer/Layer.h"
#include "platform/ui/layer/Transaction.h"

using namespace ui;

namespace {

class FrameCounter : public rt::Object {
  RT_CLASS(FrameCounter, rt::Object)
 public:
  void init() {}
  void step(rt::Id sender) {
    ++frames;
    // If the sender is not a DisplayLink the cast yields null, and no timestamp is recorded for
    // that call.
    last = std::dynamic_pointer_cast<DisplayLink>(sender);
    if (last) stamps.push_back(last->timestamp());
  }
  int frames = 0;
  Ref<DisplayLink> last;
  std::vector<double> stamps;
};
// Registers step: so that the selector passed to displayLinkWithTarget resolves to this method.
RT_IMPLEMENT(FrameCounter) { c.method("step:", &FrameCounter::step); }

class DisplayLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { fd::RunLoopDriver::useVirtualClock(); }
  void TearDown() override {
    Transaction::flush();
    fd::RunLoopDriver::reset();
  }
};

}  // namespace

TEST_F(DisplayLinkTest, FiresSixtyTimesASecondWithTimestamps) {
  auto counter = rt::make<FrameCounter>();
  auto link = DisplayLink::displayLinkWithTarget(counter, rt::sel("step:"));
  link->addToRunLoop(fd::RunLoop::mainRunLoop(), fd::NSRunLoopCommonModes);
  fd::RunLoopDriver::advance(1.0);
  EXPECT_NEAR(counter->frames, 60, 1);
  EXPECT_EQ(counter->last, link);
  ASSERT_GE(counter->stamps.size(), 2u);
  // Consecutive timestamps lie one refresh period apart, 1/60 s, within 1e-6.
  EXPECT_NEAR(counter->stamps[1] - counter->stamps[0], 1.0 / 60, 1e-6);
  EXPECT_NEAR(link->duration(), 1.0 / 60, 1e-12);
  counter->last = nullptr;  // the target must not keep the link alive in this test
  link->invalidate();
}

TEST_F(DisplayLinkTest, PausedIntervalsModesAndInvalidation) {
  // Half a second at 60 Hz gives 30 frames. An interval of 2 gives 15. A link added only to the
  // default mode gets none while the loop runs in tracking mode, and one added for the common
  // modes still gets 30.
  struct Case {
    bool paused;
    int64_t interval;
    const char* addMode;
    const char* runMode;
    int expected;
  } cases[] = {
      {false, 1, fd::NSDefaultRunLoopMode, fd::NSDefaultRunLoopMode, 30},
      {true, 1, fd::NSDefaultRunLoopMode, fd::NSDefaultRunLoopMode, 0},
      {false, 2, fd::NSDefaultRunLoopMode, fd::NSDefaultRunLoopMode, 15},
      {false, 1, fd::NSDefaultRunLoopMode, fd::UITrackingRunLoopMode, 0},
      {false, 1, fd::NSRunLoopCommonModes, fd::UITrackingRunLoopMode, 30},
  };
  for (auto& c : cases) {
    int frames = 0;
    auto link = DisplayLink::displayLinkWithBlock([&](DisplayLink&) { ++frames; });
    link->setPaused(c.paused);
    link->setFrameInterval(c.interval);
    link->addToRunLoop(fd::RunLoop::mainRunLoop(), c.addMode);
    fd::RunLoopDriver::advance(0.5, c.runMode);
    EXPECT_NEAR(frames, c.expected, 1) << c.interval << c.runMode;
    link->invalidate();
    // After invalidate, a further half second adds no frames.
    int before = frames;
    fd::RunLoopDriver::advance(0.5, c.runMode);
    EXPECT_EQ(frames, before);
  }
}

TEST_F(DisplayLinkTest, HoldsItsTargetWeaklyAndTicksByHand) {
  auto counter = rt::make<FrameCounter>();
  auto link = DisplayLink::displayLinkWithTarget(counter, rt::sel("step:"));
  // A manual tick calls the target once and sets timestamp 5 and duration 0.5, which makes
  // targetTimestamp 5 + 0.5 = 5.5.
  link->tick(5.0, 0.5);
  EXPECT_EQ(counter->frames, 1);
  EXPECT_EQ(link->timestamp(), 5.0);
  EXPECT_EQ(link->duration(), 0.5);
  EXPECT_EQ(link->targetTimestamp(), 5.5);
  counter->last = nullptr;
  link->addToRunLoop(fd::RunLoop::mainRunLoop(), fd::NSDefaultRunLoopMode);
  Weak<FrameCounter> weak = counter;
  // Dropping the test's only strong reference expires the weak one, showing the link does not keep
  // its target alive.
  counter.reset();
  EXPECT_TRUE(weak.expired());
  fd::RunLoopDriver::advance(0.1);
  EXPECT_FALSE(link->isValid());  // a gone target ends the link
  // A preferred 30 fps against the 60 Hz refresh gives a frame interval of 60 / 30 = 2.
  link->setPreferredFramesPerSecond(30);
  EXPECT_EQ(link->frameInterval(), 2);
}

// Paused, a link leaves its loop nothing to wake for, whether paused before or after it was
// added; resumed, its frames come again on the display's refresh.
TEST_F(DisplayLinkTest, APausedLinkLeavesTheLoopNothingDueAndResumesOnTheRefresh) {
  auto loop = fd::RunLoop::mainRunLoop();
  const rt::String mode(fd::NSDefaultRunLoopMode);
  // Runs the checks once with the link paused before it is added and once with it paused only
  // after.
  for (bool pausedFirst : {true, false}) {
    int frames = 0;
    auto link = DisplayLink::displayLinkWithBlock([&](DisplayLink&) { ++frames; });
    if (pausedFirst) link->setPaused(true);
    link->addToRunLoop(loop, mode);
    link->setPaused(true);
    // HUGE_VAL means the loop has no deadline for this mode.
    EXPECT_EQ(loop->nextDeadline(mode), HUGE_VAL) << pausedFirst;
    fd::RunLoopDriver::advance(0.5);
    EXPECT_EQ(frames, 0);
    link->setPaused(false);
    const double next = loop->nextDeadline(mode), period = 1.0 / DisplayLink::kRefreshRate;
    ASSERT_LE(next - CACurrentMediaTime(), period + 1e-9);
    // Besides being at most one period away, the first deadline after resuming is a whole multiple
    // of the period.
    EXPECT_NEAR(std::remainder(next, period), 0, 1e-6) << "the first frame falls on the refresh";
    fd::RunLoopDriver::advance(0.5);
    EXPECT_NEAR(frames, 30, 1);
    link->invalidate();
    // Invalidating a link that is running also leaves the loop with no deadline.
    EXPECT_EQ(loop->nextDeadline(mode), HUGE_VAL);
  }
}
