#pragma once
// A sound setup of a test's own, for the programs and media engines started while it lives: a
// sound card that is a real ALSA device writing to a file (which shows whether sound reached
// it), or one that cannot open, with the sound servers pointed at nothing; and a sound server
// of its own, found as a desktop session finds its server.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace testsupport {

/// Environment variables set (or removed) for the life of the object, then restored: what is
/// started meanwhile inherits them. Changed only while no media engine runs: its threads read
/// them.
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

/// Sets `env` for the sound card `opens` (else one that cannot open), configured in `dir`,
/// and for no sound server; the file the card writes to. A folder of each case's own: the
/// sound library reads its configuration again only when the file's path or time differs.
inline std::filesystem::path useSoundCard(ScopedEnvironment& env, const std::filesystem::path& dir, bool opens) {
  const std::filesystem::path sink = dir / "card.raw";
  {
    std::ofstream config(dir / "asound.conf");
    config << "</usr/share/alsa/alsa.conf>\n";
    if (opens)
      config << "pcm.!default { type file slave.pcm \"null\" file \"" << sink.string() << "\" format \"raw\" }\n";
    else
      config << "pcm.!default { type hw card 31 }\n";
  }
  env.set("ALSA_CONFIG_PATH", (dir / "asound.conf").string());
  env.set("PULSE_SERVER", "unix:" + (dir / "no-pulse").string());
  env.set("PIPEWIRE_REMOTE", (dir / "no-pipewire").string());
  env.set("JACK_NO_START_SERVER", "1");
  env.set("JACK_DEFAULT_SERVER", "kd-no-jack");
  return sink;
}

/// A PulseAudio server with a null sink (no device behind it, nothing heard), its socket in a
/// private runtime folder under `dir` that `env` names; no other server is named, and no
/// PipeWire daemon is there. Call after `useSoundCard`, whose server settings it replaces.
class PulseServer {
 public:
  PulseServer(ScopedEnvironment& env, const std::filesystem::path& dir) : socket_(dir / "run" / "pulse" / "native") {
    if (!testsupport::installed("pulseaudio")) return;
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    env.set("XDG_RUNTIME_DIR", (dir / "run").string());
    env.set("PULSE_SERVER", std::nullopt);
    env.set("PIPEWIRE_REMOTE", std::nullopt);
    // Its cookie and state go to the test's folder, not the user's.
    env.set("HOME", dir.string());
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                 "--use-pid-file=no", "--load=module-null-sink", "--load=module-native-protocol-unix"},
        dir / "pulseaudio.txt");
    waitFor([&] { return std::filesystem::exists(socket_) || !server_->running(); }, 20);
  }
  bool installed() const { return server_ != nullptr; }
  bool running() const { return server_ && server_->running() && std::filesystem::exists(socket_); }

 private:
  std::filesystem::path socket_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace testsupport
