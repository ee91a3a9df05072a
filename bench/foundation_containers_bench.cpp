// First, what a history of removals costs those who read a set or a dictionary afterwards. A
// caller that removes keys from a large mutable set or dictionary and then reads it (walks it,
// copies it, writes it out, shares it with other threads) expects to pay for the members it
// holds, not for those it once held: each BM_History row reads a container of 10^3, 10^5 or 10^6
// strings after one of six histories (none removed, the middle key, a random tenth, a random
// half, every other key, a run of a tenth from the middle) and, in the same process, a twin
// filled afresh with the same keys left in the same order, and gives the two times and their
// ratio. The readers: walks either way with nothing done or each member's hash taken, a
// dictionary's keys and values walked together, the members copied to an array and read by
// position at random or in order, the property list, JSON and keyed archive writers, a copy
// (its time, and the memory it holds), four threads walking one listing at once or each their
// own against one thread alone, and a lookup of each key left. The closing lines hold each
// ratio against its goal; the rows with none removed are also the ones to set beside another
// tree's. The copy rows (ContainerCopies.h) take a copy of a container after 26%, 30% or 49% of
// its keys were removed, at random or in runs, beside the same keys made afresh: copies taken
// again and again, what 100 copies hold, a change after a copy.
//
// The platform's plain arrays and dictionaries on their everyday paths (filling, indexing,
// walking, looking up, describing) against a std::vector and a std::unordered_map of the same
// objects, so that what a container operation costs over the bare standard container shows.
// Then the life of a large mutable set or dictionary, beside a std::unordered_set or
// std::unordered_map of the same objects hashed and compared the same way: adding 10^5 or 10^6
// members, looking each up, removing half in random order, removing the rest. The closing lines
// give each removal's time as a ratio to the standard container's, and how the time grows with
// ten times the members (from 10^5 to 10^6, and to 10^7 when asked); then what a container
// shrunk to a hundredth of its peak still holds. Then what a removal costs the readers after it
// (copies, listings, enumeration, comparing, hashing, writing, lookups, walks by index), what
// readers that stop at the first member or two cost when each follows a removal, and what a
// container holds after removals and additions. Last, several threads reading one container at
// once between a writer's changes, each shape in a child process of its own so that a crash is
// reported as such: how many reads each did, how many answered wrong, and which crashed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ContainerCopies.h"
#include "RatioReporter.h"

#include "base/utility/DRThreadSafeDictionary.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/threads/Lock.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"

extern char** environ;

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
    // A listing is walked, not indexed: a caller after positions takes the keys as an array.
    size_t n = 0;
    const Ref<fd::Array> all = d->allKeys();
    for (size_t i = 0; i < all->count(); ++i) n += all->objectAtIndex(i) ? 1 : 0;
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
// The thread-safe dictionary is a mutable dictionary with a lock: Life fills and empties it as
// it does a plain one.
enum class Kind { Set, Dictionary, ThreadSafeDictionary };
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
  Ref<fd::MutableDictionary> dictionary = K == Kind::ThreadSafeDictionary
                                              ? Ref<fd::MutableDictionary>(base::DRThreadSafeDictionary::create())
                                              : fd::MutableDictionary::create();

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
// none removed. The readers after the first ten (lookups, walks by index and by range, the
// writers, the container read as another's argument, the thread-safe dictionary's) read fewer
// times where one read walks or writes the whole container, and each read's answer (a count, a
// length, or a fingerprint of the members in the order read) must be what the same reader
// answers over a container of the same kind filled with the keys left and none removed.
enum class Removed { None, One, Half };
enum class Reader {
  Copy, MutableCopy, Listing, Values, AllKeys, Enumeration, IsEqual, Hash, BinaryPlist, RemoveAddCopy,
  // Appended, so that the rows above keep their names (the reader's number is in them).
  LookupEach, LookupEachString, LookupMissing, AnyObject, Description, SortedByDescription, AllKeysForObject,
  KeysSortedByValue, KeysAndValuesByIndex, ListingByIndex, ListingCalledEachIndex, ListingRangeFor, ValuesRangeFor,
  Reverse, ValueForKey, SetByAddingObject, IsSubsetWhole, IntersectsWhole, AsArgument, JSON, KeyedArchive,
  KeysPassingTest
};
constexpr Reader kLastReader = Reader::KeysPassingTest;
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
    case Reader::LookupEach: return "lookupEach";
    case Reader::LookupEachString: return "lookupEachString";
    case Reader::LookupMissing: return "lookupMissing";
    case Reader::AnyObject: return "anyObject";
    case Reader::Description: return "description";
    case Reader::SortedByDescription: return "sortedByDescription";
    case Reader::AllKeysForObject: return "allKeysForObject";
    case Reader::KeysSortedByValue: return "keysSortedByValue";
    case Reader::KeysAndValuesByIndex: return "keysAndValuesByIndex";
    case Reader::ListingByIndex: return "listingByIndex";
    case Reader::ListingCalledEachIndex: return "listingCalledEachIndex";
    case Reader::ListingRangeFor: return "listingRangeFor";
    case Reader::ValuesRangeFor: return "valuesRangeFor";
    case Reader::Reverse: return "reverse";
    case Reader::ValueForKey: return "valueForKey";
    case Reader::SetByAddingObject: return "setByAddingObject";
    case Reader::IsSubsetWhole: return "isSubsetWhole";
    case Reader::IntersectsWhole: return "intersectsWhole";
    case Reader::AsArgument: return "asArgument";
    case Reader::JSON: return "json";
    case Reader::KeyedArchive: return "keyedArchive";
    case Reader::KeysPassingTest: return "keysPassingTest";
  }
  return "";
}

// Reads a run makes: 10,000 of a reader that answers in constant time (and of the first ten, as
// their figures were first taken), 1,000 of one that walks the container, 100 of one that
// sorts, writes, or lists the container again for each index.
int readsOf(Reader r) {
  if (r <= Reader::RemoveAddCopy || r == Reader::LookupMissing || r == Reader::AnyObject) return kReads;
  switch (r) {
    case Reader::Description:
    case Reader::SortedByDescription:
    case Reader::KeysSortedByValue:
    case Reader::ListingCalledEachIndex:
    case Reader::ValueForKey:
    case Reader::JSON:
    case Reader::KeyedArchive: return 100;
    default: return 1000;
  }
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

// What the appended readers read with, made once outside the timing.
struct ReadContext {
  std::vector<rt::Id> probes;    // equal to every key, removed ones included, made apart
  std::vector<rt::String> texts;  // the same as plain strings
  rt::Id missing;                 // equal to no key
  Ref<fd::Set> everyKey;          // holds every key, so each member is in it
  Ref<fd::Set> noKey;             // as many other strings: no member is in it
  rt::Id stored;                  // a value stored under one key left
  rt::Id added;                   // a member not there, for setByAddingObject
};

// Folds an object into a fingerprint of a walk: the same objects in the same order give the
// same number.
size_t mix(size_t f, const rt::Object* o) { return (f ^ reinterpret_cast<uintptr_t>(o)) * 1099511628211ull; }

rt::Ordering byText(const rt::Id& a, const rt::Id& b) {
  const rt::String& x = rt::as<fd::StringObject>(a.get())->string();
  const rt::String& y = rt::as<fd::StringObject>(b.get())->string();
  return x < y ? rt::Ordering::Ascending : y < x ? rt::Ordering::Descending : rt::Ordering::Same;
}

size_t readSet(Reader reader, const fd::Set& s, const ReadContext& x) {
  size_t f = 0;
  switch (reader) {
    case Reader::LookupEach:
      for (const rt::Id& p : x.probes) f += s.member(p) ? 1 : 0;
      return f;
    case Reader::LookupMissing: return s.containsObject(x.missing) ? 1 : 0;
    case Reader::AnyObject: {
      const rt::Id any = s.anyObject();
      return any && s.containsObject(any) ? 1 : 0;
    }
    case Reader::Description: return s.description().length();
    case Reader::SortedByDescription: {
      const Ref<fd::Array> sorted = s.sortedByDescription();
      for (const rt::Id& m : *sorted) f = mix(f, m.get());
      return f;
    }
    case Reader::ListingByIndex: {
      // A listing is walked, not indexed: positions are read from the members as an array.
      const Ref<fd::Array> members = s.allObjects();
      for (size_t i = 0; i < members->count(); ++i) f = mix(f, members->objectAtIndex(i).get());
      return f;
    }
    case Reader::ListingCalledEachIndex:
      // As a caller writes it: the members as an array asked for again at each index.
      for (size_t i = 0; i < s.count(); ++i) f = mix(f, s.allObjects()->objectAtIndex(i).get());
      return f;
    case Reader::ListingRangeFor:
      for (const rt::Id& m : s.objects()) f = mix(f, m.get());
      return f;
    case Reader::Reverse: {
      const auto members = s.objects();
      for (auto it = members.rbegin(); it != members.rend(); ++it) f = mix(f, (*it).get());
      return f;
    }
    case Reader::ValueForKey: {
      const rt::Id lengths = s.valueForKey("length");
      const auto* set = rt::as<const fd::Set>(lengths.get());
      return set ? set->count() : 0;
    }
    case Reader::SetByAddingObject: return s.setByAddingObject(x.added)->count();
    case Reader::IsSubsetWhole: return s.isSubsetOfSet(*x.everyKey) ? 1 : 0;
    case Reader::IntersectsWhole: return s.intersectsSet(*x.noKey) ? 1 : 0;
    case Reader::AsArgument: {
      auto other = fd::MutableSet::create();
      other->unionSet(s);
      return other->count();
    }
    default: return 0;
  }
}

size_t readDictionary(Reader reader, const rt::Id& self, const ReadContext& x) {
  const auto& d = static_cast<const fd::Dictionary&>(*self);
  size_t f = 0;
  switch (reader) {
    case Reader::LookupEach:
      for (const rt::Id& p : x.probes) f += d.objectForKey(p) ? 1 : 0;
      return f;
    case Reader::LookupEachString:
      for (const rt::String& t : x.texts) f += d.objectForKey(t) ? 1 : 0;
      return f;
    case Reader::LookupMissing: return d.objectForKey(x.missing) ? 1 : 0;
    case Reader::Description: return d.description().length();
    case Reader::AllKeysForObject: return d.allKeysForObject(x.stored)->count();
    case Reader::KeysSortedByValue: {
      const Ref<fd::Array> sorted = d.keysSortedByValueUsingComparator(byText);
      for (const rt::Id& k : *sorted) f = mix(f, k.get());
      return f;
    }
    case Reader::KeysAndValuesByIndex: {
      const Ref<fd::Array> keys = d.allKeys();
      const Ref<fd::Array> values = d.allValues();
      for (size_t i = 0; i < keys->count(); ++i)
        f = mix(mix(f, keys->objectAtIndex(i).get()), values->objectAtIndex(i).get());
      return f;
    }
    case Reader::ListingByIndex: {
      const Ref<fd::Array> keys = d.allKeys();
      for (size_t i = 0; i < keys->count(); ++i) f = mix(f, keys->objectAtIndex(i).get());
      return f;
    }
    case Reader::ListingCalledEachIndex:
      for (size_t i = 0; i < d.count(); ++i) f = mix(f, d.allKeys()->objectAtIndex(i).get());
      return f;
    case Reader::ListingRangeFor:
      for (const rt::Id& k : d.keys()) f = mix(f, k.get());
      return f;
    case Reader::ValuesRangeFor:
      for (const rt::Id& v : d.values()) f = mix(f, v.get());
      return f;
    case Reader::Reverse:
      d.enumerateKeysAndObjects(fd::EnumerationReverse,
                                [&](const rt::Id& k, const rt::Id& v, bool&) { f = mix(mix(f, k.get()), v.get()); });
      return f;
    case Reader::AsArgument: {
      auto other = fd::MutableDictionary::create();
      other->addEntriesFromDictionary(d);
      return other->count();
    }
    case Reader::JSON: {
      const Ref<fd::Data> json = fd::JSONSerialization::dataWithJSONObject(self, 0, nullptr);
      return json ? json->length() : 0;
    }
    case Reader::KeyedArchive: {
      const Ref<fd::Data> archive = fd::KeyedArchiver::archivedDataWithRootObject(self);
      return archive ? archive->length() : 0;
    }
    case Reader::KeysPassingTest: {
      const auto* t = rt::as<const base::DRThreadSafeDictionary>(self.get());
      if (!t) return 0;
      for (const rt::Id& k : t->keysOfEntriesPassingTest([](const rt::Id&, const rt::Id& v, bool&) { return v != nullptr; }))
        f = mix(f, k.get());
      return f;
    }
    default: return 0;
  }
}

template <Kind K> void BM_ReadAfterRemoval(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto removed = static_cast<Removed>(state.range(1));
  const auto reader = static_cast<Reader>(state.range(2));
  const int reads = readsOf(reader);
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
  ReadContext context;
  context.probes = stringKeys(n);
  for (int i = 0; i < n; ++i) context.texts.push_back(rt::String("key " + std::to_string(i)));
  context.missing = fd::box(rt::String("no such key"));
  context.everyKey = fd::Set::create(stringKeys(n));
  std::vector<rt::Id> others;
  for (int i = 0; i < n; ++i) others.push_back(fd::box(rt::String("other " + std::to_string(i))));
  context.noKey = fd::Set::create(others);
  context.stored = left[left.size() / 2];
  context.added = fd::box(rt::String("added"));
  auto answer = [&](const Life<K, Implementation::Platform>& c) {
    if constexpr (K == Kind::Set) return readSet(reader, *c.set, context);
    else return readDictionary(reader, c.dictionary, context);
  };
  // What each read must answer: the same reader over a container of the same kind filled with
  // the keys left, none removed.
  size_t expected = 0;
  if (reader > Reader::RemoveAddCopy) {
    Life<K, Implementation::Platform> fresh;
    for (const rt::Id& k : left) fresh.add(k, k);
    expected = answer(fresh);
  }
  bool wrong = false;
  // One run: the container made and its keys removed, untimed, then the reads, timed.
  auto run = [&]() -> double {
    Life<K, Implementation::Platform> c;
    for (const rt::Id& k : keys) c.add(k, k);
    for (size_t i = 0; i < keys.size(); ++i)
      if ((removed == Removed::One && i == keys.size() / 2) || (removed == Removed::Half && i % 2 == 0)) c.remove(keys[i]);
    if (c.count() != left.size()) return -1;
    fd::Object* o = K == Kind::Set ? static_cast<fd::Object*>(c.set.get()) : static_cast<fd::Object*>(c.dictionary.get());
    size_t sum = 0, answeredWrong = 0;
    const double t0 = threadSeconds();
    for (int r = 0; r < reads; ++r) {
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
        default: {
          const size_t got = answer(c);
          answeredWrong += got != expected ? 1 : 0;
          sum += got;
        }
      }
    }
    const double seconds = threadSeconds() - t0;
    benchmark::DoNotOptimize(sum);
    if (answeredWrong) wrong = true;
    return answeredWrong ? -1 : seconds;
  };
  for (auto _ : state) {
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) runs.push_back(run());
    if (*std::min_element(runs.begin(), runs.end()) < 0) {
      state.SkipWithError(wrong ? "a reader answered otherwise than over the same keys with none removed"
                                : "the container lost or kept a member");
      break;
    }
    state.SetIterationTime(bench::median(runs));
  }
}

