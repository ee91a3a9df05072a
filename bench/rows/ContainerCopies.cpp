// The copy rows (ContainerCopies.h) in a file of their own, built into each program that runs
// them, so that the containers benchmark's other rows compile as they did without them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/AllocatorTurns.h"
#include "bench/ContainerCopies.h"
#include "bench/RatioReporter.h"
#include "base/utility/DRThreadSafeDictionary.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"

namespace copies {

namespace {

// Measures what a mutable set's or dictionary's removal history costs its copies. Each row fills a
// container with every key, removes a shape's share, and times it against a twin filled with only
// the keys left, in their order. registerRows registers manually timed rows of one iteration each.
// Each row's measure does all its runs before the benchmark loop, checks copies for count and
// order, and stores the two medians in the shared outcomes map. printRows, called after the rows
// have run, reads that map and prints each ratio against its goal from goalOf.
enum class Kind { Set, Dictionary, ThreadSafeDictionary };
// The order must match the names in nameOf(Shape), which indexes its array by the enumerator's
// value.
enum class Shape { Random26, Random30, Random49, Runs26, Runs30, Runs49, None, Random10 };
// The order must match the names in nameOf(Reading), which indexes its array by the enumerator's
// value.
enum class Reading { Again, MutableAgain, Memory, ChangeAdd, ChangeRemove, Cycle };
constexpr Kind kKinds[] = {Kind::Set, Kind::Dictionary, Kind::ThreadSafeDictionary};
constexpr Shape kShapes[] = {Shape::Random26, Shape::Random30, Shape::Random49,
                             Shape::Runs26,   Shape::Runs30,   Shape::Runs49};
constexpr Reading kReadings[] = {Reading::Again, Reading::MutableAgain, Reading::Memory, Reading::ChangeAdd,
                                 Reading::ChangeRemove, Reading::Cycle};
// The cycle's shapes: the table a cycle finds from the second on has the few holes the cycles
// before it left, whatever it had before.
constexpr Shape kCycleShapes[] = {Shape::None, Shape::Random10, Shape::Random30};
// sizeName knows only these three sizes.
constexpr int kSizes[] = {1000, 100000, 1000000};
constexpr int kCopiesHeld = 100;

const char* nameOf(Kind k) {
  return k == Kind::Set ? "Set" : k == Kind::Dictionary ? "Dictionary" : "ThreadSafeDictionary";
}
const char* nameOf(Shape s) {
  constexpr const char* names[] = {"random26", "random30", "random49", "runs26",
                                   "runs30",   "runs49",   "none",     "random10"};
  // Indexes by the enumerator's value, so names must stay in the enum's order.
  return names[static_cast<int>(s)];
}
const char* nameOf(Reading r) {
  constexpr const char* names[] = {"copyAgain",      "mutableCopyAgain", "hundredCopiesHeld",
                                   "copyThenAdd",    "copyThenRemove",   "copyThenAddRemove"};
  return names[static_cast<int>(r)];
}
std::vector<Shape> shapesOf(Reading r) {
  // Cycles run on their own shapes; every other reading runs on the six in kShapes.
  if (r == Reading::Cycle) return {std::begin(kCycleShapes), std::end(kCycleShapes)};
  return {std::begin(kShapes), std::end(kShapes)};
}
// Any size other than the first two is named 10^6.
const char* sizeName(int n) { return n == 1000 ? "10^3" : n == 100000 ? "10^5" : "10^6"; }
std::string rowName(Kind kind, Reading reading, Shape shape, int n) {
  return std::string("BM_Copies/") + nameOf(kind) + "/" + nameOf(reading) + "/" + nameOf(shape) + "/" +
         std::to_string(n);
}

// The most the history may cost over its fresh twin.
double goalOf(Reading r, Kind k) {
  // A ratio is history over fresh; printRows marks a row "over" when its ratio passes this goal.
  switch (r) {
    case Reading::Again:
    case Reading::MutableAgain: return k == Kind::Set ? 2 : 1.5;
    case Reading::Memory: return k == Kind::Set ? 1.1 : 1.5;
    case Reading::ChangeAdd:
    case Reading::ChangeRemove:
    case Reading::Cycle: return 3.5;
  }
  // Reached only by a value outside the listed enumerators.
  return 0;
}

double threadSeconds() {
  timespec t{};
  // Per-thread CPU time, so time that other threads spend in the process is not counted.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double pageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  // Minor and major faults of this thread together.
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// The keys "key 0".., made once for each size: making 10^6 strings costs more than a row.
const std::vector<rt::Id>& keysOf(int n) {
  // std::map keeps references to its elements valid as other sizes are inserted, so the returned
  // reference outlives later calls.
  static std::map<int, std::vector<rt::Id>> made;
  // The first call for a size inserts an empty vector, which the next line fills.
  std::vector<rt::Id>& keys = made[n];
  if (keys.empty())
    for (int i = 0; i < n; ++i) keys.push_back(fd::box(rt::String("key " + std::to_string(i))));
  return keys;
}

// Which of n keys a shape removes: a share of them at random (a fixed seed), or the same share as
// runs, the keys in blocks of 64 each losing a run at its start.
std::vector<bool> removedBy(size_t n, Shape shape) {
  // None removes no key; Random10 removes a tenth.
  const double share = shape == Shape::None                                 ? 0
                       : shape == Shape::Random10                           ? 0.10
                       : shape == Shape::Random26 || shape == Shape::Runs26 ? 0.26
                       : shape == Shape::Random30 || shape == Shape::Runs30 ? 0.30
                                                                            : 0.49;
  std::vector<bool> gone(n, false);
  if (shape != Shape::Runs26 && shape != Shape::Runs30 && shape != Shape::Runs49) {
    std::vector<size_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = i;
    // A fixed seed makes every run, kind and reading remove the same keys for a given n and shape.
    std::shuffle(all.begin(), all.end(), std::mt19937(20261216));
    // The count is truncated: n = 1000 with Random26 removes exactly 260 keys.
    for (size_t i = 0; i < static_cast<size_t>(share * static_cast<double>(n)); ++i) gone[all[i]] = true;
  } else {
    constexpr size_t kBlock = 64;
    // Rounded to a whole run: 0.26 * 64 + 0.5 gives 17, 0.30 gives 19, 0.49 gives 31. With n =
    // 1000 and Runs26, 16 blocks (the last holding only 40 keys) each lose 17 keys, 272 in all.
    const auto run = static_cast<size_t>(share * kBlock + 0.5);
    for (size_t i = 0; i < n; ++i) gone[i] = i % kBlock < run;
  }
  return gone;
}

// One container of a kind, filled with keys (each key its own value), some removed after.
struct Subject {
  Ref<fd::MutableSet> set;
  Ref<fd::MutableDictionary> dictionary;
  // With gone null this is the fresh twin. Otherwise every key is added before any is removed, so
  // the removals leave the table with holes.
  Subject(Kind kind, const std::vector<rt::Id>& keys, const std::vector<bool>* gone) {
    if (kind == Kind::Set) set = fd::MutableSet::create();
    else if (kind == Kind::Dictionary) dictionary = fd::MutableDictionary::create();
    else dictionary = base::DRThreadSafeDictionary::create();
    for (const rt::Id& k : keys) add(k);
    if (gone)
      for (size_t i = 0; i < keys.size(); ++i)
        if ((*gone)[i]) remove(keys[i]);
  }
  void add(const rt::Id& k) {
    if (set) set->addObject(k);
    else dictionary->setObjectForKey(k, k);
  }
  void remove(const rt::Id& k) {
    if (set) set->removeObject(k);
    else dictionary->removeObjectForKey(k);
  }
  // Returns whichever of the two handles the constructor filled.
  rt::Id object() const { return set ? rt::Id(set) : rt::Id(dictionary); }
};

// A copy's members (or keys, each with its value) in order, as the addresses of the objects.
std::vector<const rt::Object*> contentsOf(const rt::Id& container) {
  std::vector<const rt::Object*> out;
  if (const auto* s = rt::as<const fd::Set>(container.get())) {
    const Ref<fd::Array> members = s->allObjects();
    for (size_t i = 0; i < members->count(); ++i) out.push_back(members->objectAtIndex(i).get());
  } else if (const auto* d = rt::as<const fd::Dictionary>(container.get())) {
    const Ref<fd::Array> keys = d->allKeys(), values = d->allValues();
    // Bounded by both counts, so a mismatch between them cannot read past either array.
    for (size_t i = 0; i < keys->count() && i < values->count(); ++i) {
      out.push_back(keys->objectAtIndex(i).get());
      out.push_back(values->objectAtIndex(i).get());
    }
  }
  return out;
}
size_t countOf(const rt::Id& container) {
  if (const auto* s = rt::as<const fd::Set>(container.get())) return s->count();
  if (const auto* d = rt::as<const fd::Dictionary>(container.get())) return d->count();
  // Any other type counts as zero, which fails the count check.
  return 0;
}

// Each row's medians (history, fresh), or why it was not measured.
struct Outcome {
  double history = 0, fresh = 0;
  // -1 marks readings that measure no faults; printRows prints faults only when the value is not
  // negative.
  double historyFaults = -1, freshFaults = -1;  // a change's page faults, where measured
  // Non-empty means the row was not measured and holds the reason.
  std::string wrong;
};
// One map shared by every row's measure and by printRows.
std::map<std::string, Outcome>& outcomes() {
  static std::map<std::string, Outcome> all;
  return all;
}

// Builds a history side (0) and a fresh side (1) for a row and times each reading on both,
// alternating their order. Copies are checked against the keys left in insertion order, and the
// first wrong result stops the runs. The medians are then recorded in the benchmark loop.
void measure(benchmark::State& state, Kind kind, int n, Shape shape, Reading reading) {
  const std::string name = rowName(kind, reading, shape, n);
  const std::vector<rt::Id>& keys = keysOf(n);
  const std::vector<bool> gone = removedBy(static_cast<size_t>(n), shape);
  std::vector<rt::Id> left;
  for (size_t i = 0; i < gone.size(); ++i)
    if (!gone[i]) left.push_back(keys[i]);
  // Expected contents follow the order of held. A dictionary expects each key twice, as key and as
  // its own value.
  auto contentsFor = [&](const std::vector<rt::Id>& held) {
    std::vector<const rt::Object*> out;
    for (const rt::Id& k : held) {
      out.push_back(k.get());
      if (kind != Kind::Set) out.push_back(k.get());
    }
    return out;
  };
  const std::vector<const rt::Object*> expected = contentsFor(left);
  const rt::Id added = fd::box(rt::String("a key added after the copy"));
  // The key removed after a single copy is the middle of the keys left.
  const rt::Id removed = left[left.size() / 2];
  auto makeSide = [&](int side) { return side == 0 ? Subject(kind, keys, &gone) : Subject(kind, left, nullptr); };
  // Only MutableAgain takes mutable copies; the other readings use copy.
  auto copyOf = [&](const rt::Id& o) { return reading == Reading::MutableAgain ? o->mutableCopy() : o->copy(); };
  std::string wrong;
  // The count is checked first, so a copy of the wrong size fails without comparing contents. A
  // set wrong string ends the run loops.
  auto checkAgainst = [&](const rt::Id& copy, const std::vector<const rt::Object*>& want) {
    if (countOf(copy) * (kind == Kind::Set ? 1 : 2) != want.size())
      wrong = "a copy of another count than it was taken with";
    else if (contentsOf(copy) != want) wrong = "a copy held other keys or values, or in another order";
  };
  auto check = [&](const rt::Id& copy) { checkAgainst(copy, expected); };
  // Medians are taken over five runs, or three at 10^6.
  const int runs = n < 1000000 ? 5 : 3;
  std::vector<double> timed[2], faults[2];
  if (reading == Reading::Again || reading == Reading::MutableAgain || reading == Reading::Memory) {
    // Copies change nothing: each side made once, the runs taking turns on the two.
    const Subject sides[2] = {makeSide(0), makeSide(1)};
    int calls = 1;
    if (reading != Reading::Memory) {
      // As many as take two milliseconds on the slower side.
      for (; calls < (1 << 20); calls *= 2) {
        double slowest = 0;
        for (const Subject& c : sides) {
          rt::Id held;
          const double t0 = threadSeconds();
          // Each assignment releases the previous copy, so only one copy is alive at a time.
          for (int i = 0; i < calls; ++i) held = copyOf(c.object());
          slowest = std::max(slowest, threadSeconds() - t0);
        }
        if (slowest >= 2e-3) break;
      }
    }
    for (int run = 0; run < runs && wrong.empty(); ++run)
      for (int side : {run % 2, 1 - run % 2}) {
        const rt::Id source = sides[side].object();
        if (reading == Reading::Memory) {
          std::vector<rt::Id> held;
          held.reserve(kCopiesHeld);
          // The heap growth across 100 copies kept alive, recorded in kB; nothing is timed here.
          const double before = bench::heapBytes();
          for (int i = 0; i < kCopiesHeld; ++i) held.push_back(source->copy());
          timed[side].push_back((bench::heapBytes() - before) / 1e3);
          // Checked after the heap reading so the check's own allocations are not counted.
          for (const rt::Id& copy : held) check(copy);
          continue;
        }
        rt::Id held;
        const double t0 = threadSeconds();
        for (int i = 0; i < calls; ++i) held = copyOf(source);
        // Seconds for one copy.
        timed[side].push_back((threadSeconds() - t0) / calls);
        check(held);
      }
  } else if (reading == Reading::Cycle) {
    // A copy, then a key added to the original and another removed, again and again, each copy
    // let go as the next is taken: the keys removed spread through the table, the keys added new.
    const int cycles = n < 1000000 ? 16 : 6;
    std::vector<rt::Id> addedEach, removedEach;
    std::vector<rt::Id> model = left;  // what the last copy holds
    for (int c = 0; c < cycles; ++c) {
      addedEach.push_back(fd::box(rt::String("a key added in cycle " + std::to_string(c))));
      // Removed keys are spread evenly through the keys left. With 16 cycles and 70,000 left,
      // cycle 0 removes left[4117].
      removedEach.push_back(left[(static_cast<size_t>(c) + 1) * left.size() / (cycles + 1)]);
      // The last copy is taken before the last cycle's change, so the model leaves that change
      // out.
      if (c + 1 == cycles) continue;
      model.push_back(addedEach.back());
      model.erase(std::find(model.begin(), model.end(), removedEach.back()));
    }
    const std::vector<const rt::Object*> lastCopy = contentsFor(model);
    for (int run = 0; run < runs && wrong.empty(); ++run)
      for (int side : {run % 2, 1 - run % 2}) {
        // Built anew each run, outside the timer, because the cycles change it.
        Subject subject = makeSide(side);
        rt::Id held;
        const double f0 = pageFaults(), t0 = threadSeconds();
        for (int c = 0; c < cycles; ++c) {
          // Taking the next copy releases the previous one.
          held = subject.object()->copy();
          subject.add(addedEach[static_cast<size_t>(c)]);
          subject.remove(removedEach[static_cast<size_t>(c)]);
        }
        timed[side].push_back((threadSeconds() - t0) / cycles);
        faults[side].push_back((pageFaults() - f0) / cycles);
        checkAgainst(held, lastCopy);
        // Each cycle adds one key and removes one, so the count ends at left.size().
        if (countOf(subject.object()) != left.size()) wrong = "the changes after the copies went astray";
      }
  } else {
    // A copy, then the original changed: each on containers made for it, as many at once as hold
    // 200,000 keys, so that a row of small containers is long enough to time.
    const size_t many = std::max<size_t>(1, 200000 / static_cast<size_t>(n));
    const bool adding = reading == Reading::ChangeAdd;
    for (int run = 0; run < runs && wrong.empty(); ++run)
      for (int side : {run % 2, 1 - run % 2}) {
        std::vector<Subject> subjects;
        subjects.reserve(many);
        // Built before the timer, so only the copies and changes are timed.
        for (size_t i = 0; i < many; ++i) subjects.push_back(makeSide(side));
        // Every copy stays alive until after timing, so none is released inside the timed loop.
        std::vector<rt::Id> held(many);
        const double f0 = pageFaults(), t0 = threadSeconds();
        for (size_t i = 0; i < many; ++i) {
          held[i] = subjects[i].object()->copy();
          if (adding) subjects[i].add(added);
          else subjects[i].remove(removed);
        }
        timed[side].push_back((threadSeconds() - t0) / static_cast<double>(many));
        faults[side].push_back((pageFaults() - f0) / static_cast<double>(many));
        // Only the first copy is checked; it was taken before its change, so it must still equal
        // the keys left.
        check(held.front());
        // After the change the original must hold one key more or one key fewer.
        if (countOf(subjects.front().object()) != (adding ? left.size() + 1 : left.size() - 1))
          wrong = "the change after the copy went astray";
      }
  }
  // Runs once, since rows are registered with one iteration. A wrong result is recorded and
  // reported as a skipped row instead of medians.
  for (auto _ : state) {
    if (!wrong.empty()) {
      outcomes()[name].wrong = wrong;
      state.SkipWithError(wrong.c_str());
      break;
    }
    const double h = bench::median(timed[0]), f = bench::median(timed[1]);
    Outcome& o = outcomes()[name];
    // Overwrites the whole entry, clearing any reason stored there before.
    o = {h, f, -1, -1, ""};
    if (!faults[0].empty()) {
      o.historyFaults = bench::median(faults[0]);
      o.freshFaults = bench::median(faults[1]);
      state.counters["history_faults"] = o.historyFaults;
      state.counters["fresh_faults"] = o.freshFaults;
    }
    const bool memory = reading == Reading::Memory;
    state.counters[memory ? "history_kB" : "history_us"] = memory ? h : 1e6 * h;
    state.counters[memory ? "fresh_kB" : "fresh_us"] = memory ? f : 1e6 * f;
    state.counters["ratio"] = f > 0 ? h / f : 0;
    // The reported time is the history median, or a fixed millisecond for memory rows, whose
    // medians are kB, not seconds.
    state.SetIterationTime(memory ? 1e-3 : h);
  }
}

}  // namespace

// The thread-safe dictionary's rows are its copies alone.
void registerRows() {
  // The cycle reading runs only at 10^5 and 10^6.
  for (int n : kSizes)
    for (Kind kind : kKinds)
      for (Reading reading : kReadings) {
        const bool changes =
            reading == Reading::ChangeAdd || reading == Reading::ChangeRemove || reading == Reading::Cycle;
        if (kind == Kind::ThreadSafeDictionary && changes) continue;
        if (reading == Reading::Cycle && n < 100000) continue;
        for (Shape shape : shapesOf(reading))
          benchmark::RegisterBenchmark(rowName(kind, reading, shape, n).c_str(),
                                       [=](benchmark::State& state) { measure(state, kind, n, shape, reading); })
              ->UseManualTime()
              ->Unit(benchmark::kMicrosecond)
              ->Iterations(1);
      }
}

// Prints, in registration order, only rows that have an outcome, with the header once before the
// first of them. It must therefore run after the benchmarks.
void printRows() {
  bool header = false;
  for (int n : kSizes)
    for (Kind kind : kKinds)
      for (Reading reading : kReadings)
        for (Shape shape : shapesOf(reading)) {
          const auto found = outcomes().find(rowName(kind, reading, shape, n));
          if (found == outcomes().end()) continue;
          const Outcome& o = found->second;
          if (!header) {
            std::printf("\nCopy rows: a mutable container after removals (the shape) against a twin filled afresh with "
                        "the keys left in their order, thread CPU microseconds a copy (or a copy and the change after "
                        "it, or a cycle of a copy, a key added and one removed), or kB that %d copies alive hold; "
                        "medians of five runs (three at 10^6), ratio history/fresh:\n",
                        kCopiesHeld);
            header = true;
          }
          std::printf("Copies %-20s %-17s %-8s %s: ", nameOf(kind), nameOf(reading), nameOf(shape), sizeName(n));
          if (!o.wrong.empty()) {
            std::printf("not measured: %s\n", o.wrong.c_str());
            continue;
          }
          const double goal = goalOf(reading, kind);
          const bool memory = reading == Reading::Memory;
          const char* unit = memory ? "kB" : "us";
          // A fresh median of zero gives ratio 0 instead of dividing by it.
          const double scale = memory ? 1 : 1e6, ratio = o.fresh > 0 ? o.history / o.fresh : 0;
          std::printf("history %.3f %s, fresh %.3f %s, %.2fx (goal %gx%s)", o.history * scale, unit, o.fresh * scale,
                      unit, ratio, goal, ratio > goal ? ", over" : "");
          if (o.historyFaults >= 0)
            std::printf("; page faults a change: history %.2f, fresh %.2f", o.historyFaults, o.freshFaults);
          std::printf("\n");
        }
}

}  // namespace copies
