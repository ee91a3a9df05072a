// Keyed archives that reach the same objects many times over, read securely (by the caller's
// classes, and by the rich-text reader that takes pasted items) beside the plain reading of the
// same bytes, at two sizes four times apart: secure reading should cost a small constant times
// plain reading at both, growing as the archive does.
//   cycle:  a mutable array holding itself N times, then one string
//   shared: N arrays each holding one shared array of N strings, the root listing each twice
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "text/model/DRTextArchiver.h"

namespace {

enum Shape : int { Cycle, Shared };
constexpr const char* kShapeNames[] = {"cycle", "shared"};
// N for each shape; each is run at N and 4N.
constexpr int kCycleN = 10000, kSharedN = 2000;

const Ref<fd::Data>& archive(Shape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Ref<fd::Data>>> made;
  for (const auto& [key, data] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return data;
  rt::Id root;
  auto cycle = fd::MutableArray::create();
  if (shape == Cycle) {
    for (int i = 0; i < n; ++i) cycle->addObject(cycle);
    cycle->addObject(fd::box(rt::String("end")));
    root = cycle;
  } else {
    std::vector<rt::Id> strings, lists;
    for (int i = 0; i < n; ++i) strings.push_back(fd::box(rt::String::format("s%d", i)));
    auto shared = fd::Array::create(std::move(strings));
    for (int i = 0; i < 2 * n; ++i) lists.push_back(i < n ? rt::Id(fd::Array::create({shared})) : lists[i - n]);
    root = fd::Array::create(std::move(lists));
  }
  made.push_back({{shape, n}, fd::KeyedArchiver::archivedDataWithRootObject(root, true, nullptr)});
  cycle->removeAllObjects();
  return made.back().second;
}

// A read array that holds itself is emptied so that it can go.
void release(const rt::Id& root) {
  if (auto array = rt::as<fd::MutableArray>(root)) array->removeAllObjects();
}

void run(benchmark::State& state, rt::Id (*read)(const Ref<fd::Data>&)) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = archive(shape, n);
  for (auto _ : state) {
    rt::Id root = read(data);
    if (!root) state.SkipWithError("not read");
    release(root);
  }
  state.SetLabel(std::string(kShapeNames[shape]) + " N=" + std::to_string(n) + ", " +
                 std::to_string(data->length() / 1000) + " KB");
}

rt::Id plain(const Ref<fd::Data>& data) { return fd::KeyedUnarchiver::unarchiveObjectWithData(data); }

rt::Id secure(const Ref<fd::Data>& data) {
  return fd::KeyedUnarchiver::unarchivedObjectOfClasses({fd::Array::classObject(), fd::StringObject::classObject()},
                                                         data, nullptr);
}

rt::Id richText(const Ref<fd::Data>& data) { return text::DRTextUnarchiver::unarchiveObjectWithData(data); }

void BM_Plain(benchmark::State& state) { run(state, plain); }
void BM_Secure(benchmark::State& state) { run(state, secure); }
void BM_RichTextReader(benchmark::State& state) { run(state, richText); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({Cycle, kCycleN})->Args({Cycle, 4 * kCycleN})->Args({Shared, kSharedN})->Args({Shared, 4 * kSharedN});
  b->Unit(benchmark::kMillisecond);
}

void richTextSizes(benchmark::internal::Benchmark* b) {
  // The rich-text reader refuses cycles: it reads the shared shape only.
  b->Args({Shared, kSharedN})->Args({Shared, 4 * kSharedN})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Plain)->Apply(sizes);
BENCHMARK(BM_Secure)->Apply(sizes);
BENCHMARK(BM_RichTextReader)->Apply(richTextSizes);

std::string name(const char* bench, Shape shape, int n) {
  return std::string(bench) + "/" + std::to_string(shape) + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (Shape shape : {Cycle, Shared}) {
    const int n = shape == Cycle ? kCycleN : kSharedN;
    for (const char* reader : {"BM_Secure", "BM_RichTextReader"}) {
      if (shape == Cycle && std::string(reader) == "BM_RichTextReader") continue;
      const double small = reporter.realSecondsFor(name(reader, shape, n));
      const double large = reporter.realSecondsFor(name(reader, shape, 4 * n));
      const double plainSmall = reporter.realSecondsFor(name("BM_Plain", shape, n));
      const double plainLarge = reporter.realSecondsFor(name("BM_Plain", shape, 4 * n));
      if (small <= 0 || large <= 0 || plainSmall <= 0 || plainLarge <= 0) continue;
      std::printf("%s %s: secure / plain = %.2f at N, %.2f at 4N; 4N / N = %.2f (plain %.2f)\n", kShapeNames[shape],
                  reader + 3, small / plainSmall, large / plainLarge, large / small, plainLarge / plainSmall);
    }
  }
  benchmark::Shutdown();
  return 0;
}