void registerReadsAfterRemoval() {
  const Reader setReaders[] = {Reader::Copy, Reader::MutableCopy, Reader::Listing, Reader::AllKeys,
                               Reader::Enumeration, Reader::IsEqual, Reader::Hash, Reader::RemoveAddCopy,
                               Reader::LookupEach, Reader::LookupMissing, Reader::AnyObject, Reader::Description,
                               Reader::SortedByDescription, Reader::ListingByIndex, Reader::ListingCalledEachIndex,
                               Reader::ListingRangeFor, Reader::Reverse, Reader::ValueForKey,
                               Reader::SetByAddingObject, Reader::IsSubsetWhole, Reader::IntersectsWhole,
                               Reader::AsArgument};
  const Reader dictionaryReaders[] = {Reader::Copy, Reader::MutableCopy, Reader::Listing, Reader::Values,
                                      Reader::AllKeys, Reader::Enumeration, Reader::IsEqual, Reader::Hash,
                                      Reader::BinaryPlist, Reader::RemoveAddCopy, Reader::LookupEach,
                                      Reader::LookupEachString, Reader::LookupMissing, Reader::Description,
                                      Reader::AllKeysForObject, Reader::KeysSortedByValue,
                                      Reader::KeysAndValuesByIndex, Reader::ListingByIndex,
                                      Reader::ListingCalledEachIndex, Reader::ListingRangeFor,
                                      Reader::ValuesRangeFor, Reader::Reverse, Reader::AsArgument, Reader::JSON,
                                      Reader::KeyedArchive};
  const Reader threadSafeReaders[] = {Reader::Copy, Reader::KeysPassingTest};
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
  for (Reader r : threadSafeReaders) add("ThreadSafeDictionary", &BM_ReadAfterRemoval<Kind::ThreadSafeDictionary>, r);
}

// ---- Readers that stop early, after removals: a mutable set of N strings "key 0".. emptied by N
// removals, each followed by one call of a reader that answers at the first member or two
// (intersectsSet with a set holding every key, isSubsetOfSet with one holding none of them, an
// enumeration that stops at the second member), and the same N removals alone; and a thread-safe
// dictionary of the same keys emptied the same way, each removal followed by a test walk that stops
// at the first entry it is given; and a plain mutable dictionary of the same keys emptied the same
// way, each removal followed by an enumeration of its keys and values whose block stops at the
// first entry. Such a reader should cost about what a lookup costs, whatever the removals before it
// left behind: a reader that pays for the holes, or for the container's size, after each removal
// turns the N removals into N^2 work, which the ratio to the removals alone shows (the goal is
// within 3x). The keys go from the back (the last one each time), from the front (the holes gather
// ahead of the first member), every other key and then the rest, and in random order (a fixed
// seed). Thread CPU time, the median of three runs, each a fresh container; each reader's answer is
// checked at every step.
enum class StopReader {
  RemovalsAlone, IntersectsSet, IsSubsetOfSet, FirstTwo, ThreadSafeRemovalsAlone, KeysPassingTest,
  DictionaryRemovalsAlone, DictionaryEnumerateFirst
};
enum class Order { Back, Front, EveryOther, Random };
constexpr int kStopEarlyRuns = 3;

const char* nameOf(StopReader r) {
  switch (r) {
    case StopReader::RemovalsAlone: return "removalsAlone";
    case StopReader::IntersectsSet: return "intersectsSet";
    case StopReader::IsSubsetOfSet: return "isSubsetOfSet";
    case StopReader::FirstTwo: return "enumerateFirstTwo";
    case StopReader::ThreadSafeRemovalsAlone: return "threadSafeRemovalsAlone";
    case StopReader::KeysPassingTest: return "keysPassingTestFirst";
    case StopReader::DictionaryRemovalsAlone: return "dictionaryRemovalsAlone";
    case StopReader::DictionaryEnumerateFirst: return "dictionaryEnumerateFirst";
  }
  return "";
}
// The order as the closing lines say it.
const char* prose(Order o) {
  switch (o) {
    case Order::Back: return "from the back";
    case Order::Front: return "from the front";
    case Order::EveryOther: return "every other first";
    case Order::Random: return "in random order";
  }
  return "";
}
const char* nameOf(Order o) {
  switch (o) {
    case Order::Back: return "back";
    case Order::Front: return "front";
    case Order::EveryOther: return "everyOther";
    case Order::Random: return "random";
  }
  return "";
}

// The positions of the keys in the order they are removed.
std::vector<size_t> removalOrder(size_t n, Order order) {
  std::vector<size_t> out;
  out.reserve(n);
  switch (order) {
    case Order::Back:
      for (size_t i = n; i-- > 0;) out.push_back(i);
      break;
    case Order::Front:
      for (size_t i = 0; i < n; ++i) out.push_back(i);
      break;
    case Order::EveryOther:
      for (size_t i = 0; i < n; i += 2) out.push_back(i);
      for (size_t i = 1; i < n; i += 2) out.push_back(i);
      break;
    case Order::Random:
      for (size_t i = 0; i < n; ++i) out.push_back(i);
      std::shuffle(out.begin(), out.end(), std::mt19937(20261215));
      break;
  }
  return out;
}

