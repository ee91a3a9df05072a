// Dead keys typed into a window, layout us intl set by setxkbmap, on a private X server and
// session bus: each key is a dead key and a letter sent by one xdotool call, timed from
// xdotool's end to the first picture of the window, read from the X server, that shows the
// composed letter. Three kinds of keys: a dead key and a letter it composes with, a dead key
// and a letter it does not compose with (the accent and the letter are typed), and a dead key,
// a Ctrl shortcut that moves the caret, and a letter. Four states of
// the desktop's input method: none ever started, ibus ended (killed before the window started;
// its address file is left behind), ibus running with its plain keyboard engine, and fcitx5
// running, chosen as users choose it (XMODIFIERS, and GTK's module). The text
// lab of this build, the text lab of a baseline build (--baseline-text-lab PATH) and a GTK text
// view (python3-gi) take turns over several rounds; the median and the longest time a key took,
// and the keys whose letters never showed, are printed for each.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ChildProgram.h"
#include "bench/WindowInk.h"

namespace {

using namespace bench;

// Dark pixels a composed letter adds at least.
constexpr long kInk = 8;
// The longest wait for one key's letter: past it the key counts as lost.
constexpr double kKeyLimit = 2;
struct Keys {
  const char* name;
  std::vector<const char*> each;  // xdotool's key names, one key a call
};
const Keys kKeys[] = {
    {"composed", {"dead_acute e", "dead_circumflex o", "dead_grave a", "dead_diaeresis u", "dead_tilde n"}},
    // None of these pairs is in the compose tables (a circumflex on j and a diaeresis on w are).
    // No grave here: its accent is a backtick, and a second one closes a code span in the text
    // lab's markdown, restyled so that the window may show no more ink with the new letter.
    {"not composed", {"dead_acute q", "dead_circumflex k", "dead_caron q", "dead_diaeresis k", "dead_tilde q"}},
    // A shortcut inside the sequence that moves the caret (it ends the sequence with an input
    // method, and is spent on it without one), then a letter.
    {"caret moved", {"dead_acute ctrl+Left z", "dead_acute ctrl+End z", "dead_circumflex ctrl+Home z",
                     "dead_acute ctrl+Right z"}},
};

struct State {
  std::string name;
  std::string engine;  // empty: no input method ever started
  bool killed;         // the input method ended before the window started
  bool fcitx = false;  // fcitx5 runs and is chosen, instead
};

/// fcitx5 started on this display and session bus, once it serves its clients there.
std::unique_ptr<ChildProgram> startFcitx() {
  auto daemon = std::make_unique<ChildProgram>("exec fcitx5 > /dev/null 2>&1");
  const auto start = Clock::now();
  while (since(start) < 30 && !daemon->finished()) {
    // Asked without starting it: the session bus would start one of its own on a call to it.
    if (std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                    "org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q true") == 0)
      return daemon;
    pause(0.2);
  }
  return nullptr;
}

/// Chooses fcitx (or nothing) for the programs started from now on.
void chooseFcitx(bool on) {
  for (const char* variable : {"XMODIFIERS", "GTK_IM_MODULE"}) unsetenv(variable);
  if (!on) return;
  setenv("XMODIFIERS", "@im=fcitx", 1);
  setenv("GTK_IM_MODULE", "fcitx", 1);
}

/// One turn: the input method as `state` says, the subject's window made ready for typing (the
/// editor tapped for the text lab), and `keys` dead keys typed one at a time. Answers each
/// key's seconds (-1: lost); empty when the turn could not be run.
std::vector<double> turn(Display* display, const State& state, const Subject& subject, const Keys& kind, int keys) {
  std::unique_ptr<ChildProgram> daemon;
  // No address file left by an earlier turn's ibus (or fcitx5, which writes one too): as for a
  // user who never ran it.
  if (state.engine.empty()) std::filesystem::remove_all(std::filesystem::path(std::getenv("HOME")) / ".config" / "ibus");
  if (state.fcitx) daemon = startFcitx();
  else if (!state.engine.empty()) daemon = startInputMethod(state.engine);
  if ((state.fcitx || !state.engine.empty()) && !daemon) {
    std::fprintf(stderr, "%s: %s did not start\n", subject.name.c_str(), state.fcitx ? "fcitx5" : state.engine.c_str());
    return {};
  }
  chooseFcitx(state.fcitx);
  if (daemon && state.killed) {
    kill(daemon->pid(), SIGKILL);
    daemon->wait(10);
  }
  // After the engine: the layout the user chose.
  if (std::system("setxkbmap -option '' -layout us -variant intl") != 0) {
    std::fprintf(stderr, "setxkbmap failed\n");
    return {};
  }
  ChildProgram program(subject.command);
  const Window window = readyToType(display, subject);
  if (!window) return {};
  pause(0.3);
  std::vector<double> times;
  for (int k = 0; k < keys; ++k) {
    const long before = inkOf(display, window);
    if (!xdotool(std::string("key ") + kind.each[static_cast<size_t>(k) % kind.each.size()])) break;
    times.push_back(inkArrives(display, window, before, kInk, Clock::now(), kKeyLimit));
    pause(0.15);
  }
  kill(program.pid(), SIGTERM);
  program.wait(5);
  chooseFcitx(false);
  if (daemon && state.fcitx) {
    kill(daemon->pid(), SIGTERM);
    daemon->wait(10);
  }
  return times;
}

