// Where the media engine's sound goes, on the sample service's radio programme. The sound card
// is a real ALSA device made for the test: a file sink, whose file shows whether sound reached
// it. Sound servers are pointed at nothing, so that the test never makes a sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/media/MediaEngine.h"
#include "tests/support/SoundSetup.h"
#include "tests/tools/ServiceClient.h"

// When nothing else opens, the media library tries its SDL output on a thread of its own; SDL
// keeps the failure's text in that thread's memory, which the thread leaves behind as it ends.
// (SDL's code has no symbols here: only its library can be named.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

namespace fs = std::filesystem;

struct AudioCase {
  const char* name;
  std::optional<std::string> named;  // KD_AUDIO_OUTPUT; unset when empty
  bool card;                         // a sound card that opens (else one that does not)
  const char* output;                // the output the engine plays through
};

void PrintTo(const AudioCase& c, std::ostream* out) { *out << c.name; }

class MediaAudioOutputTest : public ::testing::TestWithParam<AudioCase> {
 protected:
  void TearDown() override { fd::RunLoopDriver::reset(); }
  sampletest::RunningService service;
};

TEST_P(MediaAudioOutputTest, PlaysThroughTheOutputItFindsOrSilently) {
  const AudioCase& c = GetParam();
  fs::path dir = fs::temp_directory_path() / ("kd-audio-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  testsupport::ScopedEnvironment env;
  const fs::path sink = testsupport::useSoundCard(env, dir, c.card);
  env.set("KD_AUDIO_OUTPUT", c.named);

  double position = 0;
  std::string failure;
  ui::MediaEngine::Events events;
  events.position = [&](double seconds) { position = seconds; };
  events.failed = [&](const std::string& message) { failure = message; };
  std::string error;
  auto engine = ui::MediaEngine::open(service.server().baseURL() + "/media/radio/live.wav", events, &error);
  ASSERT_TRUE(engine) << error;
  engine->setPaused(false);
  // Played on: the time moves as the sound goes out, to a device or to none.
  EXPECT_TRUE(fd::RunLoopDriver::runUntil([&] { return position > 0.5 || !failure.empty(); }, 15))
      << "the time stands at " << position;
  EXPECT_EQ(failure, "");
  EXPECT_EQ(engine->audioOutput(), c.output);
  engine.reset();  // its threads end with it
  std::error_code ec;
  uintmax_t written = fs::exists(sink) ? fs::file_size(sink, ec) : 0;
  if (std::string(c.output) == "alsa")
    EXPECT_GT(written, 0u) << "no sound reached the card";
  else
    EXPECT_EQ(written, 0u) << "sound reached the card";
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, MediaAudioOutputTest,
    ::testing::Values(AudioCase{"UnsetWithACardPlaysOnTheCard", std::nullopt, true, "alsa"},
                      AudioCase{"UnsetWithNothingThatOpensPlaysSilently", std::nullopt, false, "null"},
                      AudioCase{"NullNamedPlaysSilentlyBesideACard", "null", true, "null"}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

}  // namespace