void BM_StopEarlyAfterRemoval(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto order = static_cast<Order>(state.range(1));
  const auto reader = static_cast<StopReader>(state.range(2));
  const bool threadSafe = reader == StopReader::ThreadSafeRemovalsAlone || reader == StopReader::KeysPassingTest;
  const bool plainDictionary =
      reader == StopReader::DictionaryRemovalsAlone || reader == StopReader::DictionaryEnumerateFirst;
  const std::vector<rt::Id> keys = stringKeys(n);
  const std::vector<rt::Id> probes = stringKeys(n);  // removals look the keys up by equal strings
  const std::vector<size_t> sequence = removalOrder(keys.size(), order);
  const Ref<fd::Set> everyKey = fd::Set::create(stringKeys(n));
  std::vector<rt::Id> others;
  for (int i = 0; i < n; ++i) others.push_back(fd::box(rt::String("other " + std::to_string(i))));
  const Ref<fd::Set> noKey = fd::Set::create(others);
  size_t wrong = 0;
  auto run = [&]() -> double {
    auto set = fd::MutableSet::create();
    auto dictionary = base::DRThreadSafeDictionary::create();
    auto plain = fd::MutableDictionary::create();
    for (const rt::Id& k : keys) {
      if (threadSafe) dictionary->setObjectForKey(k, k);
      else if (plainDictionary) plain->setObjectForKey(k, k);
      else set->addObject(k);
    }
    size_t left = keys.size(), answeredWrong = 0;
    const double t0 = threadSeconds();
    for (size_t at : sequence) {
      if (threadSafe) dictionary->removeObjectForKey(probes[at]);
      else if (plainDictionary) plain->removeObjectForKey(probes[at]);
      else set->removeObject(probes[at]);
      --left;
      switch (reader) {
        case StopReader::RemovalsAlone:
        case StopReader::ThreadSafeRemovalsAlone:
        case StopReader::DictionaryRemovalsAlone: break;
        case StopReader::IntersectsSet: answeredWrong += set->intersectsSet(*everyKey) != (left > 0) ? 1 : 0; break;
        case StopReader::IsSubsetOfSet: answeredWrong += set->isSubsetOfSet(*noKey) != (left == 0) ? 1 : 0; break;
        case StopReader::FirstTwo: {
          size_t seen = 0;
          set->enumerateObjects([&](const rt::Id& m, bool& stop) {
            answeredWrong += m ? 0 : 1;
            stop = ++seen == 2;
          });
          answeredWrong += seen != std::min<size_t>(2, left) ? 1 : 0;
          break;
        }
        case StopReader::KeysPassingTest: {
          const std::vector<rt::Id> passed = dictionary->keysOfEntriesPassingTest([](const rt::Id& k, const rt::Id&, bool& stop) {
            stop = true;
            return k != nullptr;
          });
          answeredWrong += passed.size() != (left > 0 ? 1u : 0u) ? 1 : 0;
          break;
        }
        case StopReader::DictionaryEnumerateFirst: {
          size_t seen = 0;
          plain->enumerateKeysAndObjects([&](const rt::Id& k, const rt::Id& v, bool& stop) {
            answeredWrong += k && v == k ? 0 : 1;
            ++seen;
            stop = true;
          });
          answeredWrong += seen != std::min<size_t>(1, left) ? 1 : 0;
          break;
        }
      }
    }
    const double seconds = threadSeconds() - t0;
    if (set->count() != 0 || dictionary->count() != 0 || plain->count() != 0) return -1;
    wrong += answeredWrong;
    return answeredWrong ? -1 : seconds;
  };
  for (auto _ : state) {
    std::vector<double> runs;
    for (int i = 0; i < kStopEarlyRuns; ++i) runs.push_back(run());
    if (*std::min_element(runs.begin(), runs.end()) < 0) {
      state.SkipWithError(wrong ? "a reader answered wrong" : "the container kept a member");
      break;
    }
    state.SetIterationTime(bench::median(runs));
  }
}

