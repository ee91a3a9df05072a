// The program (kdapp) in a window, with no output named, where a sound server answers: a
// PulseAudio server of the test's own with a null sink, in a private runtime folder, no
// PipeWire daemon and no sound card that opens. The radio plays through the server, and the
// terminal holds only the program's own lines.
#include "tests/app/KdappOnADesktop.h"

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/SoundSetup.h"

namespace {

/// What a command prints to its standard output.
std::string outputOf(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

class WindowSoundTest : public apptest::KdappOnADesktop {};

TEST_F(WindowSoundTest, TheRadioPlaysThroughTheSoundServerAndTheTerminalHoldsOnlyTheProgramsLines) {
  testsupport::ScopedEnvironment env;
  testsupport::useSoundCard(env, folder_.dir(), false);
  testsupport::PulseServer server(env, folder_.dir());
  if (!server.installed()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(server.running()) << "the sound server did not start";
  if (!testsupport::installed("pactl")) GTEST_SKIP() << "pactl is not installed";
  env.set("KD_AUDIO_OUTPUT", std::nullopt);
  ASSERT_NO_FATAL_FAILURE(startRadio());

  // The server plays a stream of the program's.
  const std::string pid = "application.process.id = \"" + std::to_string(app_->pid()) + "\"";
  std::string streams;
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return (streams = outputOf("pactl list sink-inputs 2>&1")).find(pid) != std::string::npos; }, 15))
      << streams;

  kill(app_->pid(), SIGTERM);
  ASSERT_TRUE(testsupport::waitFor([&] { return !app_->running(); }, 10)) << "the program did not end";
  const std::string output = folder_.output();
  std::istringstream lines(output);
  std::string line, others;
  while (std::getline(lines, line))
    if (line.rfind("log: ", 0) != 0 && line != "window open (close it to quit)") others += line + "\n";
  EXPECT_EQ(others, "") << output;
}

}  // namespace
