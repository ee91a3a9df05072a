// The program itself (kdapp) in a window on a private X server with a window manager, against
// the sample service started here: the radio is started with clicks through the X server, then
// the program is ended in one of the ways a desktop ends it (the window manager closing the
// window, another client destroying the window or killing its connection, a signal, the X
// server dying), and it must end through its orderly path within a second (kEndSeconds), with
// status 0 (1 once the display is lost), and leave its data folder as it was.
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
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/XWindowCapture.h"
#include "tests/support/XvfbDisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using testsupport::ChildProcess;
using testsupport::installed;
using testsupport::waitFor;

/// Runs a command to its end, at most `seconds`; true when it succeeded.
bool run(const std::vector<std::string>& args, double seconds = 20) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The names of a process's threads.
std::vector<std::string> threadNames(pid_t pid) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    if (std::getline(in, name)) names.push_back(name);
  }
  return names;
}

/// Every regular file under `dir` with its size.
std::map<std::string, uintmax_t> filesIn(const fs::path& dir) {
  std::map<std::string, uintmax_t> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = e.file_size();
  return files;
}

/// The X server as the test sees it: the program's window found by its process id, its
/// pixels, and whether a window manager runs.
using Desktop = testsupport::XWindowCapture;

bool near(int64_t pixel, int grey) {
  if (pixel < 0) return false;
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - grey) > 3) return false;
  return true;
}

/// The longest an orderly end may take from the request to the exit. The sanitizer build's
/// leak check at exit takes most of a second by itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndSeconds = 3;
#else
constexpr double kEndSeconds = 1;
#endif

/// The program on a desktop with a window manager, playing the radio as a user gets it to.
class KdappWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (access(kWindowManager, X_OK) != 0) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    std::string error;
    ASSERT_TRUE(folder_.start("kdapp-close", &error)) << error;
    ASSERT_TRUE(desktop_.opened());
    windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{kWindowManager, "--sm-disable"},
                                                    folder_.dir() / "window-manager.txt");
    ASSERT_TRUE(waitFor([&] { return desktop_.managed() || !windowManager_->running(); }, 30) &&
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
    const std::string host = folder_.host();
    app_ = std::make_unique<ChildProcess>(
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
    // Sound goes out through the audio output's thread, whichever device it is (null here).
    auto playing = [&] {
      for (const auto& name : threadNames(app_->pid()))
        if (name == "mpv/ao") return true;
      return false;
    };
    ASSERT_TRUE(waitFor(playing, 30)) << "the radio did not start\n" << folder_.output();
  }

  /// Ends the program with `end` and checks that it ends within the bound with `status`,
  /// its data folder whole.
  void expectOrderlyEnd(const std::function<void()>& end, int status) {
    const auto before = filesIn(folder_.dir() / "data");
    ASSERT_FALSE(before.empty());
    auto asked = std::chrono::steady_clock::now();
    end();
    bool ended = waitFor([&] { return !app_->running(); }, kEndSeconds);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    ASSERT_TRUE(ended) << "the program was still running " << seconds << " s after it was asked to end\n"
                       << folder_.output();
    EXPECT_TRUE(WIFEXITED(app_->status()))
        << "ended by signal " << (WIFSIGNALED(app_->status()) ? WTERMSIG(app_->status()) : 0) << "\n"
        << folder_.output();
    if (WIFEXITED(app_->status())) {
      EXPECT_EQ(WEXITSTATUS(app_->status()), status) << folder_.output();
    }
    // Everything written while it ran is still there, whole.
    const auto after = filesIn(folder_.dir() / "data");
    for (const auto& [path, size] : before) {
      auto it = after.find(path);
      ASSERT_NE(it, after.end()) << path << " is gone";
      EXPECT_GE(it->second, size) << path;
    }
    EXPECT_TRUE(after.count(".local/share/kestrel-district/kdapp.log"));
  }

  static constexpr const char* kWindowManager = "/usr/bin/openbox";
  testsupport::XvfbDisplay display_;
  Desktop desktop_;
  apptest::ProgramFolder folder_;
  std::unique_ptr<ChildProcess> windowManager_;
  std::unique_ptr<ChildProcess> app_;
  Window window_ = 0;
};

// Another client destroying the window while the radio plays: the window manager has marked the
// window's state, and the state's deletion with the window comes after the window is gone.
// Whether taking down such a window waited for good depended on leftovers in memory, so the
// program is started, played and closed several times over.
TEST_F(KdappWindowTest, DestroyedByAnotherClientWhileTheRadioPlaysItEndsEveryTime) {
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    ASSERT_NO_FATAL_FAILURE(startRadio());
    ASSERT_NO_FATAL_FAILURE(
        expectOrderlyEnd([&] { ASSERT_TRUE(run({"xdotool", "windowclose", std::to_string(window_)})); }, 0));
    app_.reset();
  }
}

/// A way to end the program while it plays, and the exit status it must end with.
struct Ending {
  const char* name;
  // Ends it: the desktop, the program's window, its process and the X server's process.
  std::function<void(Desktop&, Window, pid_t, pid_t)> end;
  int status;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class WindowCloseWhilePlayingTest : public KdappWindowTest, public ::testing::WithParamInterface<Ending> {};

// The radio plays when the program is ended: playback stops, the media engine and the font
// machinery beneath it end in order, and the program exits with its status and its files in
// place, whatever ended it.
TEST_P(WindowCloseWhilePlayingTest, EndingItWhileTheRadioPlaysExitsInOrderAndKeepsTheDataFolder) {
  const Ending& ending = GetParam();
  ASSERT_NO_FATAL_FAILURE(startRadio());
  expectOrderlyEnd([&] { ending.end(desktop_, window_, app_->pid(), display_.pid()); }, ending.status);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WindowCloseWhilePlayingTest,
    ::testing::Values(
        // Alt+F4, which the window manager turns into its request to close.
        Ending{"WindowManagerCloses",
               [](Desktop&, Window w, pid_t, pid_t) {
                 EXPECT_TRUE(run({"xdotool", "windowactivate", "--sync", std::to_string(w), "key", "alt+F4"}));
               },
               0},
        Ending{"AnotherClientDestroysTheWindow",
               [](Desktop&, Window w, pid_t, pid_t) { EXPECT_TRUE(run({"xdotool", "windowclose", std::to_string(w)})); },
               0},
        // As xkill does.
        Ending{"AnotherClientKillsItsConnection",
               [](Desktop&, Window w, pid_t, pid_t) { EXPECT_TRUE(run({"xdotool", "windowkill", std::to_string(w)})); },
               1},
        Ending{"Terminated", [](Desktop&, Window, pid_t app, pid_t) { kill(app, SIGTERM); }, 0},
        Ending{"Interrupted", [](Desktop&, Window, pid_t app, pid_t) { kill(app, SIGINT); }, 0},
        // The terminal that started it closes.
        Ending{"HungUp", [](Desktop&, Window, pid_t app, pid_t) { kill(app, SIGHUP); }, 0},
        Ending{"TheXServerDies",
               [](Desktop& d, Window, pid_t, pid_t server) {
                 d.close();
                 kill(server, SIGKILL);
               },
               1}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
