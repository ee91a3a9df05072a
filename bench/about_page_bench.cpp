// Opening the about page (pushed, its answer read, laid out and one frame drawn) with an answer
// of 10^6 line feeds, with one of 5,000 colour emoji in lines of 40 and with one of 5,000 colour
// emoji in one paragraph, beside the same page with an ordinary answer of thirty lines, in one run.
// A local server sends the fixed answer at once; one untimed round warms fonts and caches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "LocalAnswerServer.h"
#include "RatioReporter.h"
#include "app/screens/KDAboutUsViewController.h"
#include "app/service/ServiceConfig.h"
#include "app/shell/QPNavigationController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/Host.h"
#include "platform/ui/layer/Transaction.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"

namespace {

using Clock = std::chrono::steady_clock;

void prepare() {
  static bool done = [] {
    auto root = std::filesystem::temp_directory_path() / ("kd-about-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    ::setenv("KD_HOME_OVERRIDE", root.c_str(), 1);
    ::setenv("KD_APP_NAME", "kestrel-district", 1);
    fd::setLogSink([](const fd::String&) {});
    if (!std::getenv("KD_BUNDLE_PATH")) ::setenv("KD_BUNDLE_PATH", KD_SOURCE_DIR "/resources", 1);
    return true;
  }();
  (void)done;
}

std::string answerWithText(const std::string& escaped) {
  std::string body = R"({"status":200,"info":"ok","data":")" + escaped + R"("})";
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// One opening; its wall time in seconds, or a negative value when the text never showed.
double openAbout() {
  auto t0 = Clock::now();
  auto window = rt::make<ui::Window>(ui::Screen::mainScreen()->bounds());
  auto about = rt::make<app::KDAboutUsViewController>();
  window->setRootViewController(rt::make<app::QPNavigationController>(about));
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  bool shown = fd::RunLoopDriver::runUntil([&] { return !about->content()->text().isEmpty(); }, 60);
  ui::HeadlessHost host;
  bool drawn = host.renderFrame();
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  window->setHidden(true);
  window->setRootViewController(nullptr);
  ui::Transaction::flush();
  fd::RunLoopDriver::runUntilIdle();
  return shown && drawn ? s : -1;
}

void run(benchmark::State& state, const std::string& escapedText) {
  prepare();
  bench::LocalAnswerServer server(answerWithText(escapedText));
  app::ServiceConfig::shared().setContentHost(server.url(""));
  openAbout();
  for (auto _ : state) {
    double s = openAbout();
    if (s < 0) {
      state.SkipWithError("the text never showed");
      break;
    }
    state.SetIterationTime(s);
  }
}

void BM_AboutPageMillionLineFeeds(benchmark::State& state) {
  std::string text;
  text.reserve(2000000);
  for (int i = 0; i < 1000000; ++i) text += "\\n";
  run(state, text);
}
BENCHMARK(BM_AboutPageMillionLineFeeds)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 5,000 colour emoji, 40 a line: families, flags, skin tones and keycaps in turn, each drawn
// from its strike on first showing.
void BM_AboutPageFiveThousandEmoji(benchmark::State& state) {
  const char* kinds[] = {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀", "🇯🇵", "👍🏿", "#️⃣", "👩‍👩‍👧", "🐱"};
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += kinds[(i * 7 + i / 10) % 10];
    if (i % 40 == 39) text += "\\n";
  }
  run(state, text);
}
BENCHMARK(BM_AboutPageFiveThousandEmoji)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same 5,000 emoji with no line feed: one paragraph.
void BM_AboutPageOneParagraphOfEmoji(benchmark::State& state) {
  const char* kinds[] = {"👨‍👩‍👧‍👦", "🇫🇷", "👍🏽", "7️⃣", "😀", "🇯🇵", "👍🏿", "#️⃣", "👩‍👩‍👧", "🐱"};
  std::string text;
  for (int i = 0; i < 5000; ++i) text += kinds[(i * 7 + i / 10) % 10];
  run(state, text);
}
BENCHMARK(BM_AboutPageOneParagraphOfEmoji)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AboutPageThirtyLines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "禾岚区融媒体中心出品，欢迎您提出宝贵意见。\\n";
  run(state, text);
}
BENCHMARK(BM_AboutPageThirtyLines)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double million = reporter.realSecondsFor("BM_AboutPageMillionLineFeeds");
  double thirty = reporter.realSecondsFor("BM_AboutPageThirtyLines");
  double emoji = reporter.realSecondsFor("BM_AboutPageFiveThousandEmoji");
  double paragraph = reporter.realSecondsFor("BM_AboutPageOneParagraphOfEmoji");
  if (emoji > 0 && thirty > 0)
    std::printf("about page with 5,000 emoji %.1f ms, with thirty lines %.1f ms: %.2fx\n", emoji * 1e3, thirty * 1e3,
                emoji / thirty);
  if (paragraph > 0 && thirty > 0)
    std::printf("about page with 5,000 emoji in one paragraph %.1f ms, with thirty lines %.1f ms: %.2fx\n",
                paragraph * 1e3, thirty * 1e3, paragraph / thirty);
  if (million > 0 && thirty > 0)
    std::printf("about page with 10^6 line feeds %.1f ms, with thirty lines %.1f ms: %.2fx\n", million * 1e3,
                thirty * 1e3, million / thirty);
  benchmark::Shutdown();
  return 0;
}