// 10^4 and 10^5 keys: BM_StopEarlyAfterRemoval/<reader>/<N>/<order>/ (a filter ending in
// "/10000/" leaves out the 10^5 rows, some ten seconds a run in a tree whose reader pays for the
// container's size).
void registerStopEarly() {
  for (StopReader reader : {StopReader::RemovalsAlone, StopReader::IntersectsSet, StopReader::IsSubsetOfSet,
                            StopReader::FirstTwo, StopReader::ThreadSafeRemovalsAlone, StopReader::KeysPassingTest,
                            StopReader::DictionaryRemovalsAlone, StopReader::DictionaryEnumerateFirst})
    for (int n : {10000, 100000})
      for (Order order : {Order::Back, Order::Front, Order::EveryOther, Order::Random}) {
        const std::string name = std::string("BM_StopEarlyAfterRemoval/") + nameOf(reader) + "/" + std::to_string(n) +
                                 "/" + nameOf(order);
        benchmark::RegisterBenchmark(name.c_str(), &BM_StopEarlyAfterRemoval)
            ->Args({n, static_cast<int>(order), static_cast<int>(reader)})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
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

// ---- Several threads reading one container at once, between a writer's changes made while no
// reader reads: what a caller sharing a mutable set or dictionary does, with the writes kept
// apart by a concurrent dispatch queue (readers in `sync` blocks, the writer in `syncBarrier`
// blocks) or by a read-write lock. Reading must not change the container, or two readers that
// follow the same write change it at once. Each shape runs in a child process of its own (this
// program again, with a hidden flag naming the shape), so that a crash ends that shape alone
// and is reported as one, with the reads done before it; a shape that has not ended well past
// its time is killed and reported as hung. Every read checks its answer: a listing has count()
// members, none null, each found again; a copy has count() members, none null; a dictionary's
// value for each key is the one stored for it; a container is equal to its copy, and hashes as
// it does. The readers are thread CPU-bound, so they are given a few cores (--concurrent_cores).
//
// Two families. BM_ConcurrentReaders/<discipline>/<kind>/<read>: a dictionary or a set of 1,000
// strings, a writer that each time adds two keys and removes two others (20 keys it never
// removes are the ones looked up), and four readers each making one kind of read over and over,
// for 8 seconds (--concurrent_seconds). BM_ParkedReaders/<kind>/<members>/<N>/<churn>/<readers>:
// the readers wait at a barrier while the writer adds one, five or half as many keys as there
// are and then removes as many others, then are let go together, each to make one read (of a kind that changes from
// round to round and from reader to reader), 1,000 rounds (--parked_rounds), or as many as fit
// in 10 seconds (--parked_seconds); over strings, numbers, and objects of a class of the
// caller's own (BenchPoint), 100, 1,000 or 100,000 keys, 2, 4 or 8 readers.
enum class Discipline { Queue, ReadWriteLock };
enum class Read { Listing, AllKeys, Copy, MutableCopy, Lookups, IsEqual, Hash, Enumeration };
constexpr Read kReadKinds[] = {Read::Listing, Read::AllKeys, Read::Copy,   Read::MutableCopy,
                            Read::Lookups, Read::IsEqual, Read::Hash, Read::Enumeration};
enum class Churn { One, Few, Half };
constexpr size_t kNeverRemoved = 20;  // the keys looked up by Read::Lookups

const char* nameOf(Discipline d) { return d == Discipline::Queue ? "queue" : "rwlock"; }
const char* nameOf(Read r) {
  switch (r) {
    case Read::Listing: return "listing";
    case Read::AllKeys: return "allKeys";
    case Read::Copy: return "copy";
    case Read::MutableCopy: return "mutableCopy";
    case Read::Lookups: return "lookups";
    case Read::IsEqual: return "isEqual";
    case Read::Hash: return "hash";
    case Read::Enumeration: return "enumeration";
  }
  return "";
}
const char* nameOf(Kind k) { return k == Kind::Set ? "Set" : k == Kind::Dictionary ? "Dictionary" : "ThreadSafeDictionary"; }
const char* nameOf(Members m) { return m == Members::Strings ? "Strings" : m == Members::Numbers ? "Numbers" : "Points"; }
const char* nameOf(Churn c) { return c == Churn::One ? "one" : c == Churn::Few ? "few" : "half"; }

// The settings of the shapes run in child processes, from this program's flags.
struct ChildSettings {
  double concurrentSeconds = 8;
  int parkedRounds = 1000;
  double parkedSeconds = 10;
  std::string cores;  // "2-6" or "1,3,5": the children's cores; empty, this process's own
};
ChildSettings& childSettings() {
  static ChildSettings settings;
  return settings;
}

// One line to the parent in one write, so that the lines of several threads do not mix.
void say(const std::string& line) {
  const std::string whole = line + "\n";
  for (size_t done = 0; done < whole.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, whole.data() + done, whole.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A shared container and the writer's bookkeeping: keys 0..N+M-1 exist, N of them stored at a
// time; those below kNeverRemoved always.
struct SharedContainer {
  Kind kind;
  std::vector<rt::Id> keys, values;
  Ref<fd::MutableSet> set = fd::MutableSet::create();
  Ref<fd::MutableDictionary> dictionary = fd::MutableDictionary::create();
  std::vector<size_t> in, out;  // the positions of the keys stored (but the fixed ones) and not
  std::mt19937 random{20261215};

  SharedContainer(Kind k, Members members, size_t stored, size_t spare) : kind(k) {
    for (size_t i = 0; i < stored + spare; ++i) {
      keys.push_back(member(members, static_cast<int>(i)));
      values.push_back(fd::box(static_cast<int64_t>(i)));
    }
    for (size_t i = 0; i < stored; ++i) {
      add(i);
      if (i >= kNeverRemoved) in.push_back(i);
    }
    for (size_t i = stored; i < stored + spare; ++i) out.push_back(i);
  }
  rt::Id object() const { return kind == Kind::Set ? rt::Id(set) : rt::Id(dictionary); }
  void add(size_t i) {
    if (kind == Kind::Set) set->addObject(keys[i]);
    else dictionary->setObjectForKey(values[i], keys[i]);
  }
  void remove(size_t i) {
    if (kind == Kind::Set) set->removeObject(keys[i]);
    else dictionary->removeObjectForKey(keys[i]);
  }
  // Puts `m` keys not stored in, then takes `m` of those stored before out at random: the
  // removals come last, so that the readers after the write find the holes they left (an
  // addition may squeeze holes out to make room).
  void churn(size_t m) {
    m = std::min({m, in.size(), out.size()});
    for (size_t j = 0; j < m; ++j) {
      std::swap(in[std::uniform_int_distribution<size_t>(0, in.size() - 1 - j)(random)], in[in.size() - 1 - j]);
      std::swap(out[std::uniform_int_distribution<size_t>(0, out.size() - 1 - j)(random)], out[out.size() - 1 - j]);
    }
    for (size_t j = 0; j < m; ++j) add(out[out.size() - 1 - j]);
    for (size_t j = 0; j < m; ++j) remove(in[in.size() - 1 - j]);
    for (size_t j = 0; j < m; ++j) std::swap(in[in.size() - 1 - j], out[out.size() - 1 - j]);
  }
};

// What the readers check their answers against: each key's number (a dictionary stores the
// number, boxed, as its value), and the fixed keys, equal objects made apart.
struct Expected {
  std::unordered_map<const rt::Object*, int64_t> numberOf;
  std::vector<rt::Id> fixedProbes;
  Expected(const SharedContainer& c, Members members) {
    for (size_t i = 0; i < c.keys.size(); ++i) numberOf.emplace(c.keys[i].get(), static_cast<int64_t>(i));
    for (size_t i = 0; i < kNeverRemoved; ++i) fixedProbes.push_back(member(members, static_cast<int>(i)));
  }
  const char* checkMember(const rt::Id& m) const {
    if (!m) return "a null member";
    return numberOf.count(m.get()) ? nullptr : "a member never stored";
  }
  const char* checkEntry(const rt::Id& key, const rt::Id& value) const {
    if (!key) return "a null key";
    auto it = numberOf.find(key.get());
    if (it == numberOf.end()) return "a key never stored";
    if (!value) return "a null value";
    const auto* number = rt::as<const fd::Number>(value.get());
    return number && number->integerValue() == it->second ? nullptr : "a value other than the one stored for its key";
  }
};

const char* readSetChecked(Read read, const fd::Set& s, const Expected& e) {
  const size_t n = s.count();
  switch (read) {
    case Read::Listing: {
      const auto members = s.objects();
      if (members.size() != n) return "a listing of another size than count()";
      for (const rt::Id& m : members) {
        if (const char* why = e.checkMember(m)) return why;
        if (!s.containsObject(m)) return "a member listed and not found";
      }
      return nullptr;
    }
    case Read::AllKeys: {
      const Ref<fd::Array> all = s.allObjects();
      if (all->count() != n) return "allObjects of another count than count()";
      for (const rt::Id& m : *all) {
        if (const char* why = e.checkMember(m)) return why;
        if (!s.containsObject(m)) return "a member listed and not found";
      }
      return nullptr;
    }
    case Read::Copy:
    case Read::MutableCopy: {
      const rt::Id copy = read == Read::Copy ? s.copy() : s.mutableCopy();
      const auto* c = rt::as<const fd::Set>(copy.get());
      if (!c || c->count() != n) return "a copy of another count than count()";
      size_t listed = 0;
      for (const rt::Id& m : c->objects()) {
        ++listed;
        if (const char* why = e.checkMember(m)) return why;
      }
      return listed == n ? nullptr : "a copy listing another number of members than its count";
    }
    case Read::Lookups:
      for (size_t i = 0; i < e.fixedProbes.size(); ++i) {
        const rt::Id m = s.member(e.fixedProbes[i]);
        if (!m) return "a key never removed not found";
        auto it = e.numberOf.find(m.get());
        if (it == e.numberOf.end() || it->second != static_cast<int64_t>(i)) return "a lookup found another member";
      }
      return nullptr;
    case Read::IsEqual: {
      const rt::Id copy = s.copy();
      return s.isEqual(copy.get()) ? nullptr : "not equal to its own copy";
    }
    case Read::Hash: {
      const rt::Id copy = s.copy();
      return s.hash() == copy->hash() ? nullptr : "a hash other than its copy's";
    }
    case Read::Enumeration: {
      size_t seen = 0;
      const char* why = nullptr;
      s.enumerateObjects([&](const rt::Id& m, bool& stop) {
        ++seen;
        why = e.checkMember(m);
        stop = why != nullptr;
      });
      return why ? why : seen == n ? nullptr : "an enumeration of another number of members than count()";
    }
  }
  return nullptr;
}

const char* readDictionaryChecked(Read read, const fd::Dictionary& d, const Expected& e) {
  const size_t n = d.count();
  switch (read) {
    case Read::Listing: {
      const auto keys = d.keys();
      const auto values = d.values();
      if (keys.size() != n || values.size() != n) return "a listing of another size than count()";
      for (const rt::Id& k : keys)
        if (const char* why = e.checkEntry(k, k ? d.objectForKey(k) : nullptr)) return why;
      for (const rt::Id& v : values)
        if (!v) return "a null value listed";
      return nullptr;
    }
    case Read::AllKeys: {
      const Ref<fd::Array> keys = d.allKeys();
      const Ref<fd::Array> values = d.allValues();
      if (keys->count() != n || values->count() != n) return "allKeys or allValues of another count than count()";
      for (const rt::Id& k : *keys)
        if (const char* why = e.checkEntry(k, k ? d.objectForKey(k) : nullptr)) return why;
      for (const rt::Id& v : *values)
        if (!v) return "a null value listed";
      return nullptr;
    }
    case Read::Copy:
    case Read::MutableCopy: {
      const rt::Id copy = read == Read::Copy ? d.copy() : d.mutableCopy();
      const auto* c = rt::as<const fd::Dictionary>(copy.get());
      if (!c || c->count() != n) return "a copy of another count than count()";
      const auto both = c->keysAndValues();
      if (both.keys.size() != n || both.values.size() != n) return "a copy listing another number of entries than its count";
      // The two listings walked in step: a listing is walked, not indexed.
      auto value = both.values.begin();
      for (auto key = both.keys.begin(); key != both.keys.end(); ++key, ++value) {
        if (!(value != both.values.end())) return "a copy listing fewer values than keys";
        if (const char* why = e.checkEntry(*key, *value)) return why;
      }
      return nullptr;
    }
    case Read::Lookups:
      for (size_t i = 0; i < e.fixedProbes.size(); ++i) {
        const rt::Id v = d.objectForKey(e.fixedProbes[i]);
        const auto* number = rt::as<const fd::Number>(v.get());
        if (!number) return "a key never removed not found";
        if (number->integerValue() != static_cast<int64_t>(i)) return "a lookup found another value";
      }
      return nullptr;
    case Read::IsEqual: {
      const rt::Id copy = d.copy();
      return d.isEqual(copy.get()) ? nullptr : "not equal to its own copy";
    }
    case Read::Hash: {
      const rt::Id copy = d.copy();
      return d.hash() == copy->hash() ? nullptr : "a hash other than its copy's";
    }
    case Read::Enumeration: {
      size_t seen = 0;
      const char* why = nullptr;
      d.enumerateKeysAndObjects([&](const rt::Id& k, const rt::Id& v, bool& stop) {
        ++seen;
        why = e.checkEntry(k, v);
        stop = why != nullptr;
      });
      return why ? why : seen == n ? nullptr : "an enumeration of another number of entries than count()";
    }
  }
  return nullptr;
}

// One read, checked; an exception is a wrong answer too.
const char* readChecked(Read read, const SharedContainer& c, const Expected& e) {
  try {
    return c.kind == Kind::Set ? readSetChecked(read, *c.set, e) : readDictionaryChecked(read, *c.dictionary, e);
  } catch (const std::exception& raised) {
    thread_local std::string why;  // read by the caller before this thread reads again
    why = std::string("a read raised: ") + raised.what();
    return why.c_str();
  }
}

struct ChildCounts {
  std::atomic<uint64_t> reads{0}, wrong{0}, writes{0}, rounds{0};
  void noteRead(const char* why) {
    reads.fetch_add(1, std::memory_order_relaxed);
    if (why && wrong.fetch_add(1, std::memory_order_relaxed) == 0) {
      say(std::string("wrong: ") + why);
      say("progress " + figures());  // a crash may follow at once
    }
  }
  std::string figures() const {
    return "reads=" + std::to_string(reads.load()) + " wrong=" + std::to_string(wrong.load()) +
           " writes=" + std::to_string(writes.load()) + " rounds=" + std::to_string(rounds.load());
  }
};

// Reports the counts every 50 ms until `finished`, so that a crash leaves the last ones behind.
void reportUntil(const ChildCounts& counts, const std::atomic<bool>& finished) {
  while (!finished.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    say("progress " + counts.figures());
  }
}

// "2-6", "1,3,5" or "0-1,4": the cores the child's threads run on.
void useCores(const std::string& cores) {
  if (cores.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  size_t at = 0;
  while (at < cores.size()) {
    size_t end = cores.find(',', at);
    if (end == std::string::npos) end = cores.size();
    const std::string part = cores.substr(at, end - at);
    const size_t dash = part.find('-');
    const int first = std::atoi(part.c_str());
    const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
    at = end + 1;
  }
  if (sched_setaffinity(0, sizeof set, &set) != 0) say("note: the cores " + cores + " could not be taken: " + std::strerror(errno));
}

int runConcurrentShape(Discipline discipline, Kind kind, Read read) {
  constexpr size_t kKeys = 1000, kReaders = 4;
  SharedContainer c(kind, Members::Strings, kKeys, kKeys);
  const Expected expected(c, Members::Strings);
  const Ref<dispatch::Queue> queue = dispatch::Queue::createConcurrent("containers.readers");
  fd::ReadWriteLock lock;
  ChildCounts counts;
  std::atomic<bool> stop{false}, finished{false};
  // The read-write lock lets readers in ahead of a writer that waits, so four readers in turn
  // would keep it out: they hold off while it waits, and writes come between reads as they do
  // through the queue.
  std::atomic<bool> writerWaits{false};
  std::vector<std::thread> threads;
  for (size_t r = 0; r < kReaders; ++r)
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        const char* why = nullptr;
        if (discipline == Discipline::Queue) {
          queue->sync([&] { why = readChecked(read, c, expected); });
        } else {
          while (writerWaits.load()) std::this_thread::yield();
          lock.lockRead();
          why = readChecked(read, c, expected);
          lock.unlockRead();
        }
        counts.noteRead(why);
      }
    });
  threads.emplace_back([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (discipline == Discipline::Queue) {
        queue->syncBarrier([&] { c.churn(2); });
      } else {
        writerWaits = true;
        lock.lockWrite();
        writerWaits = false;
        c.churn(2);
        lock.unlockWrite();
      }
      counts.writes.fetch_add(1, std::memory_order_relaxed);
      // Room for the readers between writes: a lock that favours readers would otherwise keep
      // the writer out, and one that favours the writer the readers.
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  std::thread reporter([&] { reportUntil(counts, finished); });
  std::this_thread::sleep_for(std::chrono::duration<double>(childSettings().concurrentSeconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  finished = true;
  reporter.join();
  say("done " + counts.figures());
  return 0;
}

int runParkedShape(Kind kind, Members members, size_t n, Churn churn, size_t readers) {
  const size_t m = churn == Churn::One ? 1 : churn == Churn::Few ? 5 : n / 2;
  SharedContainer c(kind, members, n, m);
  const Expected expected(c, members);
  ChildCounts counts;
  std::barrier go(static_cast<std::ptrdiff_t>(readers + 1)), done(static_cast<std::ptrdiff_t>(readers + 1));
  std::atomic<bool> stop{false}, finished{false};
  std::vector<std::thread> threads;
  for (size_t r = 0; r < readers; ++r)
    threads.emplace_back([&, r] {
      for (size_t round = 0;; ++round) {
        go.arrive_and_wait();
        if (stop.load()) break;
        counts.noteRead(readChecked(kReadKinds[(round + r) % std::size(kReadKinds)], c, expected));
        done.arrive_and_wait();
      }
    });
  const auto start = std::chrono::steady_clock::now();
  threads.emplace_back([&] {
    for (int round = 0; round < childSettings().parkedRounds; ++round) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > childSettings().parkedSeconds)
        break;
      c.churn(m);
      counts.writes.fetch_add(1);
      go.arrive_and_wait();
      done.arrive_and_wait();
      counts.rounds.fetch_add(1);
    }
    stop = true;
    go.arrive_and_wait();
  });
  std::thread reporter([&] { reportUntil(counts, finished); });
  for (std::thread& t : threads) t.join();
  finished = true;
  reporter.join();
  say("done " + counts.figures());
  return 0;
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t end; (end = text.find(by, at)) != std::string::npos; at = end + 1) parts.push_back(text.substr(at, end - at));
  parts.push_back(text.substr(at));
  return parts;
}

// The child's side: runs the shape `--containers_child` named; 2 for a shape it does not know.
int runChildShape(const std::string& shape) {
  useCores(childSettings().cores);
  const std::vector<std::string> p = split(shape, '/');
  auto kindNamed = [](const std::string& s) { return s == "Set" ? Kind::Set : Kind::Dictionary; };
  if (p.size() == 4 && p[0] == "concurrent") {
    const Discipline d = p[1] == "queue" ? Discipline::Queue : Discipline::ReadWriteLock;
    for (Read read : kReadKinds)
      if (p[3] == nameOf(read)) return runConcurrentShape(d, kindNamed(p[2]), read);
  } else if (p.size() == 6 && p[0] == "parked") {
    const Members members = p[2] == "Strings" ? Members::Strings : p[2] == "Numbers" ? Members::Numbers : Members::Points;
    const Churn churn = p[4] == "one" ? Churn::One : p[4] == "few" ? Churn::Few : Churn::Half;
    return runParkedShape(kindNamed(p[1]), members, std::stoul(p[3]), churn, std::stoul(p[5]));
  }
  say("no such shape: " + shape);
  return 2;
}

// The parent's side: what a child made of its shape.
struct ChildOutcome {
  bool started = false, hung = false;
  int signal = 0, exitCode = 0;
  double seconds = 0;
  std::map<std::string, uint64_t> figures;  // the last it reported
  std::string firstWrong, note;              // its first wrong answer; the last line of anything else
};

ChildOutcome runChild(const std::string& shape, double limitSeconds) {
  ChildOutcome outcome;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return outcome;
  self[length] = 0;
  const ChildSettings& s = childSettings();
  std::vector<std::string> args = {self, "--containers_child=" + shape,
                                   "--concurrent_seconds=" + std::to_string(s.concurrentSeconds),
                                   "--parked_rounds=" + std::to_string(s.parkedRounds),
                                   "--parked_seconds=" + std::to_string(s.parkedSeconds)};
  if (!s.cores.empty()) args.push_back("--concurrent_cores=" + s.cores);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return outcome;
  }
  outcome.started = true;
  std::string buffer;
  auto take = [&](const std::string& line) {
    if (line.rfind("progress ", 0) == 0 || line.rfind("done ", 0) == 0) {
      for (const std::string& word : split(line.substr(line.find(' ') + 1), ' ')) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos) outcome.figures[word.substr(0, eq)] = std::stoull(word.substr(eq + 1));
      }
    } else if (line.rfind("wrong: ", 0) == 0) {
      outcome.firstWrong = line.substr(7);
    } else if (!line.empty()) {
      outcome.note = line;
    }
  };
  for (;;) {
    const double left = limitSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      outcome.hung = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    buffer.append(chunk, static_cast<size_t>(got));
    for (size_t at; (at = buffer.find('\n')) != std::string::npos; buffer.erase(0, at + 1)) take(buffer.substr(0, at));
  }
  take(buffer);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  return outcome;
}

