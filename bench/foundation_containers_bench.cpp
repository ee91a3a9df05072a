// The platform's plain arrays and dictionaries on their everyday paths (filling, indexing,
// walking, looking up, describing) against a std::vector and a std::unordered_map of the same
// objects, so that what a container operation costs over the bare standard container shows.
// Then the life of a large mutable set or dictionary, beside a std::unordered_set or
// std::unordered_map of the same objects hashed and compared the same way: adding 10^5 or 10^6
// members, looking each up, removing half in random order, removing the rest. The closing lines
// give each removal's time as a ratio to the standard container's, and how the time grows with
// ten times the members (from 10^5 to 10^6, and to 10^7 when asked); then what a container
// shrunk to a hundredth of its peak still holds. Then what a removal costs the readers after it
// (copies, listings, enumeration, comparing, hashing, writing), and what a container holds after
// removals and additions.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "RatioReporter.h"

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"

namespace {

constexpr int kCount = 1000;

std::vector<rt::Id> numbers() {
  std::vector<rt::Id> out;
  for (int i = 0; i < kCount; ++i) out.push_back(fd::Number::numberWithInt(i));
  return out;
}

void BM_ArrayAddObject(benchmark::State& state) {
  const auto items = numbers();
  for (auto _ : state) {
    auto a = fd::MutableArray::create();
    for (const auto& o : items) a->addObject(o);
    benchmark::DoNotOptimize(a->count());
  }
}

void BM_VectorPushBack(benchmark::State& state) {
  const auto items = numbers();
  for (auto _ : state) {
    std::vector<rt::Id> v;
    for (const auto& o : items) v.push_back(o);
    benchmark::DoNotOptimize(v.size());
  }
}

void BM_ArrayObjectAtIndex(benchmark::State& state) {
  auto a = fd::Array::create(numbers());
  for (auto _ : state) {
    const rt::Object* last = nullptr;
    for (size_t i = 0; i < a->count(); ++i) last = a->objectAtIndex(i).get();
    benchmark::DoNotOptimize(last);
  }
}

void BM_ArrayIteration(benchmark::State& state) {
  auto a = fd::Array::create(numbers());
  for (auto _ : state) {
    const rt::Object* last = nullptr;
    for (const rt::Id& o : *a) last = o.get();
    benchmark::DoNotOptimize(last);
  }
}

void BM_VectorIndex(benchmark::State& state) {
  const auto v = numbers();
  for (auto _ : state) {
    const rt::Object* last = nullptr;
    for (size_t i = 0; i < v.size(); ++i) last = v[i].get();
    benchmark::DoNotOptimize(last);
  }
}

void BM_ArrayContainsObject(benchmark::State& state) {
  auto a = fd::Array::create(numbers());
  auto probe = fd::Number::numberWithInt(kCount / 2);
  for (auto _ : state) benchmark::DoNotOptimize(a->containsObject(probe));
}

void BM_ArrayDescription(benchmark::State& state) {
  auto a = fd::Array::create(numbers());
  for (auto _ : state) benchmark::DoNotOptimize(a->description().length());
}

std::vector<rt::String> keys() {
  std::vector<rt::String> out;
  for (int i = 0; i < kCount; ++i) out.push_back(rt::String("key" + std::to_string(i)));
  return out;
}

void BM_DictionarySetObjectForKey(benchmark::State& state) {
  const auto k = keys();
  const auto v = numbers();
  for (auto _ : state) {
    auto d = fd::MutableDictionary::create();
    for (int i = 0; i < kCount; ++i) d->setObjectForKey(v[i], k[i]);
    benchmark::DoNotOptimize(d->count());
  }
}

void BM_DictionaryObjectForKey(benchmark::State& state) {
  const auto k = keys();
  const auto v = numbers();
  auto d = fd::MutableDictionary::create();
  for (int i = 0; i < kCount; ++i) d->setObjectForKey(v[i], k[i]);
  for (auto _ : state) {
    const rt::Object* last = nullptr;
    for (const auto& key : k) last = d->objectForKey(key).get();
    benchmark::DoNotOptimize(last);
  }
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const auto k = keys();
  const auto v = numbers();
  std::unordered_map<std::u16string, rt::Id> m;
  for (int i = 0; i < kCount; ++i) m.emplace(std::u16string(k[i].view()), v[i]);
  std::vector<std::u16string> probes;
  for (const auto& key : k) probes.emplace_back(key.view());
  for (auto _ : state) {
    const rt::Object* last = nullptr;
    for (const auto& key : probes) last = m.find(key)->second.get();
    benchmark::DoNotOptimize(last);
  }
}

void BM_DictionaryWalkKeys(benchmark::State& state) {
  const auto k = keys();
  const auto v = numbers();
  auto d = fd::MutableDictionary::create();
  for (int i = 0; i < kCount; ++i) d->setObjectForKey(v[i], k[i]);
  for (auto _ : state) {
    size_t n = 0;
    for (size_t i = 0; i < d->count(); ++i) n += d->keys()[i] ? 1 : 0;
    benchmark::DoNotOptimize(n);
  }
}

// Lookups in a set of many arrays, after the set was made at once from all of them (which
// hashes and compares them all in one go on this thread) and, as the baseline, after it was
// filled one member at a time. Each lookup hashes an equal array made apart and compares it.
constexpr int kSetMembers = 100000;

std::vector<rt::Id> smallArrays() {
  std::vector<rt::Id> out;
  out.reserve(kSetMembers);
  for (int i = 0; i < kSetMembers; ++i)
    out.push_back(fd::Array::create({fd::Number::numberWithInt(i), fd::Number::numberWithInt(i * 7 + 1)}));
  return out;
}

void lookUpEveryMember(benchmark::State& state, const Ref<fd::Set>& set) {
  const auto probes = smallArrays();
  for (auto _ : state) {
    size_t found = 0;
    for (const auto& probe : probes) found += set->containsObject(probe) ? 1 : 0;
    if (found != probes.size()) state.SkipWithError("a member was not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

void BM_SetMadeAtOnceLookups(benchmark::State& state) {
  lookUpEveryMember(state, fd::Set::create(smallArrays()));
}

void BM_SetFilledOneByOneLookups(benchmark::State& state) {
  auto set = fd::MutableSet::create();
  for (const auto& a : smallArrays()) set->addObject(a);
  lookUpEveryMember(state, set);
}

// ---- The life of a large container: add, look up, remove half at random, remove the rest.

// A value-hashed model object: equal and hashed by its two fields.
class BenchPoint : public rt::Object {
  RT_CLASS(BenchPoint, rt::Object)
 public:
  int64_t x = 0, y = 0;
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* p = dynamic_cast<const BenchPoint*>(other);
    return p && p->x == x && p->y == y;
  }
  size_t hash() const override { return static_cast<size_t>(x * 1000003 + y); }
};
RT_IMPLEMENT(BenchPoint) {}

enum class Members { Strings, Numbers, Points };
enum class Kind { Set, Dictionary };
enum class Implementation { Platform, Standard };

rt::Id member(Members m, int i) {
  switch (m) {
    case Members::Strings: return fd::box(rt::String("key " + std::to_string(i)));
    case Members::Numbers: return fd::box(static_cast<int64_t>(i));
    case Members::Points: {
      auto p = rt::make<BenchPoint>();
      p->x = i;
      p->y = i % 97;
      return p;
    }
  }
  return nullptr;
}

// The standard containers hash and compare the objects as the platform's do.
struct ObjectHash {
  size_t operator()(const rt::Id& o) const { return o->hash(); }
};
struct ObjectEqual {
  bool operator()(const rt::Id& a, const rt::Id& b) const { return a.get() == b.get() || a->isEqual(b.get()); }
};

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The four phases on one kind of container, over the members, with equal objects made apart as
// the probes, and the members in random order for removing.
template <Kind K, Implementation I> struct Life {
  std::unordered_set<rt::Id, ObjectHash, ObjectEqual> stdSet;
  std::unordered_map<rt::Id, rt::Id, ObjectHash, ObjectEqual> stdMap;
  Ref<fd::MutableSet> set = fd::MutableSet::create();
  Ref<fd::MutableDictionary> dictionary = fd::MutableDictionary::create();

  void add(const rt::Id& key, const rt::Id& value) {
    if constexpr (I == Implementation::Standard) {
      if constexpr (K == Kind::Set) stdSet.insert(key);
      else stdMap.insert_or_assign(key, value);
    } else {
      if constexpr (K == Kind::Set) set->addObject(key);
      else dictionary->setObjectForKey(value, key);
    }
  }
  bool has(const rt::Id& key) const {
    if constexpr (I == Implementation::Standard) {
      if constexpr (K == Kind::Set) return stdSet.find(key) != stdSet.end();
      else return stdMap.find(key) != stdMap.end();
    } else {
      if constexpr (K == Kind::Set) return set->containsObject(key);
      else return dictionary->objectForKey(key) != nullptr;
    }
  }
  void remove(const rt::Id& key) {
    if constexpr (I == Implementation::Standard) {
      if constexpr (K == Kind::Set) stdSet.erase(key);
      else stdMap.erase(key);
    } else {
      if constexpr (K == Kind::Set) set->removeObject(key);
      else dictionary->removeObjectForKey(key);
    }
  }
  size_t count() const {
    if constexpr (I == Implementation::Standard) return K == Kind::Set ? stdSet.size() : stdMap.size();
    else return K == Kind::Set ? set->count() : dictionary->count();
  }
};

template <Members M, Kind K, Implementation I> void BM_Life(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<rt::Id> members, probes, values, removals;
  for (int i = 0; i < n; ++i) {
    members.push_back(member(M, i));
    probes.push_back(member(M, i));
    values.push_back(fd::box(static_cast<int64_t>(i)));
  }
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(20261215));
  for (int i : order) removals.push_back(probes[static_cast<size_t>(i)]);
  double add = 0, look = 0, half = 0, rest = 0;
  for (auto _ : state) {
    Life<K, I> c;
    const double t0 = threadSeconds();
    for (size_t i = 0; i < members.size(); ++i) c.add(members[i], values[i]);
    const double t1 = threadSeconds();
    size_t found = 0;
    for (const rt::Id& p : probes) found += c.has(p) ? 1 : 0;
    const double t2 = threadSeconds();
    const size_t halfway = removals.size() / 2;
    for (size_t i = 0; i < halfway; ++i) c.remove(removals[i]);
    const double t3 = threadSeconds();
    const size_t left = c.count();
    for (size_t i = halfway; i < removals.size(); ++i) c.remove(removals[i]);
    const double t4 = threadSeconds();
    if (found != members.size() || left != members.size() - halfway || c.count() != 0) {
      state.SkipWithError("the container lost or kept a member");
      break;
    }
    add += t1 - t0;
    look += t2 - t1;
    half += t3 - t2;
    rest += t4 - t3;
    state.SetIterationTime(t4 - t0);
  }
  const double its = static_cast<double>(state.iterations());
  state.counters["add_s"] = add / its;
  state.counters["lookup_s"] = look / its;
  state.counters["remove_half_s"] = half / its;
  state.counters["remove_rest_s"] = rest / its;
}

// 10^5 and 10^6 members; 10^7 as well with --life_largest=10000000 (a peak of about 5 GB, and
// some 15 minutes a repetition).
template <Members M, Kind K> void registerLife(const char* name, bool tenMillion) {
  for (const auto& [impl, fn] : {std::pair{"platform", &BM_Life<M, K, Implementation::Platform>},
                                 std::pair{"standard", &BM_Life<M, K, Implementation::Standard>}}) {
    auto* b = benchmark::RegisterBenchmark((std::string("BM_Life/") + name + "/" + impl).c_str(), fn);
    b->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    if (tenMillion) b->Arg(10000000);
  }
}

void registerLives(bool tenMillion) {
  registerLife<Members::Strings, Kind::Set>("Set/Strings", tenMillion);
  registerLife<Members::Numbers, Kind::Set>("Set/Numbers", tenMillion);
  registerLife<Members::Points, Kind::Set>("Set/Points", tenMillion);
  registerLife<Members::Strings, Kind::Dictionary>("Dictionary/Strings", tenMillion);
  registerLife<Members::Numbers, Kind::Dictionary>("Dictionary/Numbers", tenMillion);
  registerLife<Members::Points, Kind::Dictionary>("Dictionary/Points", tenMillion);
}

// A mutable set and a mutable dictionary of N strings "key 0" .. "key N-1", removing every other
// key in insertion order: the removal alone is timed (thread CPU seconds).
template <Kind K> void BM_EveryOther(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<rt::Id> keys;
  for (int i = 0; i < n; ++i) keys.push_back(fd::box(rt::String("key " + std::to_string(i))));
  for (auto _ : state) {
    Life<K, Implementation::Platform> c;
    for (const rt::Id& k : keys) c.add(k, k);
    const double t0 = threadSeconds();
    for (size_t i = 0; i < keys.size(); i += 2) c.remove(keys[i]);
    const double t1 = threadSeconds();
    if (c.count() != keys.size() / 2) state.SkipWithError("the container lost or kept a member");
    state.SetIterationTime(t1 - t0);
  }
}
BENCHMARK(BM_EveryOther<Kind::Set>)->Name("BM_EveryOther/Set")->Arg(10000)->Arg(20000)->Arg(40000)->Arg(100000)
    ->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EveryOther<Kind::Dictionary>)->Name("BM_EveryOther/Dictionary")->Arg(10000)->Arg(20000)->Arg(40000)
    ->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// What a container holds on the heap at its peak, after removing all but one member in a
// hundred (in random order), and when made afresh from those that remain: the members live
// elsewhere throughout, so the differences are the container's own.
double heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);  // large blocks are mapped apart
}