/// Seconds as milliseconds; "-" when no key showed its letter.
std::string milliseconds(double seconds) {
  if (seconds < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3, keys = 10;
  std::string baseline;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--rounds" && value) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keys" && value) keys = std::max(1, std::atoi(argv[++i]));
    else if (a == "--baseline-text-lab" && value) baseline = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--keys N] [--baseline-text-lab PATH]\n"
                   "  PATH: the text-lab program of another build, typed into by turns with this one's\n",
                   argv[0]);
      return 2;
    }
  }
  TypingDesktop desktop("kd-dead-keys", {"ibus-daemon", "ibus", "dbus-daemon", "xdotool", "python3", "setxkbmap", "fcitx5", "dbus-send"});
  if (!desktop.error().empty()) {
    std::fprintf(stderr, "%s\n", desktop.error().c_str());
    return 1;
  }
  const std::vector<Subject> subjects = desktop.subjects(KD_TEXT_LAB_PATH, baseline, "kd-gtk-dead");
  const std::vector<State> states = {
      {"no ibus", "", false}, {"ibus ended", "libpinyin", true}, {"ibus running", "xkb:us::eng", false},
      {"fcitx5", "", false, true}};

  XSetErrorHandler(ignoreXErrors);
  Display* x = XOpenDisplay(nullptr);
  if (!x) return 1;
  std::printf("%d dead keys each (a dead key and a letter), layout us intl, %d rounds; load %s at the start\n", keys,
              rounds, loadAverage().c_str());
  // By state, kind of keys and subject.
  std::vector<std::vector<std::vector<Figures>>> figures(
      states.size(), std::vector<std::vector<Figures>>(std::size(kKeys), std::vector<Figures>(subjects.size())));
  for (int round = 1; round <= rounds; ++round)
    for (size_t st = 0; st < states.size(); ++st)
      for (size_t k = 0; k < std::size(kKeys); ++k)
        for (size_t s = 0; s < subjects.size(); ++s) {
          Figures one;
          one.add(turn(x, states[st], subjects[s], kKeys[k], keys));
          figures[st][k][s].add(one.seconds);
          figures[st][k][s].lost += one.lost;
          std::printf("round %d, %-12s %-12s %-14s median %s ms, longest %s ms, %zu keys shown, %d lost\n", round,
                      states[st].name.c_str(), kKeys[k].name, subjects[s].name.c_str(),
                      milliseconds(one.median()).c_str(), milliseconds(one.most()).c_str(), one.seconds.size(),
                      one.lost);
          std::fflush(stdout);
        }
  std::printf("load %s at the end\n%-12s %-12s %-16s %10s %10s %6s %5s\n", loadAverage().c_str(), "input method", "keys",
              "window", "median ms", "longest ms", "shown", "lost");
  for (size_t st = 0; st < states.size(); ++st)
    for (size_t k = 0; k < std::size(kKeys); ++k)
      for (size_t s = 0; s < subjects.size(); ++s)
        std::printf("%-12s %-12s %-16s %10s %10s %6zu %5d\n", states[st].name.c_str(), kKeys[k].name,
                    subjects[s].name.c_str(), milliseconds(figures[st][k][s].median()).c_str(),
                    milliseconds(figures[st][k][s].most()).c_str(), figures[st][k][s].seconds.size(),
                    figures[st][k][s].lost);
  XCloseDisplay(x);
  return 0;
}