// The shapes in the order they were registered, and what each gave, for the closing lines.
std::vector<std::string>& childShapes() {
  static std::vector<std::string> shapes;
  return shapes;
}
std::map<std::string, ChildOutcome>& childOutcomes() {
  static std::map<std::string, ChildOutcome> outcomes;
  return outcomes;
}

void BM_ChildShape(benchmark::State& state, const std::string& shape, bool parked) {
  const ChildSettings& s = childSettings();
  // Well past the time the shape is given (the parked ones fill up to 150,000 objects first).
  const double limit = parked ? s.parkedSeconds + 60 : s.concurrentSeconds + 30;
  for (auto _ : state) {
    ChildOutcome o = runChild(shape, limit);
    if (!o.started) {
      state.SkipWithError("the child process did not start");
      break;
    }
    state.SetIterationTime(o.seconds);
    for (const char* name : {"reads", "wrong", "writes", "rounds"}) state.counters[name] = static_cast<double>(o.figures[name]);
    state.counters["signal"] = o.signal;
    childOutcomes()[shape] = std::move(o);
  }
}

void registerChildShape(const std::string& name, const std::string& shape, bool parked) {
  childShapes().push_back(shape);
  benchmark::RegisterBenchmark(name.c_str(), [shape, parked](benchmark::State& state) { BM_ChildShape(state, shape, parked); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

void registerConcurrentReaders() {
  for (Discipline d : {Discipline::Queue, Discipline::ReadWriteLock})
    for (Kind kind : {Kind::Dictionary, Kind::Set})
      for (Read read : kReadKinds) {
        const std::string shape = std::string(nameOf(d)) + "/" + nameOf(kind) + "/" + nameOf(read);
        registerChildShape("BM_ConcurrentReaders/" + shape, "concurrent/" + shape, false);
      }
  for (Kind kind : {Kind::Dictionary, Kind::Set})
    for (Members members : {Members::Strings, Members::Numbers, Members::Points})
      for (int n : {100, 1000, 100000})
        for (Churn churn : {Churn::One, Churn::Few, Churn::Half})
          for (int readers : {2, 4, 8}) {
            const std::string shape = std::string(nameOf(kind)) + "/" + nameOf(members) + "/" + std::to_string(n) + "/" +
                                      nameOf(churn) + "/" + std::to_string(readers);
            registerChildShape("BM_ParkedReaders/" + shape, "parked/" + shape, true);
          }
}

// ---- A history of removals against none. A mutable set or dictionary of N strings "key 0".. (a
// dictionary's values the numbers 0.. boxed) has some of its keys removed, in one of six shapes,
// and is read beside a twin filled afresh, one key at a time, with the keys left in the same order
// and never changed after: the two hold the same members in the same order, so whatever one reader
// costs more on the first is what the removals before it left behind. Each run makes both
// containers anew, untimed, each just before it is read (a reader may tidy what it reads, and the
// next run must find the removals' leavings again), and times the same number of reads on each, in
// thread CPU seconds, the two taking turns at going first; the row is the median of five runs
// (three at 10^6, two for a writer there). Every read's answer is checked against what the keys
// left give, and both containers are walked either way after the timing to check that they hold the
// keys left in their order. BM_History/<kind>/<reader>/<shape>/<N>.
enum class Shape { None, One, Tenth, Half, EveryOther, Run };
constexpr Shape kShapes[] = {Shape::None, Shape::One, Shape::Tenth, Shape::Half, Shape::EveryOther, Shape::Run};
enum class Reading {
  Walk, WalkHash, Reverse, ReverseHash, KeysAndValues, AllRandom, AllInOrder, XMLPlist, BinaryPlist, JSON,
  KeyedArchive, Copy, CopyMemory, FourShareListing, FourOwnListing, Lookups
};
// Property lists and JSON hold no sets: a set is written as a keyed archive alone.
constexpr Reading kSetReadings[] = {Reading::Walk, Reading::WalkHash, Reading::Reverse, Reading::ReverseHash,
                                    Reading::AllRandom, Reading::AllInOrder, Reading::KeyedArchive, Reading::Copy,
                                    Reading::CopyMemory, Reading::FourShareListing, Reading::FourOwnListing,
                                    Reading::Lookups};
constexpr Reading kDictionaryReadings[] = {
    Reading::Walk, Reading::WalkHash, Reading::Reverse, Reading::ReverseHash, Reading::KeysAndValues,
    Reading::AllRandom, Reading::AllInOrder, Reading::XMLPlist, Reading::BinaryPlist, Reading::JSON,
    Reading::KeyedArchive, Reading::Copy, Reading::CopyMemory, Reading::FourShareListing, Reading::FourOwnListing,
    Reading::Lookups};
constexpr int kHistorySizes[] = {1000, 100000, 1000000};

const char* nameOf(Shape s) {
  switch (s) {
    case Shape::None: return "none";
    case Shape::One: return "one";
    case Shape::Tenth: return "tenth";
    case Shape::Half: return "half";
    case Shape::EveryOther: return "everyOther";
    case Shape::Run: return "run";
  }
  return "";
}
const char* nameOf(Reading r) {
  switch (r) {
    case Reading::Walk: return "walk";
    case Reading::WalkHash: return "walkHash";
    case Reading::Reverse: return "reverse";
    case Reading::ReverseHash: return "reverseHash";
    case Reading::KeysAndValues: return "keysAndValues";
    case Reading::AllRandom: return "allRandom";
    case Reading::AllInOrder: return "allInOrder";
    case Reading::XMLPlist: return "xmlPlist";
    case Reading::BinaryPlist: return "binaryPlist";
    case Reading::JSON: return "json";
    case Reading::KeyedArchive: return "keyedArchive";
    case Reading::Copy: return "copy";
    case Reading::CopyMemory: return "copyMemory";
    case Reading::FourShareListing: return "fourShareListing";
    case Reading::FourOwnListing: return "fourOwnListing";
    case Reading::Lookups: return "lookups";
  }
  return "";
}
const char* sizeName(int n) { return n == 1000 ? "10^3" : n == 100000 ? "10^5" : n == 1000000 ? "10^6" : "?"; }

// The most a row's history may cost over its fresh twin (of the four-thread rows, the most each
// of four threads may take over one alone); 0 where none is set. A walk with nothing in its body
// shows the holes most, so it is given the most room; one that hashes each member, or writes
// it, should barely see them.
double goalOf(Reading r) {
  switch (r) {
    case Reading::Walk:
    case Reading::Reverse:
    case Reading::AllInOrder: return 2;
    case Reading::AllRandom: return 3;
    case Reading::WalkHash:
    case Reading::ReverseHash:
    case Reading::KeysAndValues:
    case Reading::XMLPlist:
    case Reading::BinaryPlist:
    case Reading::JSON:
    case Reading::KeyedArchive:
    case Reading::CopyMemory:
    case Reading::FourShareListing:
    case Reading::FourOwnListing: return 1.3;
    case Reading::Copy:
    case Reading::Lookups: return 0;
  }
  return 0;
}

// Reads a timed block makes: as many as visit half a million members (two million for a bare
// walk, a million for each of four threads, 20,000 for a writer), so that a block of 10^3 keys
// is long enough to time and one of 10^6 keys is a read or two; two walks at least for each
// thread. Copies are counted out apart (BM_History).
int callsOf(Reading r, int n) {
  double members = 5e5;
  int least = 1;
  switch (r) {
    case Reading::Walk:
    case Reading::Reverse: members = 2e6; break;
    case Reading::XMLPlist:
    case Reading::BinaryPlist:
    case Reading::JSON:
    case Reading::KeyedArchive: members = 2e4; break;
    case Reading::CopyMemory: return 1;
    case Reading::FourShareListing:
    case Reading::FourOwnListing:
      members = 1e6;
      least = 2;
      break;
    default: break;
  }
  return std::max(least, static_cast<int>(members / n));
}

// The keys, their values and equal strings made apart (for lookups), made once for each N:
// making 10^6 strings costs more than the rows that read them.
struct HistoryKeys {
  int n = 0;
  std::vector<rt::Id> keys, values, probes;
};
const HistoryKeys& historyKeys(int n, bool probes) {
  static HistoryKeys made;
  if (made.n != n) {
    made = HistoryKeys{};
    made.n = n;
    made.keys = stringKeys(n);
    for (int i = 0; i < n; ++i) made.values.push_back(fd::box(static_cast<int64_t>(i)));
  }
  if (probes && made.probes.empty()) made.probes = stringKeys(n);
  return made;
}

// The positions of the keys removed, in the order they go.
std::vector<size_t> removedIn(size_t n, Shape shape) {
  std::vector<size_t> out;
  auto shuffled = [&](size_t take, uint32_t seed) {
    std::vector<size_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = i;
    std::shuffle(all.begin(), all.end(), std::mt19937(seed));
    all.resize(take);
    return all;
  };
  switch (shape) {
    case Shape::None: break;
    case Shape::One: out.push_back(n / 2); break;
    case Shape::Tenth: out = shuffled(n / 10, 20261215); break;
    case Shape::Half: out = shuffled(n / 2, 20261216); break;
    case Shape::EveryOther:
      for (size_t i = 0; i < n; i += 2) out.push_back(i);
      break;
    case Shape::Run:
      for (size_t i = n / 2 - n / 20; i < n / 2 - n / 20 + n / 10; ++i) out.push_back(i);
      break;
  }
  return out;
}

template <Kind K> struct HistoryContainer {
  Ref<fd::MutableSet> set;
  Ref<fd::MutableDictionary> dictionary;
  HistoryContainer(const std::vector<rt::Id>& keys, const std::vector<rt::Id>& values) {
    if constexpr (K == Kind::Set) {
      set = fd::MutableSet::create();
      for (const rt::Id& k : keys) set->addObject(k);
    } else {
      dictionary = fd::MutableDictionary::create();
      for (size_t i = 0; i < keys.size(); ++i) dictionary->setObjectForKey(values[i], keys[i]);
    }
  }
  void remove(const rt::Id& key) {
    if constexpr (K == Kind::Set) set->removeObject(key);
    else dictionary->removeObjectForKey(key);
  }
  size_t count() const { return K == Kind::Set ? set->count() : dictionary->count(); }
  auto listing() const {
    if constexpr (K == Kind::Set) return set->objects();
    else return dictionary->keys();
  }
  Ref<fd::Array> all() const {
    if constexpr (K == Kind::Set) return set->allObjects();
    else return dictionary->allKeys();
  }
  rt::Id object() const {
    if constexpr (K == Kind::Set) return set;
    else return dictionary;
  }
  bool has(const rt::Id& key) const {
    if constexpr (K == Kind::Set) return set->containsObject(key);
    else return dictionary->objectForKey(key) != nullptr;
  }
};

// What the keys left give each reader, worked out from them alone.
struct HistoryExpected {
  std::vector<rt::Id> left, leftValues, leftProbes;
  size_t forward = 0, backward = 0, pairs = 0;  // fingerprints of the walks in order
  size_t hashes = 0, pairHashes = 0;             // the members' hashes summed; with the values'
  std::vector<size_t> randomIndexes;             // as many as the keys left, a fixed seed
  size_t randomSum = 0;                          // the members at those indexes, summed as addresses
};

size_t countOf(const rt::Id& container) {
  if (const auto* s = rt::as<const fd::Set>(container.get())) return s->count();
  if (const auto* d = rt::as<const fd::Dictionary>(container.get())) return d->count();
  return 0;
}

// `calls` reads of `reading` over `c`, in thread CPU seconds; `answer` sums what they answered
// and `written` keeps a writer's last output. Aligned to a cache line, so that where its walks'
// loops fall in a line (which moves a tight walk's time by a tenth or more) does not follow
// whatever else the program holds.
template <Kind K>
[[gnu::aligned(64)]] double timeHistoryReads(Reading reading, const HistoryContainer<K>& c, int calls,
                                             const HistoryExpected& x, size_t& answer, Ref<fd::Data>& written) {
  size_t sum = 0;
  const double t0 = threadSeconds();
  switch (reading) {
    case Reading::Walk:
      for (int i = 0; i < calls; ++i)
        for (const rt::Id& k : c.listing()) benchmark::DoNotOptimize(k);
      break;
    case Reading::WalkHash:
      for (int i = 0; i < calls; ++i)
        for (const rt::Id& k : c.listing()) sum += k->hash();
      break;
    case Reading::Reverse:
      for (int i = 0; i < calls; ++i) {
        const auto l = c.listing();
        for (auto it = l.rbegin(); it != l.rend(); ++it) benchmark::DoNotOptimize(*it);
      }
      break;
    case Reading::ReverseHash:
      for (int i = 0; i < calls; ++i) {
        const auto l = c.listing();
        for (auto it = l.rbegin(); it != l.rend(); ++it) sum += (*it)->hash();
      }
      break;
    case Reading::KeysAndValues:
      if constexpr (K == Kind::Dictionary)
        for (int i = 0; i < calls; ++i) {
          const auto both = c.dictionary->keysAndValues();
          auto v = both.values.begin();
          for (auto k = both.keys.begin(); k != both.keys.end() && v != both.values.end(); ++k, ++v)
            sum += (*k)->hash() + (*v)->hash();
        }
      break;
    case Reading::AllRandom:
      for (int i = 0; i < calls; ++i) {
        const Ref<fd::Array> all = c.all();
        for (size_t at : x.randomIndexes) sum += reinterpret_cast<uintptr_t>(all->objectAtIndex(at).get());
      }
      break;
    case Reading::AllInOrder:
      for (int i = 0; i < calls; ++i) {
        const Ref<fd::Array> all = c.all();
        size_t f = 0;
        const size_t n = all->count();
        for (size_t at = 0; at < n; ++at) f = mix(f, all->objectAtIndex(at).get());
        sum += f;
      }
      break;
    case Reading::XMLPlist:
    case Reading::BinaryPlist:
      if constexpr (K == Kind::Dictionary)
        for (int i = 0; i < calls; ++i) {
          written = fd::PropertyListSerialization::dataWithPropertyList(
              c.dictionary, reading == Reading::XMLPlist ? fd::PropertyListXMLFormat : fd::PropertyListBinaryFormat, 0,
              nullptr);
          sum += written ? written->length() : 0;
        }
      break;
    case Reading::JSON:
      if constexpr (K == Kind::Dictionary)
        for (int i = 0; i < calls; ++i) {
          written = fd::JSONSerialization::dataWithJSONObject(c.dictionary, 0, nullptr);
          sum += written ? written->length() : 0;
        }
      break;
    case Reading::KeyedArchive:
      for (int i = 0; i < calls; ++i) {
        written = fd::KeyedArchiver::archivedDataWithRootObject(c.object());
        sum += written ? written->length() : 0;
      }
      break;
    case Reading::Copy:
      for (int i = 0; i < calls; ++i) sum += countOf(c.object()->copy());
      break;
    case Reading::Lookups:
      for (int i = 0; i < calls; ++i)
        for (const rt::Id& p : x.leftProbes) sum += c.has(p) ? 1 : 0;
      break;
    case Reading::CopyMemory:
    case Reading::FourShareListing:
    case Reading::FourOwnListing: break;  // measured apart
  }
  const double seconds = threadSeconds() - t0;
  answer = sum;
  return seconds;
}

// What `calls` reads of `reading` must have answered; a writer's, its output's length each time.
size_t expectedAnswer(Reading reading, int calls, const HistoryExpected& x, const Ref<fd::Data>& written) {
  const size_t n = static_cast<size_t>(calls);
  switch (reading) {
    case Reading::WalkHash:
    case Reading::ReverseHash: return n * x.hashes;
    case Reading::KeysAndValues: return n * x.pairHashes;
    case Reading::AllRandom: return n * x.randomSum;
    case Reading::AllInOrder: return n * x.forward;
    case Reading::XMLPlist:
    case Reading::BinaryPlist:
    case Reading::JSON:
    case Reading::KeyedArchive: return written ? n * written->length() : ~size_t{0};
    case Reading::Copy:
    case Reading::Lookups: return n * x.left.size();
    default: return 0;
  }
}

// Checks, untimed, that `c` holds the keys left (and their values) in their order either way.
template <Kind K> const char* checkHolds(const HistoryContainer<K>& c, const HistoryExpected& x) {
  if (c.count() != x.left.size()) return "the container lost or kept a member";
  size_t forward = 0, backward = 0, seen = 0;
  for (const rt::Id& k : c.listing()) {
    forward = mix(forward, k.get());
    ++seen;
  }
  const auto l = c.listing();
  for (auto it = l.rbegin(); it != l.rend(); ++it) backward = mix(backward, (*it).get());
  if (seen != x.left.size() || forward != x.forward) return "a walk met other members, or in another order";
  if (backward != x.backward) return "a walk in reverse met other members, or in another order";
  if constexpr (K == Kind::Dictionary) {
    size_t pairs = 0;
    const auto both = c.dictionary->keysAndValues();
    auto v = both.values.begin();
    for (auto k = both.keys.begin(); k != both.keys.end() && v != both.values.end(); ++k, ++v)
      pairs = mix(mix(pairs, (*k).get()), (*v).get());
    if (pairs != x.pairs) return "keys and values walked in step met other entries";
  }
  return nullptr;
}

// The cores the four-thread rows run their threads on, each on one of its own, from
// --concurrent_cores (the shapes of several readers take the same); none given, wherever this
// process may run.
std::vector<int> historyCores() {
  std::vector<int> cores;
  for (const std::string& part : split(childSettings().cores, ',')) {
    if (part.empty()) continue;
    const size_t dash = part.find('-');
    const int first = std::atoi(part.c_str());
    const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) cores.push_back(cpu);
  }
  return cores;
}

// `threads` threads, let go together, each walking `walks` times with `walk` (which answers the
// hashes it summed); answers the slowest thread's CPU seconds, and notes a wrong sum in `wrong`.
template <class Walk>
double walkTogether(size_t threads, int walks, const std::vector<int>& cores, const Walk& walk, size_t expected,
                    bool& wrong) {
  std::barrier start(static_cast<std::ptrdiff_t>(threads));
  std::vector<double> seconds(threads, 0);
  std::atomic<bool> bad{false};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      if (!cores.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cores[t % cores.size()], &set);
        sched_setaffinity(0, sizeof set, &set);
      }
      start.arrive_and_wait();
      const double t0 = threadSeconds();
      size_t sum = 0;
      for (int w = 0; w < walks; ++w) sum += walk();
      seconds[t] = threadSeconds() - t0;
      if (sum != static_cast<size_t>(walks) * expected) bad = true;
    });
  for (std::thread& t : pool) t.join();
  if (bad) wrong = true;
  return *std::max_element(seconds.begin(), seconds.end());
}