template <Kind K> void BM_ShrunkenMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<rt::Id> keys;
  for (int i = 0; i < n; ++i) keys.push_back(fd::box(rt::String("key " + std::to_string(i))));
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  const size_t kept = keys.size() / 100;
  for (auto _ : state) {
    const double empty = heapBytes();
    double peak = 0, shrunken = 0, fresh = 0;
    {
      Life<K, Implementation::Platform> c;
      for (const rt::Id& k : keys) c.add(k, k);
      peak = heapBytes() - empty;
      for (size_t i = kept; i < order.size(); ++i) c.remove(keys[order[i]]);
      shrunken = heapBytes() - empty;
    }
    {
      Life<K, Implementation::Platform> c;
      for (size_t i = 0; i < kept; ++i) c.add(keys[order[i]], keys[order[i]]);
      fresh = heapBytes() - empty;
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["shrunken_MB"] = shrunken / 1e6;
    state.counters["fresh_MB"] = fresh / 1e6;
    state.SetIterationTime(1);
  }
}
BENCHMARK(BM_ShrunkenMemory<Kind::Set>)->Name("BM_ShrunkenMemory/Set")->Arg(1000000)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ShrunkenMemory<Kind::Dictionary>)->Name("BM_ShrunkenMemory/Dictionary")->Arg(1000000)->UseManualTime()
    ->Iterations(1);

