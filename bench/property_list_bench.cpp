// Binary property lists whose containers are shared, read (and written back) beside the reading
// of a flat list of as many plain strings, at two sizes four times apart: reading each object
// once should keep the shared shape a small constant times the plain one at both sizes.
//   shared: N arrays, array i holding array i+1 twice and the string "level i" (2^N leaves
//           when each reference is copied); the nesting limit keeps 4N at or under 512
//   plain:  one array of the N strings "level i"
// XML lists read at M and 4M = 10^6 items of each kind, beside as many plain strings: reading
// should grow linearly in each (4M / M near 4), whatever the text spells.
//   entities:   one string of M "&amp;"
//   references: one string of M "&#x4E2D;"
//   keys:       one dictionary of M keys "k<i>", each with an integer
//   plain:      an array of M strings "plain text"
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"

namespace {

enum Shape : int { Shared, Plain };
constexpr const char* kShapeNames[] = {"shared", "plain"};
constexpr int kN = 120;

const Ref<fd::Data>& list(Shape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Ref<fd::Data>>> made;
  for (const auto& [key, data] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return data;
  rt::Id root;
  if (shape == Shared) {
    rt::Id next = fd::Array::create();
    for (int i = n - 1; i >= 0; --i) next = fd::Array::create({next, next, fd::box(rt::String::format("level %d", i))});
    root = next;
  } else {
    std::vector<rt::Id> strings;
    for (int i = 0; i < n; ++i) strings.push_back(fd::box(rt::String::format("level %d", i)));
    root = fd::Array::create(std::move(strings));
  }
  made.push_back({{shape, n},
                  fd::PropertyListSerialization::dataWithPropertyList(root, fd::PropertyListBinaryFormat, 0, nullptr)});
  return made.back().second;
}

void label(benchmark::State& state, Shape shape, int n) {
  state.SetLabel(std::string(kShapeNames[shape]) + " N=" + std::to_string(n) + ", " +
                 std::to_string(list(shape, n)->length()) + " bytes");
}

void BM_Read(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = list(shape, n);
  for (auto _ : state) {
    rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
    if (!root) state.SkipWithError("not read");
    benchmark::DoNotOptimize(root.get());
  }
  label(state, shape, n);
}

// Reading, then writing back in binary form.
void BM_ReadAndWriteBack(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = list(shape, n);
  for (auto _ : state) {
    rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
    auto bytes = fd::PropertyListSerialization::dataWithPropertyList(root, fd::PropertyListBinaryFormat, 0, nullptr);
    if (!bytes) state.SkipWithError("not written");
    benchmark::DoNotOptimize(bytes.get());
  }
  label(state, shape, n);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {Shared, Plain}) b->Args({shape, kN})->Args({shape, 4 * kN});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Read)->Apply(sizes);
BENCHMARK(BM_ReadAndWriteBack)->Apply(sizes);

enum XMLShape : int { Entities, References, Keys, PlainStrings };
constexpr const char* kXMLShapeNames[] = {"entities", "references", "keys", "plain"};
constexpr int kM = 250000;

const Ref<fd::Data>& xmlList(XMLShape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Ref<fd::Data>>> made;
  for (const auto& [key, data] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return data;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  auto repeat = [&](const char* open, const std::string& part, const char* close) {
    text += open;
    for (int i = 0; i < n; ++i) text += part;
    text += close;
  };
  switch (shape) {
    case Entities: repeat("<string>", "&amp;", "</string>"); break;
    case References: repeat("<string>", "&#x4E2D;", "</string>"); break;
    case Keys:
      text += "<dict>\n";
      for (int i = 0; i < n; ++i) text += "\t<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>\n";
      text += "</dict>";
      break;
    case PlainStrings: repeat("<array>\n", "\t<string>plain text</string>\n", "</array>"); break;
  }
  text += "\n</plist>\n";
  made.push_back({{shape, n}, fd::Data::create(std::string_view(text))});
  return made.back().second;
}

void BM_ReadXML(benchmark::State& state) {
  const auto shape = static_cast<XMLShape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Ref<fd::Data>& data = xmlList(shape, n);
  for (auto _ : state) {
    rt::Id root = fd::PropertyListSerialization::propertyListWithData(data, fd::PropertyListImmutable, nullptr, nullptr);
    if (!root) state.SkipWithError("not read");
    benchmark::DoNotOptimize(root.get());
  }
  state.SetLabel(std::string(kXMLShapeNames[shape]) + " M=" + std::to_string(n) + ", " +
                 std::to_string(data->length()) + " bytes");
}

void xmlSizes(benchmark::internal::Benchmark* b) {
  for (XMLShape shape : {Entities, References, Keys, PlainStrings}) b->Args({shape, kM})->Args({shape, 4 * kM});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReadXML)->Apply(xmlSizes);

std::string name(const char* bench, Shape shape, int n) {
  return std::string(bench) + "/" + std::to_string(shape) + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  // Memory freed by one iteration is kept for the next, so that the times compare the reading
  // and not the system's cost of taking a few hundred megabytes back and faulting them in again.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* bench : {"BM_Read", "BM_ReadAndWriteBack"}) {
    const double small = reporter.realSecondsFor(name(bench, Shared, kN));
    const double large = reporter.realSecondsFor(name(bench, Shared, 4 * kN));
    const double plainSmall = reporter.realSecondsFor(name(bench, Plain, kN));
    const double plainLarge = reporter.realSecondsFor(name(bench, Plain, 4 * kN));
    if (small <= 0 || large <= 0 || plainSmall <= 0 || plainLarge <= 0) continue;
    std::printf("%s: shared / plain = %.2f at N, %.2f at 4N; 4N / N = %.2f (plain %.2f)\n", bench + 3,
                small / plainSmall, large / plainLarge, large / small, plainLarge / plainSmall);
  }
  const auto xmlName = [](XMLShape shape, int n) {
    return "BM_ReadXML/" + std::to_string(shape) + "/" + std::to_string(n);
  };
  const double plainSmall = reporter.realSecondsFor(xmlName(PlainStrings, kM));
  const double plainLarge = reporter.realSecondsFor(xmlName(PlainStrings, 4 * kM));
  for (XMLShape shape : {Entities, References, Keys, PlainStrings}) {
    const double small = reporter.realSecondsFor(xmlName(shape, kM));
    const double large = reporter.realSecondsFor(xmlName(shape, 4 * kM));
    if (small <= 0 || large <= 0 || plainSmall <= 0 || plainLarge <= 0) continue;
    std::printf("ReadXML %s: %.1f ms at M, %.1f ms at 4M; 4M / M = %.2f; / plain = %.2f at M, %.2f at 4M\n",
                kXMLShapeNames[shape], small * 1e3, large * 1e3, large / small, small / plainSmall,
                large / plainLarge);
  }
  benchmark::Shutdown();
  return 0;
}
