// Typing into a real window on a private X server as fast as a tool sends keys: 1,000 Latin
// characters sent by xdotool with no delay, into the text lab's editor and, as the baseline,
// into a GTK text view (through python3-gi). Each is timed from the last key sent (xdotool's
// end) to the first frame that shows all of the text.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/ChildProgram.h"
#include "bench/RatioReporter.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/HostWindow.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/text-lab/TLEditorPage.h"
#include "tools/text-lab/TLLabDelegate.h"
#include "tools/text-lab/TLLabRun.h"

namespace {

using Clock = std::chrono::steady_clock;
// The editor's wait ends once its text holds this many characters, and the GTK script gets the
// same count as its first argument, so both views wait for the same amount of text.
constexpr size_t kCharacters = 1000;
constexpr double kLimit = 30;  // seconds any one wait may take

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string typedText() {
  std::string s;
  for (int i = 0; s.size() < kCharacters; ++i) s += "word" + std::to_string(i) + " ";
  s.resize(kCharacters);
  return s;
}

std::string typeCommand(const std::string& title) {
  // The ^ and $ anchor the title so that xdotool matches only the window with exactly this name,
  // and --sync makes it wait for that window before focusing and typing.
  return "xdotool search --sync --name '^" + title + "$' windowfocus --sync type --delay 0 '" + typedText() + "'";
}

// The text lab's editor in the window host.
void BM_EditorWindow(benchmark::State& state) {
  testsupport::XvfbDisplay display;
  if (!display.started()) return state.SkipWithError("no Xvfb");
  fd::RunLoopDriver::reset();
  textlab::TLLabOptions options;
  options.keyboard = "none";
  if (!textlab::launchTextLab(options)) return state.SkipWithError("the text lab did not start");
  auto lab = textlab::TLLabDelegate::current();
  const char* title = "kd-typing-bench";
  auto host = std::make_unique<ui::WindowHost>();
  std::string error;
  if (!host->open(title, 1, &error)) return state.SkipWithError(error.c_str());
  host->run(0.2);
  lab->tabs()->setSelectedIndex(1);
  auto view = lab->editorPage()->textView();
  view->becomeFirstResponder();
  host->run(0.2);
  uint64_t frames = 0;
  for (auto _ : state) {
    // The text is emptied each round so that the length test below counts only this round's keys.
    // The 0.2 s run lets the cleared view settle before typing starts.
    view->setText(rt::String());
    host->run(0.2);
    bench::ChildProgram typist(typeCommand(title));
    auto start = Clock::now();
    while (!typist.finished() && since(start) < kLimit) host->run(0.002);
    const auto sent = Clock::now();
    const uint64_t before = host->framesShown();
    while (view->text().length() < kCharacters && since(sent) < kLimit) host->run(0.001);
    state.SetIterationTime(since(sent));
    frames += host->framesShown() - before;
    if (!typist.succeeded() || view->text().utf8() != typedText()) state.SkipWithError("the text typed differs");
  }
  // kAvgIterations divides the total by the iterations: for example, 6 frames over 3 iterations
  // report 2.
  state.counters["frames_after_last_key"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  host->close();
  ui::Application::sharedApplication()->resetForTesting();
}
BENCHMARK(BM_EditorWindow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: a GTK text view in a window of the same size, which tells the time of the
// first frame it draws after its text is complete.
constexpr const char* kGtkView = R"(import sys, time, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, GLib
n = int(sys.argv[1])
window = Gtk.Window(title=sys.argv[2])
window.set_default_size(375, 667)
scroller = Gtk.ScrolledWindow()
view = Gtk.TextView()
view.set_wrap_mode(Gtk.WrapMode.WORD_CHAR)
scroller.add(view)
window.add(scroller)
buffer = view.get_buffer()
complete = [False]
def changed(b):
    complete[0] = b.get_char_count() >= n
buffer.connect('changed', changed)
def painted(clock):
    if complete[0]:
        complete[0] = False
        print('done', time.monotonic(), flush=True)
def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    buffer.set_text('')
    print('cleared', flush=True)
    return True
window.connect('destroy', Gtk.main_quit)
window.show_all()
view.grab_focus()
view.get_frame_clock().connect('after-paint', painted)
GLib.io_add_watch(sys.stdin, GLib.IO_IN, command)
print('ready', flush=True)
Gtk.main()
)";

void BM_GtkTextViewBaseline(benchmark::State& state) {
  testsupport::XvfbDisplay display;
  if (!display.started()) return state.SkipWithError("no Xvfb");
  // The process id in the name keeps two runs at once from writing over each other's script.
  const std::string script = "/tmp/kd-gtk-typing-" + std::to_string(getpid()) + ".py";
  std::ofstream(script) << kGtkView;
  const char* title = "kd-gtk-typing-bench";
  int commands[2];
  // Both ends are close-on-exec, so the typist started later inherits neither.
  if (pipe2(commands, O_CLOEXEC) != 0) return state.SkipWithError("no pipe");
  // The view reads its commands from the pipe on its standard input.
  const std::string line = "exec /usr/bin/python3 " + script + " " + std::to_string(kCharacters) + " " + title +
                           " 0<&" + std::to_string(commands[0]);
  // Only the read end is let through to the view's shell, for the 0<& redirect. It is marked
  // close-on-exec again once the view has started, and then closed here. After that the write end
  // is the only way in, and closing it gives the script end-of-file.
  fcntl(commands[0], F_SETFD, 0);
  auto view = std::make_unique<bench::ChildProgram>(line, true);
  fcntl(commands[0], F_SETFD, FD_CLOEXEC);
  close(commands[0]);
  if (view->readLine(kLimit) != "ready") {
    close(commands[1]);
    unlink(script.c_str());
    return state.SkipWithError("the GTK view did not start (python3-gi and GTK 3 are needed)");
  }
  for (auto _ : state) {
    (void)!write(commands[1], "clear\n", 6);
    if (view->readLine(kLimit) != "cleared") {
      state.SkipWithError("the GTK view stopped");
      break;
    }
    bench::ChildProgram typist(typeCommand(title));
    auto start = Clock::now();
    while (!typist.finished() && since(start) < kLimit) usleep(1000);
    const auto sent = Clock::now();
    // steady_clock's count since its epoch is taken so it can be subtracted from the script's
    // time.monotonic reading. This assumes both count on the same monotonic clock.
    const double sentAt = std::chrono::duration<double>(sent.time_since_epoch()).count();
    std::string done = view->readLine(kLimit);
    if (done.rfind("done ", 0) != 0) {
      state.SkipWithError("the GTK view did not get all the text");
      break;
    }
    // The line reads "done <seconds>", so substr(5) is the paint time. For example, 100.020 −
    // 100.000 gives 20 ms, and a paint stamped before sentAt counts as 0.
    state.SetIterationTime(std::max(0.0, std::stod(done.substr(5)) - sentAt));
  }
  // Closing the write end makes the script's readline return empty, so it quits its main loop.
  close(commands[1]);
  view.reset();
  unlink(script.c_str());
}
BENCHMARK(BM_GtkTextViewBaseline)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double editor = reporter.realSecondsFor("BM_EditorWindow"), gtk = reporter.realSecondsFor("BM_GtkTextViewBaseline");
  // The line is printed only when the editor's benchmark produced a time.
  if (editor > 0)
    std::printf("%zu characters sent with no delay: the editor's frame showing them all came %.3f s after the last key "
                "(goal: at most 0.5 s); a GTK text view's %.3f s\n",
                kCharacters, editor, gtk);
  return 0;
}