// ---- Reading after removals: each reader 10,000 times over a mutable set or dictionary of N
// strings "key 0".. with none removed, the middle key removed, and every other key removed (half),
// the container made and the keys removed afresh, untimed, before each run of 10,000 reads, and
// the median of five runs taken: a removal must not make the readers after it slower than with
// none removed.
enum class Removed { None, One, Half };
enum class Reader { Copy, MutableCopy, Listing, Values, AllKeys, Enumeration, IsEqual, Hash, BinaryPlist, RemoveAddCopy };
constexpr int kReads = 10000;
constexpr int kRuns = 5;  // the median run is the row's time

const char* nameOf(Removed r) { return r == Removed::None ? "none" : r == Removed::One ? "one" : "half"; }
const char* nameOf(Reader r) {
  switch (r) {
    case Reader::Copy: return "copy";
    case Reader::MutableCopy: return "mutableCopy";
    case Reader::Listing: return "listing";
    case Reader::Values: return "values";
    case Reader::AllKeys: return "allKeys";
    case Reader::Enumeration: return "enumeration";
    case Reader::IsEqual: return "isEqual";
    case Reader::Hash: return "hash";
    case Reader::BinaryPlist: return "binaryPlist";
    case Reader::RemoveAddCopy: return "removeAddCopy";
  }
  return "";
}

