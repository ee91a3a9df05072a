// The application in a window on a private X server, left alone on one of its tabs: the video
// list and the supplement show no frame and their main loop sleeps; the home screen and the
// travel tab show their carousels' turns, and between the turns the loop sleeps too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "tests/app/AppInWindow.h"
#include "tests/support/LoopWatch.h"
#include "tests/support/XvfbDisplay.h"

namespace {

using testsupport::LoopWatch;

struct IdleScreen {
  const char* name;
  gfx::Point tab;   // its button in the tab bar
  bool carousel;    // a carousel turns on it
};

void PrintTo(const IdleScreen& screen, std::ostream* out) { *out << screen.name; }

class AppIdleTest : public ::testing::TestWithParam<IdleScreen> {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    std::string error;
    ASSERT_TRUE(app_.start(&error)) << error;
  }
  void TearDown() override { app_.stop(); }
  /// Shows the tab of `button` and waits until its loads, pictures and progress display are
  /// done: no frame for a second and a half (a carousel's turn takes a fraction of one).
  bool show(gfx::Point button) {
    app_.host().tap(button);
    auto& host = app_.host();
    uint64_t frames = host.framesShown();
    auto quietSince = std::chrono::steady_clock::now();
    return app_.runUntil(
        [&] {
          if (host.framesShown() != frames) {
            frames = host.framesShown();
            quietSince = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(1500);
        },
        30);
  }

  testsupport::XvfbDisplay display_;
  apptest::AppInWindow app_;
};

// A carousel turns a page every 5 s; a watch of 6 s holds at least one turn of every carousel,
// shown or not. Every wake-up of the main loop must belong to a frame shown (a turn's), save a
// few strays (not 60 a second, nor a turn of a carousel nobody sees).
TEST_P(AppIdleTest, OnlyACarouselsTurnWakesTheIdleScreen) {
  const IdleScreen& screen = GetParam();
  ASSERT_TRUE(show(screen.tab)) << "the tab kept drawing";
  // A load may still end without a frame (an answer that changes nothing shown, the network
  // indicator's delay after it); on a busy machine that comes after the quiet above.
  app_.host().run(1);
  LoopWatch watch(app_.host());
  const double seconds = 6;
  app_.host().run(seconds);
  watch.note();
  size_t stray = 0;
  for (double wake : watch.wakeTimes) {
    if (wake >= seconds - 0.05) continue;  // the end of the watch itself
    bool nearAFrame = std::any_of(watch.frameTimes.begin(), watch.frameTimes.end(),
                                  [&](double frame) { return std::abs(frame - wake) < 0.5; });
    if (!nearAFrame) ++stray;
  }
  EXPECT_LE(stray, 2u) << watch.wakeups << " main-loop wake-ups in " << seconds << " s, " << watch.frameTimes.size()
                       << " frames";
  if (screen.carousel) {
    // At least one turn was shown, each of a second at most.
    EXPECT_GE(watch.frameTimes.size(), 2u) << "the carousel turns";
    EXPECT_LE(watch.frameTimes.size(), 2 * 60u);
  } else {
    EXPECT_TRUE(watch.frameTimes.empty()) << watch.frameTimes.size() << " frames shown";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, AppIdleTest,
                         ::testing::Values(IdleScreen{"Home", {47, 642}, true},
                                           IdleScreen{"VideoList", {140, 642}, false},
                                           IdleScreen{"Travel", {235, 642}, true},
                                           IdleScreen{"Supplement", {328, 642}, false}),
                         [](const ::testing::TestParamInfo<IdleScreen>& info) { return std::string(info.param.name); });

}  // namespace
