// The program itself (kdapp) in a window on a private X server, against the sample service
// started here: a list is shown, a page with a player is opened over it and left by its back
// button, and once the page's slide has ended the window shows the list exactly as before.
// Each click is followed by a wait for the screen it leads to (a busy machine serves clicks
// late), and the window is pictured only once it has stayed the same for a while, a while that
// grows with how slow the machine is. The pictures go to KD_ARTIFACT_DIR when it is set (and to
// the temporary folder on a failure).
#include <gtest/gtest.h>

// Before the X headers, whose macros (None) would replace names of the service's options.
#include "tests/app/ProgramFolder.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Slowdown.h"
#include "tests/support/XWindowCapture.h"
#include "tests/support/XvfbDisplay.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ChildProcess;
using testsupport::installed;
using testsupport::waitFor;
using testsupport::WindowPicture;

struct Point {
  int x, y;
};

using Screen = bool (*)(const WindowPicture&);

/// A click and the screen it leads to.
struct Step {
  Point at;
  Screen shows;
  const char* screen;
};

/// A way to a page with a player and back: the clicks from the start to the list, the click
/// that opens the page, what is done on it, and the back button.
struct Visit {
  const char* name;
  std::vector<Step> toList;
  Point open;
  std::vector<Point> onPage;  // each followed by a second and a half of play
  Point back;
};

void PrintTo(const Visit& visit, std::ostream* out) { *out << visit.name; }

bool near(uint32_t pixel, int grey, int tolerance = 6) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - grey) > tolerance) return false;
  return true;
}

bool red(uint32_t pixel) { return ((pixel >> 16) & 0xff) > 150 && ((pixel >> 8) & 0xff) < 90 && (pixel & 0xff) < 90; }

/// How many pixels of the box from (x0, y0) to (x1, y1) are the tabs' and titles' red.
int redIn(const WindowPicture& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += red(p.at(x, y));
  return n;
}

/// The tab bar with the tab at `x` chosen: its icon red, the others' grey.
bool tabChosen(const WindowPicture& p, int x) {
  if (p.empty()) return false;
  for (int tab : {47, 140, 234, 328})
    if ((redIn(p, tab - 10, 624, tab + 10, 644) > 20) != (tab == x)) return false;
  return true;
}

/// The home screen's tab.
bool homeShown(const WindowPicture& p) { return tabChosen(p, 47); }

/// The audio-visual tab's list of the channel whose title is at `titleX` (the title red, the
/// other's not), its first row's picture drawn: colours of its own, not the loading screen's
/// greys or a row's white.
bool videoListShown(const WindowPicture& p, int titleX) {
  if (!tabChosen(p, 140)) return false;
  for (int title : {94, 187})
    if ((redIn(p, title - 35, 32, title + 35, 52) > 20) != (title == titleX)) return false;
  int colourful = 0, samples = 0;
  for (int y = 110; y <= 300; y += 19)
    for (int x = 15; x <= 360; x += 23, ++samples) {
      const uint32_t c = p.at(x, y);
      const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
      colourful += std::max({r, g, b}) - std::min({r, g, b}) > 30;
    }
  return colourful * 3 > samples;
}

bool newsVideosShown(const WindowPicture& p) { return videoListShown(p, 94); }
bool featureVideosShown(const WindowPicture& p) { return videoListShown(p, 187); }

/// The video page: its dark translucent bar over black along the top, black below.
bool videoPageShown(const WindowPicture& p) {
  return !p.empty() && near(p.at(200, 10), 32) && near(p.at(200, 400), 0) && near(p.at(10, 600), 0);
}

/// The welcome's skip button, red over the welcome's picture, beside its title.
bool skipShown(const WindowPicture& p) {
  if (p.empty()) return false;
  const uint32_t pixel = p.at(297, 33);
  return ((pixel >> 16) & 0xff) > 150 && ((pixel >> 8) & 0xff) < 80 && (pixel & 0xff) < 80;
}

void writePNG(const WindowPicture& p, const fs::path& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
  auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = p.at(x, y);
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

/// The rows of `a` that differ from `b` beyond `tolerance`, as "first-last" runs.
std::string differingRows(const WindowPicture& a, const WindowPicture& b, int tolerance) {
  std::ostringstream out;
  int start = -1;
  for (int y = 0; y <= a.height; ++y) {
    bool differs = false;
    for (int x = 0; y < a.height && x < a.width && !differs; ++x)
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a.at(x, y) >> shift) & 0xff) - static_cast<int>((b.at(x, y) >> shift) & 0xff)) >
            tolerance)
          differs = true;
    if (differs && start < 0) start = y;
    if (!differs && start >= 0) {
      out << start << "-" << y - 1 << " ";
      start = -1;
    }
  }
  return out.str();
}

