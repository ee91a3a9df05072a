#pragma once
// The program itself (kdapp) in a window on a private X server with a window manager, against
// the sample service started here, and the radio started with clicks through the X server as a
// user starts it. The window tests that end the program and those that listen to it share it.
#include <gtest/gtest.h>

// Before the X headers, whose macros (None) would replace names of the service's options.
#include "tests/app/ProgramFolder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/XWindowCapture.h"
#include "tests/support/XvfbDisplay.h"

namespace apptest {

/// Runs a command to its end, at most `seconds`; true when it succeeded.
inline bool run(const std::vector<std::string>& args, double seconds = 20) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  bool ended = testsupport::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The names of a process's threads.
inline std::vector<std::string> threadNames(pid_t pid) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    if (std::getline(in, name)) names.push_back(name);
  }
  return names;
}

/// Whether `pixel` (X's 0xRRGGBB, negative when unread) is the grey `grey`, give or take 3.
inline bool near(int64_t pixel, int grey) {
  if (pixel < 0) return false;
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - grey) > 3) return false;
  return true;
}

/// The X server as the test sees it: the program's window found by its process id, its
/// pixels, and whether a window manager runs.
using Desktop = testsupport::XWindowCapture;

/// The program on a desktop with a window manager, playing the radio as a user gets it to.
class KdappOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!testsupport::installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (access(kWindowManager, X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    std::string error;
    ASSERT_TRUE(folder_.start("kdapp-window", &error)) << error;
    ASSERT_TRUE(desktop_.opened());
    windowManager_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{kWindowManager, "--sm-disable"}, folder_.dir() / "window-manager.txt");
    ASSERT_TRUE(testsupport::waitFor([&] { return desktop_.managed() || !windowManager_->running(); }, 30) &&
                windowManager_->running())
        << "the window manager did not start";
  }
  void TearDown() override {
    app_.reset();
    windowManager_.reset();
    folder_.stop();
  }

  /// Starts the program and plays the radio: past the welcome, to the audio-visual tab, its
  /// radio page and the audio box's play button. Sets `app_` and `window_`.
  void startRadio() {
    using testsupport::waitFor;
    const std::string host = folder_.host();
    app_ = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{KD_KDAPP_PATH, "--content-host", host, "--video-host", host, "--data-dir",
                                 (folder_.dir() / "data").string()},
        folder_.dir() / "output.txt");
    ASSERT_GT(app_->pid(), 0);
    Window& w = window_;
    w = 0;
    ASSERT_TRUE(waitFor([&] { return !app_->running() ? true : (w = desktop_.windowOf(app_->pid())) != 0; }, 60) && w)
        << folder_.output();
    auto click = [&](int x, int y) {
      return run({"xdotool", "mousemove", "--window", std::to_string(w), std::to_string(x), std::to_string(y),
                  "click", "1"});
    };
    // The radio page's idle audio box: a light grey bar holding a white disc with a dark
    // triangle at (30, 162).
    auto radioShown = [&] {
      return near(desktop_.pixel(w, 100, 162), 237) && near(desktop_.pixel(w, 30, 162), 51) &&
             near(desktop_.pixel(w, 30, 150), 255);
    };
    // Each click is harmless on the screens before its own, so the round repeats until the page
    // shows.
    const std::pair<int, int> steps[] = {{318, 39}, {140, 642}, {280, 42}};
    bool shown = waitFor(
        [&, step = size_t(0)]() mutable {
          // Looked up each round: a window found before its first frame may have been replaced.
          if (Window now = desktop_.windowOf(app_->pid())) w = now;
          if (radioShown()) return true;
          if (!app_->running()) return true;
          click(steps[step].first, steps[step].second);
          step = (step + 1) % std::size(steps);
          std::this_thread::sleep_for(std::chrono::milliseconds(400));
          return false;
        },
        90);
    ASSERT_TRUE(shown && app_->running()) << folder_.output();
    ASSERT_TRUE(click(30, 162));
    // Sound goes out through the audio output's thread, whichever device it is.
    auto playing = [&] {
      for (const auto& name : threadNames(app_->pid()))
        if (name == "mpv/ao") return true;
      return false;
    };
    ASSERT_TRUE(waitFor(playing, 30)) << "the radio did not start\n" << folder_.output();
  }

  static constexpr const char* kWindowManager = "/usr/bin/openbox";
  testsupport::XvfbDisplay display_;
  Desktop desktop_;
  ProgramFolder folder_;
  std::unique_ptr<testsupport::ChildProcess> windowManager_;
  std::unique_ptr<testsupport::ChildProcess> app_;
  Window window_ = 0;
};

}  // namespace apptest