std::vector<rt::Id> stringKeys(int n) {
  std::vector<rt::Id> keys;
  for (int i = 0; i < n; ++i) keys.push_back(fd::box(rt::String("key " + std::to_string(i))));
  return keys;
}

// The keys left once `removed` were taken out, in order.
std::vector<rt::Id> keysLeft(const std::vector<rt::Id>& keys, Removed removed) {
  std::vector<rt::Id> left;
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool gone = (removed == Removed::One && i == keys.size() / 2) || (removed == Removed::Half && i % 2 == 0);
    if (!gone) left.push_back(keys[i]);
  }
  return left;
}

template <Kind K> void BM_ReadAfterRemoval(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto removed = static_cast<Removed>(state.range(1));
  const auto reader = static_cast<Reader>(state.range(2));
  const std::vector<rt::Id> keys = stringKeys(n);
  const std::vector<rt::Id> left = keysLeft(keys, removed);
  // An equal container made apart, for comparing.
  rt::Id other;
  if constexpr (K == Kind::Set) {
    other = fd::Set::create(left);
  } else {
    std::vector<fd::Dictionary::Entry> entries;
    for (const rt::Id& k : left) entries.emplace_back(k, k);
    other = fd::Dictionary::create(std::move(entries));
  }
  const rt::Id moved = left[left.size() / 3];
  // One run: the container made and its keys removed, untimed, then the reads, timed.
  auto run = [&]() -> double {
    Life<K, Implementation::Platform> c;
    for (const rt::Id& k : keys) c.add(k, k);
    for (size_t i = 0; i < keys.size(); ++i)
      if ((removed == Removed::One && i == keys.size() / 2) || (removed == Removed::Half && i % 2 == 0)) c.remove(keys[i]);
    if (c.count() != left.size()) return -1;
    fd::Object* o = K == Kind::Set ? static_cast<fd::Object*>(c.set.get()) : static_cast<fd::Object*>(c.dictionary.get());
    size_t sum = 0;
    const double t0 = threadSeconds();
    for (int r = 0; r < kReads; ++r) {
      switch (reader) {
        case Reader::Copy: sum += o->copy() ? 1 : 0; break;
        case Reader::MutableCopy: sum += o->mutableCopy() ? 1 : 0; break;
        case Reader::Listing:
          if constexpr (K == Kind::Set) sum += c.set->objects().size();
          else sum += c.dictionary->keys().size();
          break;
        case Reader::Values:
          if constexpr (K == Kind::Set) sum += c.set->objects().size();
          else sum += c.dictionary->values().size();
          break;
        case Reader::AllKeys:
          if constexpr (K == Kind::Set) sum += c.set->allObjects()->count();
          else sum += c.dictionary->allKeys()->count();
          break;
        case Reader::Enumeration:
          if constexpr (K == Kind::Set) c.set->enumerateObjects([&](const rt::Id& m, bool&) { sum += m ? 1 : 0; });
          else c.dictionary->enumerateKeysAndObjects([&](const rt::Id& k, const rt::Id&, bool&) { sum += k ? 1 : 0; });
          break;
        case Reader::IsEqual: sum += o->isEqual(other.get()) ? 1 : 0; break;
        case Reader::Hash: sum += o->hash(); break;
        case Reader::BinaryPlist:
          if constexpr (K == Kind::Dictionary)
            sum += fd::PropertyListSerialization::dataWithPropertyList(c.dictionary, fd::PropertyListBinaryFormat, 0,
                                                                       nullptr)->length();
          break;
        case Reader::RemoveAddCopy:
          // A key goes and comes back (to the end) before each copy: what a removal costs the
          // read right after it, each time.
          c.remove(moved);
          c.add(moved, moved);
          sum += o->copy() ? 1 : 0;
          break;
      }
    }
    const double seconds = threadSeconds() - t0;
    benchmark::DoNotOptimize(sum);
    return seconds;
  };
  for (auto _ : state) {
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) runs.push_back(run());
    if (*std::min_element(runs.begin(), runs.end()) < 0) {
      state.SkipWithError("the container lost or kept a member");
      break;
    }
    state.SetIterationTime(bench::median(runs));
  }
}

