// Keyed archives that reach the same objects many times over, read securely (by the caller's
// classes, and by the rich-text reader that takes pasted items) beside the plain reading of the
// same bytes, at two sizes four times apart: secure reading should cost a small constant times
// plain reading at both, growing as the archive does.
//   cycle:  a mutable array holding itself N times, then one string
//   shared: N arrays each holding one shared array of N strings, the root listing each twice
// Sets and dictionaries holding containers, read by each reader beside the plain reading of an
// array of as many strings as the archive has objects; each should grow as that does:
//   chains: a set of N pairs of equal chains of 20 arrays, each level holding the next twice
//   arrays: a set of N distinct one-element arrays
//   nested: a dictionary keyed by N distinct arrays each holding a one-element array
//   middle: a set of N distinct arrays of five differing in the middle one
//   deep:   a set of N distinct arrays nested six deep differing at the bottom
// Graphs whose every level is listed flat, innermost first, so that each is read one step
// below the top (read while within the nesting budget, refused at once past it):
//   twins:      two equal chains N deep as the members of one set
//   levels:     every level of two equal chains N deep as the members of one set
//   twins-deep, levels-deep, chain-deep: the same, and one chain, far past the budget
// Members that reach loops and differ only deep inside them, so that they hash alike (read
// within a bound of steps proportional to the archive, refused at once past it):
//   loops8, loops8-keys, loops5: N loops of 8 (or 5) mutable arrays, the last holding the
//     member's string, in a set or as dictionary keys; loop-sets, loop-dicts: loops of sets and
//     of dictionaries; shared-loop: N members reaching one loop through five arrays of their
//     own; chained: N loops of 8 each also holding the member before
// One value of the list named from many objects (shared immutable values read as one object,
// the rest refused at once past a multiple of the archive's size; each beside as many strings):
//   shared-list: N arrays naming one list of 100,000 references
//   shared-string, shared-mstring, shared-data, shared-mdata: N slots naming one 1 MB string or
//     data, immutable or mutable
//   highlights: N highlights whose attributes are one 205 KB archive, each read again
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "RatioReporter.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/FlatChainArchives.h"
#include "tests/support/SharedValueArchives.h"
#include "text/model/DRTextHighlight.h"
#include "text/model/DRTextArchiver.h"

