// The text lab's program in a real window, asked to end by a signal while its window sleeps
// with nothing to show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/XvfbDisplay.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

/// Waits for `pid` at most `seconds`; its wait status, or -1 when it is still running.
int waitForEnd(pid_t pid, double seconds) {
  auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

class TextLabSignalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    output_ = fs::temp_directory_path() / ("text-lab-signal-" + std::to_string(getpid()) + ".txt");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove(output_, ec);
  }
  std::string output() const {
    std::ifstream in(output_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testsupport::XvfbDisplay display_;
  fs::path output_;
  pid_t pid_ = 0;
};

// No window manager and no pointer over the window: once shown, nothing comes from the display,
// so only the signal itself can wake the program.
TEST_P(TextLabSignalTest, ASignalEndsTheSleepingWindowAtOnce) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const char* argv[] = {KD_TEXT_LAB_PATH, "--keyboard", "none", nullptr};
  int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  ASSERT_EQ(std::system("timeout 60 xdotool search --sync --onlyvisible --name '^Text lab$' > /dev/null"), 0)
      << output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the text lab ended by itself\n" << output();

  kill(pid_, GetParam());
  int status = waitForEnd(pid_, 10);
  ASSERT_NE(status, -1) << "the text lab was still running 10 s after the signal\n" << output();
  pid_ = 0;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                 << output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output();
}

INSTANTIATE_TEST_SUITE_P(Signals, TextLabSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Terminated" : "Interrupted");
                         });

}  // namespace