void registerReadsAfterRemoval() {
  const Reader setReaders[] = {Reader::Copy, Reader::MutableCopy, Reader::Listing, Reader::AllKeys,
                               Reader::Enumeration, Reader::IsEqual, Reader::Hash, Reader::RemoveAddCopy};
  const Reader dictionaryReaders[] = {Reader::Copy, Reader::MutableCopy, Reader::Listing, Reader::Values,
                                      Reader::AllKeys, Reader::Enumeration, Reader::IsEqual, Reader::Hash,
                                      Reader::BinaryPlist, Reader::RemoveAddCopy};
  auto add = [](const char* kind, auto fn, Reader reader) {
    for (int n : {20, 100, 1000})
      for (Removed removed : {Removed::None, Removed::One, Removed::Half}) {
        const std::string name = std::string("BM_ReadAfterRemoval/") + kind + "/" + nameOf(reader) + "/" +
                                 std::to_string(n) + "/" + nameOf(removed);
        benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Args({n, static_cast<int>(removed), static_cast<int>(reader)})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
  };
  for (Reader r : setReaders) add("Set", &BM_ReadAfterRemoval<Kind::Set>, r);
  for (Reader r : dictionaryReaders) add("Dictionary", &BM_ReadAfterRemoval<Kind::Dictionary>, r);
}

// ---- Memory after churn: what a set and a dictionary of N strings hold when first filled, after
// 99% of them were removed at random and all added back, and after being kept at N members by
// removals and additions interleaved (a random member out, a key not present in, N times over).
// The members live elsewhere throughout, so the figures are the container's own.
template <Kind K> void BM_ChurnMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<rt::Id> keys = stringKeys(2 * n);
  std::mt19937 random(20261215);
  for (auto _ : state) {
    double first = 0, refilled = 0, interleaved = 0;
    {
      std::vector<int> order(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
      std::shuffle(order.begin(), order.end(), random);
      const double empty = heapBytes();  // the bookkeeping above not counted
      Life<K, Implementation::Platform> c;
      for (int i = 0; i < n; ++i) c.add(keys[i], keys[i]);
      first = heapBytes() - empty;
      const size_t kept = order.size() / 100;
      for (size_t i = kept; i < order.size(); ++i) c.remove(keys[order[i]]);
      for (size_t i = kept; i < order.size(); ++i) c.add(keys[order[i]], keys[order[i]]);
      refilled = heapBytes() - empty;
      if (c.count() != static_cast<size_t>(n)) state.SkipWithError("the container lost or kept a member");
    }
    {
      std::vector<int> in, out;
      in.reserve(static_cast<size_t>(n));
      out.reserve(static_cast<size_t>(n));
      const double empty = heapBytes();
      Life<K, Implementation::Platform> c;
      for (int i = 0; i < n; ++i) {
        c.add(keys[i], keys[i]);
        in.push_back(i);
        out.push_back(n + i);
      }
      for (int step = 0; step < n; ++step) {
        const size_t a = std::uniform_int_distribution<size_t>(0, in.size() - 1)(random);
        const size_t b = std::uniform_int_distribution<size_t>(0, out.size() - 1)(random);
        c.remove(keys[in[a]]);
        c.add(keys[out[b]], keys[out[b]]);
        std::swap(in[a], out[b]);
      }
      interleaved = heapBytes() - empty;
      if (c.count() != static_cast<size_t>(n)) state.SkipWithError("the container lost or kept a member");
    }
    state.counters["first_MB"] = first / 1e6;
    state.counters["refilled_MB"] = refilled / 1e6;
    state.counters["interleaved_MB"] = interleaved / 1e6;
    state.SetIterationTime(1);
  }
}
// 10^5, and just past and just short of a power of two (where room kept for holes could cost a
// doubling); 10^6 as well with --churn_largest=1000000 (a container whose removals cost its size
// takes hours there).
void registerChurnMemory(bool million) {
  auto* set = benchmark::RegisterBenchmark("BM_ChurnMemory/Set", &BM_ChurnMemory<Kind::Set>);
  auto* dictionary = benchmark::RegisterBenchmark("BM_ChurnMemory/Dictionary", &BM_ChurnMemory<Kind::Dictionary>);
  for (auto* b : {set, dictionary}) {
    b->Arg(100000)->Arg(65537)->Arg(131000)->UseManualTime()->Iterations(1);
    if (million) b->Arg(1000000);
  }
}

// Keeps each life's phases by name, one sample per repetition, for the closing lines.
class LifeReporter : public bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        for (const auto& [name, counter] : r.counters) phases[r.run_name.function_name + "/" + r.run_name.args][name].push_back(counter.value);
    RatioReporter::ReportRuns(runs);
  }
  double phase(const std::string& life, const std::string& name) const {
    auto it = phases.find(life);
    if (it == phases.end()) return 0;
    auto p = it->second.find(name);
    return p == it->second.end() ? 0 : bench::median(p->second);
  }
  std::map<std::string, std::map<std::string, std::vector<double>>> phases;
};