namespace {

enum Shape : int {
  Cycle, Shared, Chains, Arrays, Nested, Middle, Deep,
  Twins, Levels, TwinsDeep, LevelsDeep, ChainDeep,
  Loops8, Loops8Keys, Loops5, LoopSets, LoopDicts, SharedLoop, Chained,
  SharedList, SharedString, SharedMString, SharedData, SharedMData, Highlights,
};
constexpr const char* kShapeNames[] = {"cycle",  "shared",      "chains",      "arrays",      "nested",
                                       "middle", "deep",        "twins",       "levels",      "twins-deep",
                                       "levels-deep", "chain-deep", "loops8",  "loops8-keys", "loops5",
                                       "loop-sets", "loop-dicts", "shared-loop", "chained",
                                       "shared-list", "shared-string", "shared-mstring", "shared-data",
                                       "shared-mdata", "highlights"};
// N for each shape; each is run at N and 4N.
constexpr int kCycleN = 10000, kSharedN = 2000, kChainsN = 500, kArraysN = 8000;
constexpr int kChainLevels = 20;

int smallN(Shape shape) {
  switch (shape) {
    case Cycle: return kCycleN;
    case Shared: return kSharedN;
    case Chains: return kChainsN;
    case Twins:
    case Levels: return 240;
    case TwinsDeep: return 15000;
    case LevelsDeep: return 4000;
    case ChainDeep: return 75000;
    case Loops8:
    case Loops8Keys:
    case Loops5:
    case LoopSets:
    case LoopDicts:
    case SharedLoop: return 2000;
    case Chained: return 500;
    case SharedList:
    case SharedString:
    case SharedMString:
    case SharedData:
    case SharedMData: return 250;
    case Highlights: return 100;
    default: return kArraysN;
  }
}

// The archives of the shapes made as archives directly.
Ref<fd::Data> craftedArchive(Shape shape, int n) {
  using testsupport::HeldIn;
  using testsupport::LoopOf;
  switch (shape) {
    case Twins:
    case TwinsDeep: return testsupport::twinChainsInOneSetArchive(n);
    case Levels:
    case LevelsDeep: return testsupport::everyLevelInOneSetArchive(n);
    case ChainDeep: return testsupport::flatChainArchive(n);
    case Loops8: return testsupport::loopMembersArchive(HeldIn::Set, n, {});
    case Loops8Keys: return testsupport::loopMembersArchive(HeldIn::MutableDictionary, n, {});
    case Loops5: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Arrays, 5});
    case LoopSets: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Sets, 8});
    case LoopDicts: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Dictionaries, 8});
    case SharedLoop: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Arrays, 8, false, 5});
    case Chained: return testsupport::loopMembersArchive(HeldIn::Set, n, {LoopOf::Arrays, 8, true});
    case SharedList: return testsupport::sharedValueArchive(testsupport::SharedValue::List, n, 100000);
    case SharedString: return testsupport::sharedValueArchive(testsupport::SharedValue::String, n, 1 << 20);
    case SharedMString: return testsupport::sharedValueArchive(testsupport::SharedValue::MutableString, n, 1 << 20);
    case SharedData: return testsupport::sharedValueArchive(testsupport::SharedValue::Data, n, 1 << 20);
    case SharedMData: return testsupport::sharedValueArchive(testsupport::SharedValue::MutableData, n, 1 << 20);
    case Highlights: {
      // One attributes dictionary of about 205 KB; the list keeps one copy of its archive.
      std::vector<fd::Dictionary::Entry> entries;
      for (int i = 0; i < 6000; ++i)
        entries.emplace_back(fd::box(rt::String::format("attribute-%d", i)), fd::box(rt::String::format("value-%d", i)));
      auto attributes = fd::Dictionary::create(std::move(entries));
      std::vector<rt::Id> highlights;
      for (int i = 0; i < n; ++i) highlights.push_back(text::DRTextHighlight::highlightWithAttributes(attributes));
      return text::DRTextArchiver::archivedDataWithRootObject(fd::Array::create(std::move(highlights)));
    }
    default: return nullptr;
  }
}

// How many objects an archive lists.
size_t objectsListed(const Ref<fd::Data>& data) {
  auto top = rt::as<fd::Dictionary>(fd::PropertyListSerialization::propertyListWithData(data, 0, nullptr, nullptr));
  auto objects = top ? rt::as<fd::Array>(top->objectForKey(rt::String("$objects"))) : nullptr;
  return objects ? objects->count() : 0;
}

rt::Id str(const char* s) { return fd::box(rt::String(s)); }

// A pair of separate chains equal but for their tops, which the caller makes equal once both
// are in a set (a set would keep one of two equal members).
std::pair<Ref<fd::MutableArray>, rt::Id> chainPair(int tag) {
  rt::Id first = fd::Number::numberWithInt(tag), second = fd::Number::numberWithInt(tag);
  for (int i = 1; i < kChainLevels; ++i) {
    first = fd::Array::create({first, first});
    second = fd::Array::create({second, second});
  }
  rt::Id label = fd::Number::numberWithInt(tag);
  return {fd::MutableArray::create({first, first, label, str("apart")}), fd::Array::create({second, second, label})};
}