class WindowAfterBackTest : public ::testing::TestWithParam<Visit> {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    std::string error;
    ASSERT_TRUE(folder_.start("kdapp-back", &error)) << error;
  }
  void TearDown() override { folder_.stop(); }
  bool click(Window w, Point p) {
    const std::string line = "xdotool mousemove --window " + std::to_string(w) + " " + std::to_string(p.x) + " " +
                             std::to_string(p.y) + " click 1";
    return std::system(line.c_str()) == 0;
  }
  /// The window once it has shown the same pixels for `quiet` seconds on an idle machine, that
  /// many times longer as a step needing the processor takes longer meanwhile (a busy machine
  /// draws a slide's frames further apart); empty when it did not settle within `seconds`.
  WindowPicture settled(Window w, double quiet = 1.2, double seconds = 90) {
    testsupport::Slowdown slowdown;
    WindowPicture last = capture_.capture(w);
    auto since = std::chrono::steady_clock::now();
    const bool quietened = waitFor(
        [&] {
          WindowPicture now = capture_.capture(w);
          if (now.empty() || !(now == last)) {
            last = std::move(now);
            since = std::chrono::steady_clock::now();
            return false;
          }
          return std::chrono::steady_clock::now() - since > std::chrono::duration<double>(quiet * slowdown.sofar());
        },
        seconds);
    return quietened ? last : WindowPicture{};
  }

  testsupport::XvfbDisplay display_;
  testsupport::XWindowCapture capture_;
  apptest::ProgramFolder folder_;
};

TEST_P(WindowAfterBackTest, TheListAfterBackShowsWhatItShowedBefore) {
  const Visit& visit = GetParam();
  ASSERT_TRUE(capture_.opened());
  const std::string host = folder_.host();
  ChildProcess app({KD_KDAPP_PATH, "--content-host", host, "--video-host", host, "--data-dir", (folder_.dir() / "data").string()},
                   folder_.dir() / "output.txt");
  ASSERT_GT(app.pid(), 0);
  Window w = 0;
  ASSERT_TRUE(waitFor([&] { return !app.running() || (w = capture_.windowOf(app.pid())) != 0; }, 60) && w) << folder_.output();
  // The welcome's skip button comes with its answer, which a busy machine may give after a
  // quiet second; the button then leads on. Looked up again: a window found before its first
  // frame may have been replaced.
  settled(w, 1.2, 30);
  if (Window now = capture_.windowOf(app.pid())) w = now;
  ASSERT_TRUE(waitFor([&] { return skipShown(capture_.capture(w)); }, 30)) << "the welcome showed no skip button\n"
                                                                             << folder_.output();
  for (const Step& step : visit.toList) {
    ASSERT_TRUE(click(w, step.at));
    ASSERT_TRUE(waitFor([&] { return step.shows(capture_.capture(w)); }, 90))
        << "the " << step.screen << " did not show\n" << folder_.output();
  }
  const WindowPicture before = settled(w);
  ASSERT_FALSE(before.empty()) << "the list did not settle\n" << folder_.output();
  ASSERT_TRUE(visit.toList.back().shows(before)) << "the list changed while it settled";

  ASSERT_TRUE(click(w, visit.open));
  ASSERT_TRUE(waitFor([&] { return videoPageShown(capture_.capture(w)); }, 30)) << "the video page did not open\n"
                                                                                 << folder_.output();
  settled(w, 0.5, 30);
  for (Point p : visit.onPage) {
    ASSERT_TRUE(click(w, p));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  ASSERT_TRUE(click(w, visit.back));
  ASSERT_TRUE(waitFor([&] { return !videoPageShown(capture_.capture(w)); }, 30)) << "the video page stayed";
  const WindowPicture after = settled(w);
  ASSERT_TRUE(app.running()) << folder_.output();
  ASSERT_FALSE(after.empty()) << "the list did not settle after the page";

  // Clipped redraws of a scaled picture may round a channel by a step; a stale band of the page
  // differs by far more.
  const size_t differing = after.differingFrom(before, 2);
  const char* artifacts = std::getenv("KD_ARTIFACT_DIR");
  if (artifacts || differing) {
    fs::path out = artifacts ? fs::path(artifacts) : fs::temp_directory_path();
    writePNG(before, out / (std::string("after-back-") + visit.name + "-before.png"));
    writePNG(after, out / (std::string("after-back-") + visit.name + "-after.png"));
  }
  EXPECT_EQ(differing, 0u) << "rows " << differingRows(after, before, 2);
}

constexpr Point kBack{32, 42}, kPlay{187, 168};
const Step kSkip{{318, 39}, homeShown, "home screen"};
const Step kVideoTab{{140, 642}, newsVideosShown, "television news list"};
const Step kFeatures{{187, 42}, featureVideosShown, "feature video list"};

INSTANTIATE_TEST_SUITE_P(
    Visits, WindowAfterBackTest,
    ::testing::Values(Visit{"NewsVideo", {kSkip, kVideoTab}, {187, 200}, {}, kBack},
                      Visit{"NewsVideoPlayed", {kSkip, kVideoTab}, {187, 200}, {kPlay}, kBack},
                      Visit{"FeatureVideo", {kSkip, kVideoTab, kFeatures}, {187, 300}, {}, kBack}),
    [](const ::testing::TestParamInfo<Visit>& info) { return std::string(info.param.name); });

}  // namespace
