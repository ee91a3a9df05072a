// Where the media engine's sound goes, on the sample service's radio programme, and what the
// sound libraries print meanwhile. The sound card is a real ALSA device made for the test: a
// file sink, whose file shows whether sound reached it. The sound server is one of the test's
// own with a null sink, or none; the test never makes a sound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

/// The process's standard error goes to `file` while the object lives: the sound libraries
/// write there directly.
class StandardErrorToFile {
 public:
  explicit StandardErrorToFile(const fs::path& file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
      dup2(out, STDERR_FILENO);
      close(out);
    }
  }
  ~StandardErrorToFile() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  StandardErrorToFile(const StandardErrorToFile&) = delete;
  StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;

 private:
  int saved_ = -1;
};

struct AudioCase {
  const char* name;
  std::optional<std::string> named;  // KD_AUDIO_OUTPUT; unset when empty
  bool card;                         // a sound card that opens (else one that does not)
  bool server;                       // a sound server answers
  const char* output;                // the output the engine plays through
  // Whether the sound libraries print: only where no output opens (here PipeWire's client,
  // which has no configuration and no daemon, always says so as it fails).
  bool printed;
};

void PrintTo(const AudioCase& c, std::ostream* out) { *out << c.name; }

class MediaAudioOutputTest : public ::testing::TestWithParam<AudioCase> {
 protected:
  void TearDown() override { fd::RunLoopDriver::reset(); }
  sampletest::RunningService service;
};

TEST_P(MediaAudioOutputTest, PlaysThroughTheOutputItFindsOrSilentlyAndPrintsOnlyWhereNoneOpens) {
  const AudioCase& c = GetParam();
  fs::path dir = fs::temp_directory_path() / ("kd-audio-" + std::to_string(getpid()) + "-" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  testsupport::ScopedEnvironment env;
  const fs::path sink = testsupport::useSoundCard(env, dir, c.card);
  std::optional<testsupport::PulseServer> server;
  if (c.server) {
    server.emplace(env, dir);
    if (!server->installed()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_TRUE(server->running()) << "the sound server did not start";
  }
  env.set("KD_AUDIO_OUTPUT", c.named);
  std::optional<StandardErrorToFile> terminal(std::in_place, dir / "stderr.txt");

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
  terminal.reset();
  std::stringstream printed;
  printed << std::ifstream(dir / "stderr.txt").rdbuf();
  if (c.printed)
    EXPECT_NE(printed.str(), "") << "the sound libraries said nothing";
  else
    EXPECT_EQ(printed.str(), "");
  std::error_code ec;
  uintmax_t written = fs::exists(sink) ? fs::file_size(sink, ec) : 0;
  if (std::string(c.output) == "alsa")
    EXPECT_GT(written, 0u) << "no sound reached the card";
  else
    EXPECT_EQ(written, 0u) << "sound reached the card";
  server.reset();
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, MediaAudioOutputTest,
    ::testing::Values(AudioCase{"UnsetWithACardPlaysOnTheCard", std::nullopt, true, false, "alsa", false},
                      AudioCase{"UnsetWithAServerPlaysOnTheServer", std::nullopt, false, true, "pulse", false},
                      AudioCase{"UnsetWithAServerAndACardPlaysOnTheServer", std::nullopt, true, true, "pulse", false},
                      AudioCase{"UnsetWithNothingThatOpensPlaysSilently", std::nullopt, false, false, "null", true},
                      AudioCase{"NullNamedPlaysSilentlyBesideACard", "null", true, false, "null", false}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

}  // namespace
