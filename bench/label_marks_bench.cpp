// A list's title label (two lines, 16 points, 230 points wide, drawn at 2 pixels a point) set
// to a letter and 20,000 combining marks, measured as a list's layout measures it and drawn,
// against the same label set to a plain text of the same length. The program holds the
// allocator's thresholds as the application does; a third run measures the marks with the
// heap's top trimmed at 128 KB, as the application ran with its mapping threshold held alone:
// the shaping buffers' pages are then handed back and faulted in again on every measure.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>

#include "app/launch/KDAllocatorThresholds.h"
#include "bench/RatioReporter.h"
#include "platform/graphics/Context.h"
#include "platform/typeset/Font.h"
#include "platform/ui/controls/Label.h"

namespace {

constexpr double kWidth = 230, kHeight = 50;
constexpr int kMarks = 20000;

std::u16string markedTitle() {
  std::u16string s = u"a";
  for (int i = 0; i < kMarks; ++i) s += static_cast<char16_t>(0x300 + i % 0x70);
  return s;
}

// Words of a list's title, as long as the marked one.
std::u16string plainTitle() {
  const std::u16string words = u"District news of the day ";
  std::u16string s;
  while (s.size() < kMarks + 1) s += words;
  s.resize(kMarks + 1);
  return s;
}

// What a list does with a row's title: its layout measures the label, then it is drawn.
void measureAndDraw(benchmark::State& state, const std::u16string& title) {
  auto label = rt::make<ui::Label>(gfx::RectMake(0, 0, kWidth, kHeight));
  label->setFont(typeset::Font::systemFontOfSize(16));
  label->setNumberOfLines(2);
  label->setText(rt::String(title));
  auto ctx = gfx::Context::createForImage({kWidth, kHeight}, false, 2);
  if (!ctx) {
    state.SkipWithError("no context");
    return;
  }
  for (auto _ : state) {
    const gfx::Size size = label->sizeThatFits({kWidth, 0});
    benchmark::DoNotOptimize(size);
    ctx->clearRect(gfx::RectMake(0, 0, kWidth, kHeight));
    label->setNeedsDisplay();
    label->layer()->renderInContext(*ctx);
    benchmark::DoNotOptimize(ctx->data());
  }
}

void BM_MarkedTitleLabel(benchmark::State& state) { measureAndDraw(state, markedTitle()); }
BENCHMARK(BM_MarkedTitleLabel)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_PlainTitleLabel(benchmark::State& state) { measureAndDraw(state, plainTitle()); }
BENCHMARK(BM_PlainTitleLabel)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_MarkedTitleLabelHeapTrimmedAt128K(benchmark::State& state) {
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  measureAndDraw(state, markedTitle());
  app::holdAllocatorThresholds();
}
BENCHMARK(BM_MarkedTitleLabelHeapTrimmedAt128K)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  app::holdAllocatorThresholds();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double marked = reporter.realSecondsFor("BM_MarkedTitleLabel/");
  const double plain = reporter.realSecondsFor("BM_PlainTitleLabel");
  const double trimmed = reporter.realSecondsFor("BM_MarkedTitleLabelHeapTrimmedAt128K");
  if (marked > 0 && plain > 0) std::printf("marked title / plain title = %.2f\n", marked / plain);
  if (marked > 0 && trimmed > 0) std::printf("marked title, heap trimmed at 128 KB / as run = %.2f\n", trimmed / marked);
  benchmark::Shutdown();
  return 0;
}