void printShrunken(const LifeReporter& r) {
  for (const char* kind : {"Set", "Dictionary"}) {
    const std::string key = std::string("BM_ShrunkenMemory/") + kind + "/1000000";
    const double peak = r.phase(key, "peak_MB");
    if (peak <= 0) continue;
    std::printf("%-10s of 10^6 strings: %.1f MB at its peak, %.2f MB once 99%% were removed at random, %.2f MB made "
                "afresh from the 1%% left\n",
                kind, peak, r.phase(key, "shrunken_MB"), r.phase(key, "fresh_MB"));
  }
}

void printReadsAfterRemoval(const LifeReporter& r) {
  bool header = false;
  for (const char* kind : {"Set", "Dictionary"})
    for (const char* reader : {"copy", "mutableCopy", "listing", "values", "allKeys", "enumeration", "isEqual", "hash",
                               "binaryPlist", "removeAddCopy"})
      for (const char* n : {"20", "100", "1000"}) {
        const std::string stem = std::string("BM_ReadAfterRemoval/") + kind + "/" + reader + "/" + n + "/";
        const double none = r.realSecondsFor(stem + "none"), one = r.realSecondsFor(stem + "one"),
                     half = r.realSecondsFor(stem + "half");
        if (none <= 0 || one <= 0 || half <= 0) continue;
        if (!header) {
          std::printf("\nReading after removals, 10,000 reads, thread CPU milliseconds, medians (bound 1.3x none):\n");
          header = true;
        }
        std::printf("%-10s %-13s of %4s keys: none %.3f ms, one removed %.3f ms (%.2fx), half removed %.3f ms (%.2fx)\n",
                    kind, reader, n, 1e3 * none, 1e3 * one, one / none, 1e3 * half, half / none);
      }
}

