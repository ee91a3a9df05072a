// The program itself (kdapp) in a window on a private X server with a window manager, against
// the sample service started here: the radio is started with clicks through the X server, then
// the program is ended in one of the ways a desktop ends it (the window manager closing the
// window, another client destroying the window or killing its connection, a signal, the X
// server dying), and it must end through its orderly path within a second (kEndSeconds, as long
// as a busy machine makes that much work take), with status 0 (1 once the display is lost), and
// leave its data folder as it was.
#include "tests/app/KdappOnADesktop.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/Slowdown.h"

namespace {

namespace fs = std::filesystem;

using apptest::Desktop;
using apptest::run;
using testsupport::Slowdown;
using testsupport::waitFor;

/// Every regular file under `dir` with its size.
std::map<std::string, uintmax_t> filesIn(const fs::path& dir) {
  std::map<std::string, uintmax_t> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = e.file_size();
  return files;
}

/// The longest an orderly end may take from the request to the exit on an idle machine. The
/// sanitizer build's leak check at exit takes most of a second by itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndSeconds = 3;
#else
constexpr double kEndSeconds = 1;
#endif

/// The program on a desktop, ended while the radio plays.
class KdappWindowTest : public apptest::KdappOnADesktop {
 protected:
  /// Ends the program with `end` and checks that it ends within the bound with `status`,
  /// its data folder whole.
  void expectOrderlyEnd(const std::function<void()>& end, int status) {
    const auto before = filesIn(folder_.dir() / "data");
    ASSERT_FALSE(before.empty());
    Slowdown slowdown;
    auto asked = std::chrono::steady_clock::now();
    end();
    bool ended = waitFor([&] { return !app_->running(); }, kEndSeconds * Slowdown::kMost);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    double factor = slowdown.stop();
    RecordProperty("end_seconds", std::to_string(seconds));
    RecordProperty("slowdown", std::to_string(factor));
    ASSERT_TRUE(ended) << "the program was still running " << seconds << " s after it was asked to end\n"
                       << folder_.output();
    EXPECT_LE(seconds, kEndSeconds * factor)
        << "the program ended " << seconds << " s after it was asked to, where a step needing the processor took "
        << factor << " times as long as on an idle machine\n"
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