std::map<std::string, std::string>& historyFailures();

template <Kind K>
void BM_History(benchmark::State& state, const std::string& name, int n, Shape shape, Reading reading) {
  const HistoryKeys& made = historyKeys(n, reading == Reading::Lookups);
  const std::vector<size_t> removed = removedIn(static_cast<size_t>(n), shape);
  std::vector<bool> gone(static_cast<size_t>(n), false);
  for (size_t at : removed) gone[at] = true;
  HistoryExpected x;
  for (size_t i = 0; i < gone.size(); ++i)
    if (!gone[i]) {
      x.left.push_back(made.keys[i]);
      x.leftValues.push_back(made.values[i]);
      if (!made.probes.empty()) x.leftProbes.push_back(made.probes[i]);
    }
  for (size_t i = 0; i < x.left.size(); ++i) {
    x.forward = mix(x.forward, x.left[i].get());
    x.backward = mix(x.backward, x.left[x.left.size() - 1 - i].get());
    x.pairs = mix(mix(x.pairs, x.left[i].get()), x.leftValues[i].get());
    x.hashes += x.left[i]->hash();
    x.pairHashes += x.left[i]->hash() + x.leftValues[i]->hash();
  }
  std::mt19937 random(20261217);
  std::uniform_int_distribution<size_t> anywhere(0, x.left.size() - 1);
  for (size_t i = 0; i < x.left.size(); ++i) {
    x.randomIndexes.push_back(anywhere(random));
    x.randomSum += reinterpret_cast<uintptr_t>(x.left[x.randomIndexes.back()].get());
  }
  // A writer of 10^6 entries takes up to seconds a call: two runs there, each side going first once.
  const bool writer = reading == Reading::XMLPlist || reading == Reading::BinaryPlist || reading == Reading::JSON ||
                      reading == Reading::KeyedArchive;
  const int runs = n < 1000000 ? 5 : writer ? 2 : 3;
  int calls = callsOf(reading, n);
  const std::vector<int> cores = historyCores();
  auto history = [&] {
    HistoryContainer<K> c(made.keys, made.values);
    for (size_t at : removed) c.remove(made.keys[at]);
    return c;
  };
  auto fresh = [&] { return HistoryContainer<K>(x.left, x.leftValues); };
  if (reading == Reading::Copy) {
    // A copy may share what it copies and cost next to nothing, or copy it all: as many as take
    // two milliseconds on the slower of the two containers, the same number on both sides after.
    const HistoryContainer<K> c = fresh(), h = history();
    size_t answer = 0;
    Ref<fd::Data> none;
    for (calls = 1; calls < (1 << 20); calls *= 2)
      if (std::max(timeHistoryReads<K>(reading, c, calls, x, answer, none),
                   timeHistoryReads<K>(reading, h, calls, x, answer, none)) >= 2e-3)
        break;
  }
  // Per side (0 the history, 1 the fresh twin): the timed figure of each run, and of the
  // four-thread rows one thread alone; of the memory row, kB (with the source alive, and once
  // the source is gone).
  std::vector<double> timed[2], alone[2], kept[2];
  const char* wrong = nullptr;
  for (int run = 0; run < runs && !wrong; ++run) {
    if (reading == Reading::CopyMemory) {
      for (int side : {run % 2, 1 - run % 2}) {
        const double before = heapBytes();
        double withSource = 0, seconds = 0;
        rt::Id copy;
        {
          const HistoryContainer<K> c = side == 0 ? history() : fresh();
          const double heldBefore = heapBytes();
          const double t0 = threadSeconds();
          copy = c.object()->copy();
          seconds = threadSeconds() - t0;
          // What making the copy added to the heap, the source alive: below zero where making it
          // tidied the source and gave memory back; next to nothing where the copy shares the
          // source's storage, or takes its small blocks from memory the allocator keeps at hand.
          withSource = heapBytes() - heldBefore;
          if (const char* why = checkHolds(c, x)) wrong = why;
        }
        // The copy alone now holds whatever it shares with the container it was made from.
        kept[side].push_back((heapBytes() - before) / 1e3);
        if (countOf(copy) != x.left.size()) wrong = "a copy of another count than the keys left";
        timed[side].push_back(withSource / 1e3);
        alone[side].push_back(seconds);
      }
      continue;
    }
    // Each side made just before it is read, so that neither finds the other's making in the
    // caches (the last level here holds the whole of both).
    std::optional<HistoryContainer<K>> containers[2];
    Ref<fd::Data> written[2];
    for (int side : {run % 2, 1 - run % 2}) {
      const HistoryContainer<K>& c =
          side == 0 ? containers[side].emplace(history()) : containers[side].emplace(fresh());
      if (reading == Reading::FourShareListing || reading == Reading::FourOwnListing) {
        auto hashWalk = [](const auto& listing) {
          size_t sum = 0;
          for (const rt::Id& k : listing) sum += k->hash();
          return sum;
        };
        bool bad = false;
        // One alone goes first: a reader that tidies the container as it lists it then does so
        // before the four read it at once.
        if (reading == Reading::FourShareListing) {
          const auto listing = c.listing();
          auto walk = [&] { return hashWalk(listing); };
          alone[side].push_back(walkTogether(1, calls, cores, walk, x.hashes, bad));
          timed[side].push_back(walkTogether(4, calls, cores, walk, x.hashes, bad));
        } else {
          auto walk = [&] { return hashWalk(c.listing()); };
          alone[side].push_back(walkTogether(1, calls, cores, walk, x.hashes, bad));
          timed[side].push_back(walkTogether(4, calls, cores, walk, x.hashes, bad));
        }
        if (bad) wrong = "a thread's walk summed other hashes than the keys left give";
      } else {
        size_t answer = 0;
        timed[side].push_back(timeHistoryReads<K>(reading, c, calls, x, answer, written[side]));
        if (answer != expectedAnswer(reading, calls, x, written[side]))
          wrong = "a read answered otherwise than the keys left give";
      }
    }
    // The same entries in the same order are written the same, removals or none.
    if (written[0] && (!written[1] || !written[0]->isEqualToData(*written[1])))
      wrong = "a writer wrote the history otherwise than its fresh twin";
    for (const std::optional<HistoryContainer<K>>& c : containers)
      if (const char* why = checkHolds(*c, x)) wrong = why;
  }
  for (auto _ : state) {
    if (wrong) {
      historyFailures()[name] = wrong;
      state.SkipWithError(wrong);
      break;
    }
    const double h = bench::median(timed[0]), f = bench::median(timed[1]);
    if (reading == Reading::CopyMemory) {
      state.counters["history_kB"] = h;
      state.counters["fresh_kB"] = f;
      state.counters["history_kept_kB"] = bench::median(kept[0]);
      state.counters["fresh_kept_kB"] = bench::median(kept[1]);
      state.SetIterationTime(bench::median(alone[0]));  // the history's copy, made
    } else {
      state.counters["history_ms"] = 1e3 * h;
      state.counters["fresh_ms"] = 1e3 * f;
      if (!alone[0].empty()) {
        state.counters["history_alone_ms"] = 1e3 * bench::median(alone[0]);
        state.counters["fresh_alone_ms"] = 1e3 * bench::median(alone[1]);
      }
      state.SetIterationTime(h);
    }
    state.counters["ratio"] = f > 0 ? h / f : 0;
    state.counters["calls"] = reading == Reading::CopyMemory ? 1 : calls;
  }
}

