// The text lab's window on a private X server when nothing changes: it shows no frames and its
// process sleeps, a blinking caret shows each of its frames once, and a key typed meanwhile is
// still taken at once.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/threads/RunLoopObserver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/input/Keyboard.h"
#include "platform/ui/input/menu/MenuController.h"
#include "tests/support/LoopWatch.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/text-lab/TLEditorPage.h"
#include "tools/text-lab/TLLabDelegate.h"
#include "tools/text-lab/TLLabRun.h"

extern char** environ;

namespace text_lab_idle_test {

using testsupport::LoopWatch;

using Clock = std::chrono::steady_clock;
constexpr const char* kTitle = "kd-text-lab-idle";

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

/// Wake-ups of the process's threads (voluntary context switches: a thread slept and was woken).
long threadWakeups() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw;
}

class TextLabIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    fd::RunLoopDriver::reset();  // real time: the X server delivers events when it does
    textlab::TLLabOptions options;
    options.keyboard = "none";
    ASSERT_TRUE(textlab::launchTextLab(options));
    auto lab = textlab::TLLabDelegate::current();
    ASSERT_TRUE(lab);
    host_ = std::make_unique<ui::WindowHost>();
    std::string error;
    ASSERT_TRUE(host_->open(kTitle, 1, &error)) << error;
    host_->run(0.2);
    lab->tabs()->setSelectedIndex(1);
    view_ = lab->editorPage()->textView();
    view_->setText(rt::String("idle"));
    ASSERT_TRUE(view_->becomeFirstResponder());
    host_->run(0.2);
  }
  void TearDown() override {
    if (other_) SDL_DestroyWindow(other_);
    if (host_) host_->close();
    host_.reset();
    ui::Keyboard::sharedKeyboard()->hide();
    ui::MenuController::sharedMenuController()->setMenuVisible(false);
    ui::Keyboard::sharedKeyboard()->setStyle(ui::KeyboardStyle::Simulated);
    ui::Application::sharedApplication()->resetForTesting();
    // A caret fade cut short leaves the shared animation runner's tick timer in the main loop,
    // due on the real clock: a later test on a virtual clock would never see it fire.
    fd::RunLoopDriver::reset();
  }
  bool focusLab() {
    const std::string focus = std::string("xdotool search --sync --name '^") + kTitle + "$' windowfocus --sync";
    return std::system(focus.c_str()) == 0;
  }
  /// Another window takes the keyboard focus: the lab is inactive and its caret solid.
  void focusElsewhere() {
    other_ = SDL_CreateWindow("other", 0, 0, 50, 50, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(other_);
    SDL_SetWindowInputFocus(other_);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (ui::Application::sharedApplication()->applicationState() == ui::ApplicationState::Active &&
           Clock::now() < deadline)
      host_->run(0.05);
    ASSERT_NE(ui::Application::sharedApplication()->applicationState(), ui::ApplicationState::Active);
  }

  testsupport::XvfbDisplay display_;
  std::unique_ptr<ui::WindowHost> host_;
  Ref<textview::DUDaviDira> view_;
  SDL_Window* other_ = nullptr;
};

}  // namespace text_lab_idle_test

using namespace text_lab_idle_test;

// Nothing changes: no frame is shown, the main loop does not wake by itself, and the process's
// threads hardly wake at all (not 60 times a second, nor on every reply the window gets).
TEST_F(TextLabIdleTest, AnIdleWindowShowsNothingAndSleeps) {
  ASSERT_NO_FATAL_FAILURE(focusElsewhere());
  host_->run(0.5);  // the last changes drawn
  LoopWatch watch(*host_);
  const long wakeups = threadWakeups();
  const double seconds = 1.5;
  host_->run(seconds);
  EXPECT_TRUE(watch.frameTimes.empty()) << watch.frameTimes.size() << " frames shown";
  EXPECT_LE(watch.wakeups, 3u) << "main-loop wake-ups in " << seconds << " s";
  EXPECT_LE(threadWakeups() - wakeups, 15) << "thread wake-ups in " << seconds << " s";
}

// The caret blinks by fading: each blink shows the fade's frames, each once as its step comes
// (not again before the loop sleeps), and nothing between the blinks; the loop wakes for those
// frames only.
TEST_F(TextLabIdleTest, ABlinkingCaretShowsEachFrameOnce) {
  ASSERT_TRUE(focusLab());
  auto caret = view_->selectionView()->caretView();
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (caret->alpha() > 0.5 && Clock::now() < deadline) host_->run(0.02);
  ASSERT_LT(caret->alpha(), 0.5) << "the focused editor's caret blinks";
  LoopWatch watch(*host_);
  const double seconds = 2;  // four blinks
  host_->run(seconds);
  watch.note();
  const double period = textview::DRTextSelectionView::kBlinkPeriod, fade = textview::DRTextSelectionView::kBlinkFade;
  const double blinks = seconds / period;
  // A fade's frames at 60 a second, and the frame that ends it.
  const double framesPerBlink = fade * 60 + 2;
  ASSERT_GE(watch.frameTimes.size(), size_t(blinks - 1)) << "the caret's blinks are shown";
  EXPECT_LE(double(watch.frameTimes.size()), blinks * framesPerBlink);
  // Each wake-up of the loop (a step of the fade) shows its frame once, however late the step
  // comes on a busy machine; a frame drawn again before the loop sleeps would make two.
  EXPECT_LE(watch.mostFramesInOneWake, 1u) << "frames shown in one wake-up of the loop";
  EXPECT_LE(double(watch.wakeups), blinks * (framesPerBlink + 2)) << "main-loop wake-ups in " << seconds << " s";
}

// With the loop asleep and nothing due (the caret held still, so that no blink wakes it), a key
// typed in the window is taken as soon as it comes, not when the loop would next have woken.
TEST_F(TextLabIdleTest, AKeyWakesTheSleepingWindowAtOnce) {
  ASSERT_TRUE(focusLab());
  host_->run(0.3);
  view_->selectionView()->setCaretBlinks(false);
  host_->run(0.1);
  // xdotool waits first, so that the key comes while the loop sleeps; it ends right after
  // sending it, and a thread notes when.
  pid_t pid = 0;
  const std::string line = "exec xdotool sleep 0.4 key --delay 0 x";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  const auto start = Clock::now();
  std::atomic<double> sentAt{-1};
  std::atomic<bool> sent{false};
  std::thread waiter([&] {
    int status = 0;
    waitpid(pid, &status, 0);
    sentAt = secondsSince(start);
    sent = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  });
  double arrived = -1;
  auto observer = fd::RunLoopObserver::create(fd::RunLoopBeforeWaiting, true, std::numeric_limits<int64_t>::max(),
                                              [&](fd::RunLoopObserver&, uint32_t) {
                                                if (arrived < 0 && view_->text() == rt::String("idlex"))
                                                  arrived = secondsSince(start);
                                              });
  fd::RunLoop::mainRunLoop()->addObserver(observer, rt::String(fd::NSRunLoopCommonModes));
  const double seconds = 4;
  host_->run(seconds);
  observer->invalidate();
  waiter.join();
  ASSERT_TRUE(sent) << "xdotool failed";
  EXPECT_EQ(view_->text().utf8(), "idlex");
  ASSERT_GE(arrived, 0) << "the key was not taken while the loop ran";
  // Unwatched, the key would wait for the run's end (over 3 s); the bound leaves a busy machine
  // room, and says nothing finer than that (a frame tick would pass it too).
  EXPECT_LT(arrived - sentAt, 1.0) << "the key was taken " << arrived - sentAt << " s after xdotool ended";
}
