// Keys typed into a window while the desktop's input method is away: ibus with its pinyin engine
// on a private X server and session bus, its daemon killed (nothing starts it again), and 2 s
// later keys typed by xdotool one at a time. Each key is timed from xdotool's end (the key is
// sent) to the first picture of the window, read from the X server, that shows its letter. The
// text lab of this build, the text lab of a baseline build (--baseline-text-lab PATH) and a GTK
// text view (python3-gi) take turns, each with an input method started afresh, over several
// rounds; the median and the longest time a key took are printed for each.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildProgram.h"
#include "bench/WindowInk.h"

namespace {

using namespace bench;

// A letter with much ink, so that its arrival is told from anti-aliasing and the caret.
constexpr const char* kKey = "m";
// Dark pixels a typed letter adds at least (an "m" of the views' fonts has several times this).
constexpr long kInk = 8;
// The longest wait for one key's letter: past it the key counts as lost.
constexpr double kKeyLimit = 5;

/// One turn: the input method started, the subject's window made ready for typing (the
/// editor tapped for the text lab), the input method killed, and `keys` keys typed one at a
/// time 2 s later. Answers each key's seconds (-1: lost); empty when the turn could not be run.
std::vector<double> turn(Display* display, const Subject& subject, int keys) {
  auto daemon = startInputMethod();
  if (!daemon) {
    std::fprintf(stderr, "%s: ibus did not start with its pinyin engine\n", subject.name.c_str());
    return {};
  }
  ChildProgram program(subject.command);
  const Window window = readyToType(display, subject);
  if (!window) return {};
  pause(0.5);
  kill(daemon->pid(), SIGKILL);
  daemon->wait(10);
  pause(2);
  std::vector<double> times;
  for (int k = 0; k < keys; ++k) {
    const long before = inkOf(display, window);
    if (!xdotool(std::string("key ") + kKey)) break;
    times.push_back(inkArrives(display, window, before, kInk, Clock::now(), kKeyLimit));
    // Let the frame settle (a caret blink, a late second frame) before the next key.
    pause(0.15);
  }
  kill(program.pid(), SIGTERM);
  program.wait(5);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3, keys = 20, busy = 0;
  std::string baseline;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--rounds" && value) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keys" && value) keys = std::max(1, std::atoi(argv[++i]));
    else if (a == "--busy" && value) busy = std::max(0, std::atoi(argv[++i]));
    else if (a == "--baseline-text-lab" && value) baseline = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--keys N] [--busy LOOPS] [--baseline-text-lab PATH]\n"
                   "  PATH: the text-lab program of another build, typed into by turns with this one's\n",
                   argv[0]);
      return 2;
    }
  }
  TypingDesktop desktop("kd-typing-away", {"ibus-daemon", "ibus", "dbus-daemon", "xdotool", "python3"});
  if (!desktop.error().empty()) {
    std::fprintf(stderr, "%s\n", desktop.error().c_str());
    return 1;
  }
  const std::vector<Subject> subjects = desktop.subjects(KD_TEXT_LAB_PATH, baseline, "kd-gtk-away");

  XSetErrorHandler(ignoreXErrors);
  Display* x = XOpenDisplay(nullptr);
  if (!x) return 1;
  std::vector<std::unique_ptr<ChildProgram>> loops;
  for (int i = 0; i < busy; ++i) loops.push_back(std::make_unique<ChildProgram>("exec sh -c 'while :; do :; done'"));

  std::printf("%d keys typed one at a time, 2 s after ibus-daemon was killed, %d rounds; load %s at the start\n", keys,
              rounds, loadAverage().c_str());
  std::vector<Figures> figures(subjects.size());
  for (int round = 1; round <= rounds; ++round)
    for (size_t s = 0; s < subjects.size(); ++s) {
      Figures one;
      one.add(turn(x, subjects[s], keys));
      figures[s].add(one.seconds);
      figures[s].lost += one.lost;
      std::printf("round %d, %-14s median %6.1f ms, longest %6.1f ms, %zu keys timed, %d lost\n", round,
                  subjects[s].name.c_str(), one.median() * 1000, one.most() * 1000, one.seconds.size(), one.lost);
      std::fflush(stdout);
    }
  std::printf("load %s at the end\n%-16s %10s %10s %6s %5s\n", loadAverage().c_str(), "window", "median ms", "longest ms",
              "keys", "lost");
  for (size_t s = 0; s < subjects.size(); ++s)
    std::printf("%-16s %10.1f %10.1f %6zu %5d\n", subjects[s].name.c_str(), figures[s].median() * 1000,
                figures[s].most() * 1000, figures[s].seconds.size(), figures[s].lost);
  const double gtk = figures.back().median();
  if (gtk > 0 && figures[0].median() > 0)
    std::printf("this build's median is %.1f times the GTK view's (goal: at most 3 times, or 25 ms)\n",
                figures[0].median() / gtk);
  XCloseDisplay(x);
  loops.clear();
  return 0;
}