// BM_History/<Set|Dictionary>/<reader>/<shape>/<N>/: 'BM_History/' runs them all,
// 'BM_History/.*/none/' the rows to set beside another tree's, 'BM_History/.*/(1000|100000)/'
// leaves out the 10^6 rows.
void registerHistory() {
  for (int n : kHistorySizes)
    for (Kind kind : {Kind::Set, Kind::Dictionary}) {
      std::vector<Reading> readings(std::begin(kDictionaryReadings), std::end(kDictionaryReadings));
      if (kind == Kind::Set) readings.assign(std::begin(kSetReadings), std::end(kSetReadings));
      for (Reading reading : readings)
        for (Shape shape : kShapes) {
          const std::string name = std::string("BM_History/") + nameOf(kind) + "/" + nameOf(reading) + "/" +
                                   nameOf(shape) + "/" + std::to_string(n);
          benchmark::RegisterBenchmark(name.c_str(),
                                       [=](benchmark::State& state) {
                                         if (kind == Kind::Set) BM_History<Kind::Set>(state, name, n, shape, reading);
                                         else BM_History<Kind::Dictionary>(state, name, n, shape, reading);
                                       })
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond)
              ->Iterations(1);
        }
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
  for (const char* kind : {"Set", "Dictionary", "ThreadSafeDictionary"})
    for (int at = 0; at <= static_cast<int>(kLastReader); ++at) {
      const Reader reader = static_cast<Reader>(at);
      for (const char* n : {"20", "100", "1000"}) {
        const std::string stem = std::string("BM_ReadAfterRemoval/") + kind + "/" + nameOf(reader) + "/" + n + "/";
        const double none = r.realSecondsFor(stem + "none"), one = r.realSecondsFor(stem + "one"),
                     half = r.realSecondsFor(stem + "half");
        if (none <= 0 || one <= 0 || half <= 0) continue;
        if (!header) {
          std::printf("\nReading after removals, 10,000 reads unless a line says fewer, thread CPU milliseconds, medians "
                      "(bound 1.3x none):\n");
          header = true;
        }
        const int reads = readsOf(reader);
        const std::string fewer = reads == kReads ? "" : " (" + std::to_string(reads) + " reads)";
        std::printf("%-20s %-22s of %4s keys: none %.3f ms, one removed %.3f ms (%.2fx), half removed %.3f ms (%.2fx)%s\n",
                    kind, nameOf(reader), n, 1e3 * none, 1e3 * one, one / none, 1e3 * half, half / none, fewer.c_str());
      }
    }
}

