// Where the media engine's sound goes, on the sample service's radio programme. The sound card
// is a real ALSA device made for the test: a file sink, whose file shows whether sound reached
// it. Sound servers are pointed at nothing, so that the test never makes a sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/media/MediaEngine.h"
#include "tests/tools/ServiceClient.h"

// When nothing else opens, the media library tries its SDL output on a thread of its own; SDL
// keeps the failure's text in that thread's memory, which the thread leaves behind as it ends.
// (SDL's code has no symbols here: only its library can be named.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

namespace fs = std::filesystem;

/// Environment variables set (or removed) for the life of the object, then restored. Changed
/// only while no engine runs: the engine's threads read them.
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
  // A folder of each case's own: the sound library reads its configuration again only when
  // the file's path or time differs, and a case takes less than the time's second.
  fs::path dir = fs::temp_directory_path() / ("kd-audio-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path sink = dir / "card.raw";
  {
    std::ofstream config(dir / "asound.conf");
    config << "</usr/share/alsa/alsa.conf>\n";
    if (c.card)
      config << "pcm.!default { type file slave.pcm \"null\" file \"" << sink.string() << "\" format \"raw\" }\n";
    else
      config << "pcm.!default { type hw card 31 }\n";
  }
  ScopedEnvironment env;
  env.set("KD_AUDIO_OUTPUT", c.named);
  env.set("ALSA_CONFIG_PATH", (dir / "asound.conf").string());
  env.set("PULSE_SERVER", "unix:" + (dir / "no-pulse").string());
  env.set("PIPEWIRE_REMOTE", (dir / "no-pipewire").string());
  env.set("JACK_NO_START_SERVER", "1");
  env.set("JACK_DEFAULT_SERVER", "kd-no-jack");
  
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
