// The program (kdapp --headless) playing a script that starts the radio, on sound setups made
// here: a sound card that is a real ALSA device writing to a file (which shows whether sound
// reached it), or one that cannot open; sound servers are pointed at nothing. A headless run
// makes pictures: it plays silently, and says nothing about sound, unless KD_AUDIO_OUTPUT
// names an output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/app/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SoundSetup.h"

namespace {

namespace fs = std::filesystem;

struct SoundCase {
  const char* name;
  std::optional<std::string> named;  // KD_AUDIO_OUTPUT; unset when empty
  bool card;                         // a sound card that opens (else one that does not)
  bool heard;                        // sound reaches the card
};

void PrintTo(const SoundCase& c, std::ostream* out) { *out << c.name; }

class HeadlessSoundTest : public ::testing::TestWithParam<SoundCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(folder_.start(std::string("kdapp-sound-") + GetParam().name, &error)) << error;
  }
  void TearDown() override { folder_.stop(); }

  apptest::ProgramFolder folder_;
};

TEST_P(HeadlessSoundTest, TheRadioPlaysSilentlyAndQuietlyUnlessAnOutputIsNamed) {
  const SoundCase& c = GetParam();
  // Past the welcome, to the audio-visual tab's radio page, whose audio box's button plays.
  std::ofstream(folder_.dir() / "radio.txt") << "wait 1.5\ntap 320 40\nwait 1.5\ntap 140 642\nwait 1.5\ntap 280 42\nwait 1.5\n"
                                       "tap 30 162\nwait 6\nshoot radio\n";
  testsupport::ScopedEnvironment env;
  const fs::path sink = testsupport::useSoundCard(env, folder_.dir(), c.card);
  env.set("KD_AUDIO_OUTPUT", c.named);
  const std::string host = folder_.host();
  testsupport::ChildProcess app({KD_KDAPP_PATH, "--headless", "--script", (folder_.dir() / "radio.txt").string(), "--out",
                                 (folder_.dir() / "shots").string(), "--data-dir", (folder_.dir() / "data").string(), "--content-host",
                                 host, "--video-host", host},
                                folder_.dir() / "output.txt");
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(testsupport::waitFor([&] { return !app.running(); }, 120)) << "the run did not end";
  const std::string output = folder_.output();
  ASSERT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << output;

  // The radio played: its progress bar is filled from the left (dark), not the idle light grey.
  auto shot = gfx::Image::imageWithContentsOfFile(rt::String((folder_.dir() / "shots" / "radio.png").string()));
  ASSERT_NE(shot, nullptr) << output;
  auto bitmap = shot->CGImage();
  const double scale = bitmap->width() / 375.0;
  uint32_t bar = bitmap->pixel(static_cast<size_t>(58 * scale), static_cast<size_t>(162 * scale));
  for (int shift : {0, 8, 16}) EXPECT_LT(static_cast<int>((bar >> shift) & 0xff), 120) << "the radio did not play";

  std::error_code ec;
  const uintmax_t written = fs::exists(sink) ? fs::file_size(sink, ec) : 0;
  if (c.heard)
    EXPECT_GT(written, 0u) << "no sound reached the card\n" << output;
  else
    EXPECT_EQ(written, 0u) << "sound reached the card";

  // The terminal hears the program's own lines only; the sound libraries say nothing.
  std::istringstream lines(output);
  std::string line, others;
  while (std::getline(lines, line))
    if (line.rfind("log: ", 0) != 0 && line.rfind("headless: ", 0) != 0) others += line + "\n";
  if (!c.named) {
    EXPECT_EQ(others, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    SoundSetups, HeadlessSoundTest,
    ::testing::Values(SoundCase{"NoCardAndNothingNamed", std::nullopt, false, false},
                      SoundCase{"ACardAndNothingNamed", std::nullopt, true, false},
                      SoundCase{"ACardNamed", "alsa", true, true}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

}  // namespace