void printStopEarly(const LifeReporter& r) {
  bool header = false;
  for (StopReader reader : {StopReader::IntersectsSet, StopReader::IsSubsetOfSet, StopReader::FirstTwo,
                            StopReader::KeysPassingTest, StopReader::DictionaryEnumerateFirst})
    for (const char* n : {"10000", "100000"})
      for (Order order : {Order::Back, Order::Front, Order::EveryOther, Order::Random}) {
        StopReader aloneRow = StopReader::RemovalsAlone;
        if (reader == StopReader::KeysPassingTest) aloneRow = StopReader::ThreadSafeRemovalsAlone;
        if (reader == StopReader::DictionaryEnumerateFirst) aloneRow = StopReader::DictionaryRemovalsAlone;
        auto seconds = [&](StopReader row) {
          return r.realSecondsFor(std::string("BM_StopEarlyAfterRemoval/") + nameOf(row) + "/" + n + "/" + nameOf(order) +
                                  "/");
        };
        const double alone = seconds(aloneRow), mine = seconds(reader);
        if (alone <= 0 || mine <= 0) continue;
        if (!header) {
          std::printf("\nReaders that stop early, one call after each of N removals, thread CPU milliseconds, medians of "
                      "three, as a ratio to the same removals alone (goal within 3x):\n");
          header = true;
        }
        std::printf("%-20s of %6s keys removed %-17s: %10.1f ms, the removals alone %8.1f ms: %7.2fx%s\n",
                    nameOf(reader), n, prose(order), 1e3 * mine, 1e3 * alone, mine / alone,
                    mine / alone <= 3 ? "" : " (over 3x)");
      }
}

// What a child's shape came to: its reads and wrong answers, and how it ended.
std::string verdict(const ChildOutcome& o) {
  auto figure = [&](const char* name) {
    auto it = o.figures.find(name);
    return it == o.figures.end() ? uint64_t{0} : it->second;
  };
  const std::string reads = std::to_string(figure("reads")) + " reads, " + std::to_string(figure("wrong")) + " wrong";
  char line[512];
  if (o.hung)
    std::snprintf(line, sizeof line, "hung: killed after %.0f s, having made %s", o.seconds, reads.c_str());
  else if (o.signal)
    std::snprintf(line, sizeof line, "crashed (signal %d, %s) after %.1f s, having made %s", o.signal, strsignal(o.signal),
                  o.seconds, reads.c_str());
  else if (o.exitCode != 0)
    std::snprintf(line, sizeof line, "ended with status %d after %s", o.exitCode, reads.c_str());
  else
    std::snprintf(line, sizeof line, "%s", reads.c_str());
  std::string out = line;
  if (!o.firstWrong.empty()) out += "; first wrong answer: " + o.firstWrong;
  if ((o.signal || o.hung || o.exitCode) && !o.note.empty()) out += "; its last words: " + o.note;
  return out;
}

void printChildShapes() {
  size_t shapes[2] = {0, 0}, crashed[2] = {0, 0}, wrong[2] = {0, 0}, clean[2] = {0, 0};
  bool header[2] = {false, false};
  for (const std::string& shape : childShapes()) {
    auto found = childOutcomes().find(shape);
    if (found == childOutcomes().end()) continue;
    const ChildOutcome& o = found->second;
    const bool parked = shape.rfind("parked/", 0) == 0;
    const int family = parked ? 1 : 0;
    auto figure = [&](const char* name) {
      auto it = o.figures.find(name);
      return it == o.figures.end() ? uint64_t{0} : it->second;
    };
    ++shapes[family];
    if (o.signal || o.hung || o.exitCode) ++crashed[family];
    else if (figure("wrong")) ++wrong[family];
    else ++clean[family];
    const std::vector<std::string> p = split(shape, '/');
    if (!parked) {
      if (!header[0])
        std::printf("\nFour threads reading one container of 1,000 strings while a writer adds two keys and removes two, "
                    "%g s a shape (reads, wrong answers, writes):\n",
                    childSettings().concurrentSeconds);
      header[0] = true;
      std::printf("%-6s %-10s %-11s: %s, %llu writes\n", p[1].c_str(), p[2].c_str(), p[3].c_str(), verdict(o).c_str(),
                  static_cast<unsigned long long>(figure("writes")));
    } else {
      if (!header[1])
        std::printf("\nReaders let go together after each write, %d rounds or %g s a shape (rounds done, reads, wrong "
                    "answers):\n",
                    childSettings().parkedRounds, childSettings().parkedSeconds);
      header[1] = true;
      const uint64_t rounds = figure("rounds");
      std::string ending;
      if (!o.signal && !o.hung && !o.exitCode && rounds < static_cast<uint64_t>(childSettings().parkedRounds))
        ending = " (stopped at the time limit)";
      std::printf("%-10s of %6s %-7s, %-4s in and as many out a round, %s readers: %llu of %d rounds%s, %s\n", p[1].c_str(),
                  p[3].c_str(), p[2].c_str(), p[4].c_str(), p[5].c_str(), static_cast<unsigned long long>(rounds),
                  childSettings().parkedRounds, ending.c_str(), verdict(o).c_str());
    }
  }
  const char* families[2] = {"Concurrent readers", "Parked readers"};
  for (int f = 0; f < 2; ++f)
    if (shapes[f])
      std::printf("%s: %zu shapes, %zu crashed or hung, %zu answered wrong without crashing, %zu clean\n", families[f],
                  shapes[f], crashed[f], wrong[f], clean[f]);
}

// The closing lines of the history rows, one for each row run: its two figures, their ratio,
// and the goal it is held to.
std::map<std::string, std::string>& historyFailures() {
  static std::map<std::string, std::string> failures;
  return failures;
}

std::string ratioText(double a, double b) {
  if (a <= 0 || b <= 0) return "ratio n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a / b);
  return text;
}

void printHistory(const LifeReporter& r) {
  bool header = false;
  std::string cores = childSettings().cores.empty() ? "this process's own" : childSettings().cores;
  for (Kind kind : {Kind::Set, Kind::Dictionary}) {
    std::vector<Reading> readings(std::begin(kDictionaryReadings), std::end(kDictionaryReadings));
    if (kind == Kind::Set) readings.assign(std::begin(kSetReadings), std::end(kSetReadings));
    for (Reading reading : readings)
      for (Shape shape : kShapes)
        for (int n : kHistorySizes) {
          const std::string name = std::string("BM_History/") + nameOf(kind) + "/" + nameOf(reading) + "/" +
                                   nameOf(shape) + "/" + std::to_string(n);
          const auto failed = historyFailures().find(name);
          const bool ran = r.phases.count(name + "/") > 0;
          if (!ran && failed == historyFailures().end()) continue;
          if (!header) {
            std::printf("\nHistory rows: a mutable set or dictionary after removals (the shape) against a twin filled "
                        "afresh with the keys left in their order, the same reads on each, thread CPU milliseconds, "
                        "medians of five runs (three at 10^6, two for a writer), ratio history/fresh; the four-thread "
                        "rows the slowest of four threads, on cores %s:\n",
                        cores.c_str());
            header = true;
          }
          char head[128];
          std::snprintf(head, sizeof head, "History %-10s %-16s %-10s %s:", nameOf(kind), nameOf(reading),
                        nameOf(shape), sizeName(n));
          if (!ran) {
            std::printf("%s not measured: %s\n", head, failed->second.c_str());
            continue;
          }
          const double goal = goalOf(reading);
          auto over = [&](double a, double b) { return goal > 0 && a > 0 && b > 0 && a / b > goal; };
          if (reading == Reading::CopyMemory) {
            const double h = r.phase(name + "/", "history_kB"), f = r.phase(name + "/", "fresh_kB");
            const double hk = r.phase(name + "/", "history_kept_kB"), fk = r.phase(name + "/", "fresh_kept_kB");
            std::printf("%s history %.2f kB, fresh %.2f kB, %s (goal %gx%s); held by the copy once its source is gone: "
                        "history %.2f kB, fresh %.2f kB, %s%s\n",
                        head, h, f, ratioText(h, f).c_str(), goal, over(h, f) ? ", over" : "", hk, fk,
                        ratioText(hk, fk).c_str(), over(hk, fk) ? " (over the goal)" : "");
          } else if (reading == Reading::FourShareListing || reading == Reading::FourOwnListing) {
            const double h = r.phase(name + "/", "history_ms"), f = r.phase(name + "/", "fresh_ms");
            const double ha = r.phase(name + "/", "history_alone_ms"), fa = r.phase(name + "/", "fresh_alone_ms");
            std::printf("%s history %.3f ms, fresh %.3f ms, %s; each of four against one alone: history %s (alone %.3f "
                        "ms)%s, fresh %s (alone %.3f ms)%s (goal %gx)\n",
                        head, h, f, ratioText(h, f).c_str(), ratioText(h, ha).c_str(), ha, over(h, ha) ? " over" : "",
                        ratioText(f, fa).c_str(), fa, over(f, fa) ? " over" : "", goal);
          } else {
            const double h = r.phase(name + "/", "history_ms"), f = r.phase(name + "/", "fresh_ms");
            char goalText[48];
            if (goal > 0) std::snprintf(goalText, sizeof goalText, " (goal %gx%s)", goal, over(h, f) ? ", over" : "");
            else std::snprintf(goalText, sizeof goalText, " (no goal set)");
            std::printf("%s history %.3f ms, fresh %.3f ms, %s%s\n", head, h, f, ratioText(h, f).c_str(), goalText);
          }
        }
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

// Beside the benchmark library's flags: --life_largest=10000000, --churn_largest=1000000; for the
// shapes of several readers at once, --concurrent_seconds=S (8), --parked_rounds=R (1000),
// --parked_seconds=S (10), and --concurrent_cores=LIST (as taskset takes it: "2-6") for their
// threads, whatever cores this process was given (the history rows' four threads take one each).
// --containers_child=SHAPE runs one shape, as the child process this program starts for it.
int main(int argc, char** argv) {
  bool tenMillion = false, million = false;
  std::string child;
  ChildSettings& settings = childSettings();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* flag) -> const char* {
      const size_t n = std::strlen(flag);
      return arg.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
    };
    if (arg == "--life_largest=10000000") tenMillion = true;
    else if (arg == "--churn_largest=1000000") million = true;
    else if (const char* v = value("--concurrent_seconds=")) settings.concurrentSeconds = std::atof(v);
    else if (const char* v = value("--parked_rounds=")) settings.parkedRounds = std::atoi(v);
    else if (const char* v = value("--parked_seconds=")) settings.parkedSeconds = std::atof(v);
    else if (const char* v = value("--concurrent_cores=")) settings.cores = v;
    else if (const char* v = value("--containers_child=")) child = v;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  // A child leaves without the destructors of the threads and queues it leaves behind.
  if (!child.empty()) std::_Exit(runChildShape(child));
  registerLives(tenMillion);
  registerReadsAfterRemoval();
  registerStopEarly();
  registerChurnMemory(million);
  registerConcurrentReaders();
  registerHistory();
  copies::registerRows();
  benchmark::Initialize(&argc, argv);
  LifeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printLives(reporter);
  printShrunken(reporter);
  printReadsAfterRemoval(reporter);
  printStopEarly(reporter);
  printChurnMemory(reporter);
  printChildShapes();
  printHistory(reporter);
  copies::printRows();
  benchmark::Shutdown();
  return 0;
}