rt::Id makeRoot(Shape shape, int n, std::vector<Ref<fd::MutableArray>>& loose) {
  std::vector<rt::Id> members;
  switch (shape) {
    case Cycle: {
      auto cycle = fd::MutableArray::create();
      for (int i = 0; i < n; ++i) cycle->addObject(cycle);
      cycle->addObject(str("end"));
      loose.push_back(cycle);
      return cycle;
    }
    case Shared: {
      std::vector<rt::Id> strings, lists;
      for (int i = 0; i < n; ++i) strings.push_back(fd::box(rt::String::format("s%d", i)));
      auto shared = fd::Array::create(std::move(strings));
      for (int i = 0; i < 2 * n; ++i) lists.push_back(i < n ? rt::Id(fd::Array::create({shared})) : lists[i - n]);
      return fd::Array::create(std::move(lists));
    }
    case Chains: {
      for (int i = 0; i < n; ++i) {
        auto [first, second] = chainPair(i);
        members.push_back(first);
        members.push_back(second);
        loose.push_back(first);
      }
      auto set = fd::Set::create(members);
      for (const auto& top : loose) top->removeLastObject();
      loose.clear();
      return set;
    }
    case Arrays:
      for (int i = 0; i < n; ++i) members.push_back(fd::Array::create({fd::Number::numberWithInt(i)}));
      return fd::Set::create(std::move(members));
    case Nested: {
      std::vector<fd::Dictionary::Entry> entries;
      for (int i = 0; i < n; ++i)
        entries.emplace_back(fd::Array::create({fd::Array::create({fd::Number::numberWithInt(i)})}), str("v"));
      return fd::Dictionary::create(std::move(entries));
    }
    case Middle:
      for (int i = 0; i < n; ++i)
        members.push_back(fd::Array::create({str("a"), str("b"), fd::Number::numberWithInt(i), str("d"), str("e")}));
      return fd::Set::create(std::move(members));
    case Deep:
      for (int i = 0; i < n; ++i) {
        rt::Id member = fd::Number::numberWithInt(i);
        for (int level = 0; level < 6; ++level) member = fd::Array::create({member});
        members.push_back(member);
      }
      return fd::Set::create(std::move(members));
    default:  // made as archives directly
      break;
  }
  return nullptr;
}

// How many distinct objects an archive of `root` holds.
size_t objectsIn(const rt::Id& root) {
  std::vector<rt::Id> pending{root};
  std::unordered_set<const rt::Object*> seen;
  while (!pending.empty()) {
    rt::Id o = std::move(pending.back());
    pending.pop_back();
    if (!seen.insert(o.get()).second) continue;
    auto add = [&](const std::vector<rt::Id>& more) { pending.insert(pending.end(), more.begin(), more.end()); };
    if (auto a = rt::as<fd::Array>(o)) add(a->objects());
    else if (auto set = rt::as<fd::Set>(o)) add(set->objects());
    else if (auto d = rt::as<fd::Dictionary>(o)) add(d->keys()), add(d->values());
  }
  return seen.size();
}

struct Made {
  Ref<fd::Data> data;     // the shape
  Ref<fd::Data> strings;  // an array of as many distinct strings as the shape has objects
};

const Made& archive(Shape shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, Made>> made;
  for (const auto& [key, m] : made)
    if (key == std::make_pair(static_cast<int>(shape), n)) return m;
  std::vector<rt::Id> strings;
  auto withStrings = [&](Ref<fd::Data> data, size_t count) -> const Made& {
    for (size_t i = 0; i < count; ++i) strings.push_back(fd::box(rt::String::format("s%zu", i)));
    made.push_back({{shape, n},
                    {std::move(data),
                     fd::KeyedArchiver::archivedDataWithRootObject(fd::Array::create(std::move(strings)), true, nullptr)}});
    return made.back().second;
  };
  if (Ref<fd::Data> crafted = craftedArchive(shape, n)) {
    const size_t count = objectsListed(crafted);
    return withStrings(std::move(crafted), count);
  }
  std::vector<Ref<fd::MutableArray>> loose;
  rt::Id root = makeRoot(shape, n, loose);
  const size_t count = objectsIn(root);
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, true, nullptr);
  for (const auto& a : loose) a->removeAllObjects();
  return withStrings(std::move(data), count);
}

// A read graph that holds itself is emptied so that it can go.
void release(const rt::Id& root) {
  if (auto array = rt::as<fd::MutableArray>(root)) array->removeAllObjects();
  else if (rt::as<fd::Set>(root) || rt::as<fd::Dictionary>(root)) testsupport::emptyMutableContainers(root);
}