void printChurnMemory(const LifeReporter& r) {
  for (const char* kind : {"Set", "Dictionary"})
    for (const char* n : {"100000", "65537", "131000", "1000000"}) {
      const std::string key = std::string("BM_ChurnMemory/") + kind + "/" + n;
      const double first = r.phase(key, "first_MB");
      if (first <= 0) continue;
      const double refilled = r.phase(key, "refilled_MB"), interleaved = r.phase(key, "interleaved_MB");
      std::printf("%-10s of %7s strings: %.2f MB first filled; 99%% removed at random and added back %.2f MB (%.2fx); "
                  "kept at %s by removals and additions interleaved %.2f MB (%.2fx)\n",
                  kind, n, first, refilled, refilled / first, n, interleaved, interleaved / first);
    }
}

void printLives(const LifeReporter& r) {
  std::printf("\nRemoving (half in random order, then the rest), thread CPU seconds, medians:\n");
  for (const char* kind : {"Set", "Dictionary"}) {
    for (const char* m : {"Strings", "Numbers", "Points"}) {
      const std::string life = std::string("BM_Life/") + kind + "/" + m;
      auto removal = [&](const char* impl, const char* n) {
        const std::string key = life + "/" + impl + "/" + n;
        return r.phase(key, "remove_half_s") + r.phase(key, "remove_rest_s");
      };
      auto whole = [&](const char* impl, const char* n) {
        const std::string key = life + "/" + impl + "/" + n;
        return r.phase(key, "add_s") + r.phase(key, "lookup_s") + r.phase(key, "remove_half_s") +
               r.phase(key, "remove_rest_s");
      };
      // Each size against the standard container, and how the time grew from a tenth of it.
      const char* sizes[][3] = {{"1000000", "100000", "10^6"}, {"10000000", "1000000", "10^7"}};
      for (const auto& [n, tenth, shown] : sizes) {
        const double mine = removal("platform", n), theirs = removal("standard", n);
        const double small = removal("platform", tenth), theirsSmall = removal("standard", tenth);
        if (mine <= 0 || theirs <= 0 || small <= 0 || theirsSmall <= 0) continue;
        std::printf("%-10s of %-7s %s: removal %.3f s, standard %.3f s: %.2fx the standard container (bound 4x); "
                    "a tenth as many: %.4f s, so ten times the members take %.1fx the time (all four phases "
                    "%.1fx; bound about 12x); the standard container's %.1fx (%.1fx)\n",
                    kind, m, shown, mine, theirs, mine / theirs, small, mine / small,
                    whole("platform", n) / whole("platform", tenth), theirs / theirsSmall,
                    whole("standard", n) / whole("standard", tenth));
      }
    }
  }
}

}  // namespace

BENCHMARK(BM_SetMadeAtOnceLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFilledOneByOneLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAddObject);
BENCHMARK(BM_VectorPushBack);
BENCHMARK(BM_ArrayObjectAtIndex);
BENCHMARK(BM_ArrayIteration);
BENCHMARK(BM_VectorIndex);
BENCHMARK(BM_ArrayContainsObject);
BENCHMARK(BM_ArrayDescription);
BENCHMARK(BM_DictionarySetObjectForKey);
BENCHMARK(BM_DictionaryObjectForKey);
BENCHMARK(BM_UnorderedMapFind);
BENCHMARK(BM_DictionaryWalkKeys);

int main(int argc, char** argv) {
  bool tenMillion = false, million = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--life_largest=10000000") tenMillion = true;
    else if (std::string(argv[i]) == "--churn_largest=1000000") million = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  registerLives(tenMillion);
  registerReadsAfterRemoval();
  registerChurnMemory(million);
  benchmark::Initialize(&argc, argv);
  LifeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printLives(reporter);
  printShrunken(reporter);
  printReadsAfterRemoval(reporter);
  printChurnMemory(reporter);
  benchmark::Shutdown();
  return 0;
}
