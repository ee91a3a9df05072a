// A window that shows nothing new: the text lab's editor on a private X server, idle while
// another window has the keyboard focus (the caret solid) and idle with the focus (the caret
// blinking); and the application against the sample service (in-process), left alone on its
// home screen, video list, travel and supplement tabs (the home and travel tabs' carousels turn
// every 5 s, twice in a measurement). Over a few seconds each: the process's CPU time as a share
// of the time passed, its threads' wake-ups (voluntary context switches) a second, the main run
// loop's wake-ups a second and the frames shown a second.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/threads/RunLoopObserver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/input/Keyboard.h"
#include "tests/app/AppInWindow.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/text-lab/TLEditorPage.h"
#include "tools/text-lab/TLLabDelegate.h"
#include "tools/text-lab/TLLabRun.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 4;  // each measurement
constexpr const char* kTitle = "kd-idle-bench";

struct Usage {
  double cpu = 0;
  long switches = 0;
  static Usage now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_nvcsw};
  }
};

struct Figures {
  double cpuPercent = 0, wakeupsPerSecond = 0, loopWakeupsPerSecond = 0, framesPerSecond = 0;
};
Figures unfocused, blinking;
std::vector<std::pair<std::string, Figures>> screens;

/// Measures the window idle for `seconds`.
Figures measure(ui::WindowHost& host, double seconds = kSeconds) {
  uint64_t loopWakeups = 0;
  auto observer = fd::RunLoopObserver::create(fd::RunLoopAfterWaiting, true, 0,
                                              [&](fd::RunLoopObserver&, uint32_t) { ++loopWakeups; });
  auto loop = fd::RunLoop::mainRunLoop();
  loop->addObserver(observer, rt::String(fd::NSRunLoopCommonModes));
  const uint64_t frames = host.framesShown();
  const Usage before = Usage::now();
  const auto start = Clock::now();
  host.run(seconds);
  const double passed = std::chrono::duration<double>(Clock::now() - start).count();
  const Usage after = Usage::now();
  observer->invalidate();
  Figures f;
  f.cpuPercent = 100 * (after.cpu - before.cpu) / passed;
  f.wakeupsPerSecond = double(after.switches - before.switches) / passed;
  f.loopWakeupsPerSecond = double(loopWakeups) / passed;
  f.framesPerSecond = double(host.framesShown() - frames) / passed;
  return f;
}

void report(benchmark::State& state, const Figures& f) {
  state.counters["cpu_percent"] = f.cpuPercent;
  state.counters["wakeups_per_s"] = f.wakeupsPerSecond;
  state.counters["loop_wakeups_per_s"] = f.loopWakeupsPerSecond;
  state.counters["frames_per_s"] = f.framesPerSecond;
}

void BM_IdleEditor(benchmark::State& state) {
  testsupport::XvfbDisplay display;
  if (!display.started()) return state.SkipWithError("no Xvfb");
  fd::RunLoopDriver::reset();
  textlab::TLLabOptions options;
  options.keyboard = "none";
  if (!textlab::launchTextLab(options)) return state.SkipWithError("the text lab did not start");
  auto lab = textlab::TLLabDelegate::current();
  auto host = std::make_unique<ui::WindowHost>();
  std::string error;
  if (!host->open(kTitle, 1, &error)) return state.SkipWithError(error.c_str());
  host->run(0.2);
  lab->tabs()->setSelectedIndex(1);
  auto view = lab->editorPage()->textView();
  view->setText(rt::String("An idle window"));
  view->becomeFirstResponder();
  host->run(0.3);
  for (auto _ : state) {
    // Another window takes the focus: the application is inactive and the caret solid.
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 50, 50, SDL_WINDOW_SHOWN);
    SDL_SetWindowInputFocus(other);
    host->run(1);
    unfocused = measure(*host);
    // The editor's window has the focus again: the caret blinks.
    const std::string focus = std::string("xdotool search --sync --name '^") + kTitle + "$' windowfocus --sync";
    if (std::system(focus.c_str()) != 0) {
      state.SkipWithError("xdotool could not focus the window");
      break;
    }
    host->run(1);
    blinking = measure(*host);
    SDL_DestroyWindow(other);
  }
  report(state, blinking);
  host->close();
  ui::Keyboard::sharedKeyboard()->setStyle(ui::KeyboardStyle::Simulated);
  ui::Application::sharedApplication()->resetForTesting();
}
BENCHMARK(BM_IdleEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

// Each tab is shown from its button in the tab bar, left 4 s for its loads and pictures, then
// measured over 10 s: two turns of a carousel that turns every 5 s.
void BM_IdleApplication(benchmark::State& state) {
  testsupport::XvfbDisplay display;
  if (!display.started()) return state.SkipWithError("no Xvfb");
  apptest::AppInWindow app;
  std::string error;
  if (!app.start(&error)) return state.SkipWithError(error.c_str());
  const std::pair<const char*, gfx::Point> tabs[] = {
      {"home", {47, 642}}, {"video list", {140, 642}}, {"travel", {235, 642}}, {"supplement", {328, 642}}};
  for (auto _ : state) {
    for (const auto& [name, button] : tabs) {
      app.tap(button, 4);
      screens.emplace_back(name, measure(app.host(), 10));
    }
  }
  report(state, screens.front().second);
  app.stop();
}
BENCHMARK(BM_IdleApplication)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  for (auto [name, f] : {std::pair{"unfocused, caret solid", unfocused}, std::pair{"focused, caret blinking", blinking}})
    std::printf("idle text lab, %s: CPU %.2f%%, %.1f thread wake-ups/s, %.1f main-loop wake-ups/s, %.1f frames/s\n",
                name, f.cpuPercent, f.wakeupsPerSecond, f.loopWakeupsPerSecond, f.framesPerSecond);
  for (const auto& [name, f] : screens)
    std::printf("idle application, %s: CPU %.2f%%, %.1f thread wake-ups/s, %.1f main-loop wake-ups/s, %.1f frames/s\n",
                name.c_str(), f.cpuPercent, f.wakeupsPerSecond, f.loopWakeupsPerSecond, f.framesPerSecond);
  return 0;
}