void run(benchmark::State& state, rt::Id (*read)(const Ref<fd::Data>&), bool strings = false) {
  const auto shape = static_cast<Shape>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const Made& m = archive(shape, n);
  const Ref<fd::Data>& data = strings ? m.strings : m.data;
  bool wasRead = true;
  for (auto _ : state) {
    rt::Id root = read(data);
    wasRead = root != nullptr;
    // The flat and looped shapes may be refused, by the rich-text reader's smaller budget too.
    if (!root && (strings || shape < Twins || shape == SharedString || shape == SharedData))
      state.SkipWithError("not read");
    release(root);
  }
  state.SetLabel(std::string(strings ? "strings for " : "") + kShapeNames[shape] + " N=" + std::to_string(n) + ", " +
                 std::to_string(data->length() / 1000) + " KB" + (wasRead ? "" : ", refused"));
}

rt::Id plain(const Ref<fd::Data>& data) {
  try {
    return fd::KeyedUnarchiver::unarchiveObjectWithData(data);
  } catch (const rt::Exception&) {
    return nullptr;
  }
}

rt::Id secure(const Ref<fd::Data>& data) {
  return fd::KeyedUnarchiver::unarchivedObjectOfClasses(
      {fd::Array::classObject(), fd::StringObject::classObject(), fd::Set::classObject(),
       fd::Dictionary::classObject(), fd::Number::classObject(), fd::Data::classObject()},
      data, nullptr);
}

rt::Id richText(const Ref<fd::Data>& data) { return text::DRTextUnarchiver::unarchiveObjectWithData(data); }

void BM_Plain(benchmark::State& state) { run(state, plain); }
void BM_Secure(benchmark::State& state) { run(state, secure); }
void BM_RichTextReader(benchmark::State& state) { run(state, richText); }
void BM_PlainStrings(benchmark::State& state) { run(state, plain, true); }

constexpr Shape kHeldShapes[] = {Chains,     Arrays,     Nested,    Middle,      Deep,          Twins,
                                 Levels,     TwinsDeep,  LevelsDeep, ChainDeep,  Loops8,        Loops8Keys,
                                 Loops5,     LoopSets,   LoopDicts, SharedLoop,  Chained,       SharedList,
                                 SharedString, SharedMString, SharedData, SharedMData, Highlights};

void sizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : {Cycle, Shared}) b->Args({shape, smallN(shape)})->Args({shape, 4 * smallN(shape)});
  for (Shape shape : kHeldShapes) b->Args({shape, smallN(shape)})->Args({shape, 4 * smallN(shape)});
  b->Unit(benchmark::kMillisecond);
}

void richTextSizes(benchmark::internal::Benchmark* b) {
  // The rich-text reader refuses cycles (and so every loop shape, at once).
  b->Args({Shared, smallN(Shared)})->Args({Shared, 4 * smallN(Shared)});
  for (Shape shape : kHeldShapes) b->Args({shape, smallN(shape)})->Args({shape, 4 * smallN(shape)});
  b->Unit(benchmark::kMillisecond);
}

void heldSizes(benchmark::internal::Benchmark* b) {
  for (Shape shape : kHeldShapes) b->Args({shape, smallN(shape)})->Args({shape, 4 * smallN(shape)});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Plain)->Apply(sizes);
BENCHMARK(BM_Secure)->Apply(sizes);
BENCHMARK(BM_RichTextReader)->Apply(richTextSizes);
BENCHMARK(BM_PlainStrings)->Apply(heldSizes);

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
    const int n = smallN(shape);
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
  for (Shape shape : kHeldShapes) {
    const int n = smallN(shape);
    const double stringsSmall = reporter.realSecondsFor(name("BM_PlainStrings", shape, n));
    const double stringsLarge = reporter.realSecondsFor(name("BM_PlainStrings", shape, 4 * n));
    for (const char* reader : {"BM_Plain", "BM_Secure", "BM_RichTextReader"}) {
      const double small = reporter.realSecondsFor(name(reader, shape, n));
      const double large = reporter.realSecondsFor(name(reader, shape, 4 * n));
      if (small <= 0 || large <= 0 || stringsSmall <= 0 || stringsLarge <= 0) continue;
      std::printf("%s %s: / as many strings = %.2f at N, %.2f at 4N; 4N / N = %.2f (strings %.2f)\n",
                  kShapeNames[shape], reader + 3, small / stringsSmall, large / stringsLarge, large / small,
                  stringsLarge / stringsSmall);
    }
  }
  benchmark::Shutdown();
  return 0;
}
