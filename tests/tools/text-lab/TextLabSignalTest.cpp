// The text lab's program in a real window, asked to end by a signal while its window sleeps
// with nothing to show.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbDisplay.h"

namespace {

namespace fs = std::filesystem;
using testsupport::installed;

class TextLabSignalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    output_ = fs::temp_directory_path() / ("text-lab-signal-" + std::to_string(getpid()) + ".txt");
  }
  void TearDown() override {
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
};

// No window manager and no pointer over the window: once shown, nothing comes from the display,
// so only the signal itself can wake the program.
TEST_P(TextLabSignalTest, ASignalEndsTheSleepingWindowAtOnce) {
  testsupport::ChildProcess lab({KD_TEXT_LAB_PATH, "--keyboard", "none"}, output_);
  ASSERT_GT(lab.pid(), 0);
  ASSERT_EQ(std::system("timeout 60 xdotool search --sync --onlyvisible --name '^Text lab$' > /dev/null"), 0)
      << output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(lab.running()) << "the text lab ended by itself\n" << output();

  kill(lab.pid(), GetParam());
  ASSERT_TRUE(testsupport::waitFor([&] { return !lab.running(); }, 10))
      << "the text lab was still running 10 s after the signal\n" << output();
  const int status = lab.status();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                 << output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output();
}

INSTANTIATE_TEST_SUITE_P(Signals, TextLabSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM  ? "Terminated"
                                              : info.param == SIGINT ? "Interrupted"
                                                                     : "HungUp");
                         });

}  // namespace
