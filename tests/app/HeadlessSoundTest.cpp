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
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/support/ChildProcess.h"
#include "tools/sample-service/service/SampleServer.h"

namespace {

namespace fs = std::filesystem;

/// Environment variables set (or removed) for the life of the object, then restored: the
/// program started meanwhile inherits them.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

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
    dir_ = fs::temp_directory_path() / ("kdapp-sound-" + std::to_string(getpid()) + "-" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    sample::ServiceOptions options;
    options.port = 0;
    service_ = std::make_unique<sample::SampleServer>(options);
    std::string error;
    ASSERT_TRUE(service_->start(&error)) << error;
  }
  void TearDown() override {
    if (service_) service_->stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  std::unique_ptr<sample::SampleServer> service_;
};

TEST_P(HeadlessSoundTest, TheRadioPlaysSilentlyAndQuietlyUnlessAnOutputIsNamed) {
  const SoundCase& c = GetParam();
  const fs::path sink = dir_ / "card.raw";
  {
    std::ofstream config(dir_ / "asound.conf");
    config << "</usr/share/alsa/alsa.conf>\n";
    if (c.card)
      config << "pcm.!default { type file slave.pcm \"null\" file \"" << sink.string() << "\" format \"raw\" }\n";
    else
      config << "pcm.!default { type hw card 31 }\n";
  }
  // Past the welcome, to the audio-visual tab's radio page, whose audio box's button plays.
  std::ofstream(dir_ / "radio.txt") << "wait 1.5\ntap 320 40\nwait 1.5\ntap 140 642\nwait 1.5\ntap 280 42\nwait 1.5\n"
                                       "tap 30 162\nwait 3\nshoot radio\n";
  ScopedEnvironment env;
  env.set("KD_AUDIO_OUTPUT", c.named);
  env.set("ALSA_CONFIG_PATH", (dir_ / "asound.conf").string());
  env.set("PULSE_SERVER", "unix:" + (dir_ / "no-pulse").string());
  env.set("PIPEWIRE_REMOTE", (dir_ / "no-pipewire").string());
  env.set("JACK_NO_START_SERVER", "1");
  env.set("JACK_DEFAULT_SERVER", "kd-no-jack");
  const std::string host = service_->baseURL();
  testsupport::ChildProcess app({KD_KDAPP_PATH, "--headless", "--script", (dir_ / "radio.txt").string(), "--out",
                                 (dir_ / "shots").string(), "--data-dir", (dir_ / "data").string(), "--content-host",
                                 host, "--video-host", host},
                                dir_ / "output.txt");
  ASSERT_GT(app.pid(), 0);
  ASSERT_TRUE(testsupport::waitFor([&] { return !app.running(); }, 120)) << "the run did not end";
  std::ifstream in(dir_ / "output.txt");
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string output = whole.str();
  ASSERT_TRUE(WIFEXITED(app.status()) && WEXITSTATUS(app.status()) == 0) << output;

  // The radio played: its progress bar is filled from the left (dark), not the idle light grey.
  auto shot = gfx::Image::imageWithContentsOfFile(rt::String((dir_ / "shots" / "radio.png").string()));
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
