// The rows of a change after a copy (CopyThenChange.h), each run by a child process of the program
// that holds them: the parent names the row, the child builds it, measures it and prints its
// figures on one line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/AllocatorTurns.h"
#include "bench/CopyThenChange.h"
#include "bench/ProcessStatus.h"
#include "bench/RatioReporter.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"

namespace copies {

namespace {

// The four families of rows; their order, from 0, is the first field specOf writes and rowOf reads
// back, so reordering them changes which run a given spec picks.
enum class Family { Small, Churn, Cycle, Walk };
enum class Kind { Set, Dictionary };
// (a)'s shapes.
enum class Small { Filled5, Filled9, Filled17, Capacity64, Left17Of34 };
// (b)'s orders of removal.
enum class Order { NewestFirst, OldestFirst, Random };
// (c)'s cycles.
enum class Cycle { AddRemove, Add, Remove, MutableChanges };

constexpr Small kSmall[] = {Small::Filled5, Small::Filled9, Small::Filled17, Small::Capacity64, Small::Left17Of34};
constexpr Order kOrders[] = {Order::NewestFirst, Order::OldestFirst, Order::Random};
constexpr Cycle kCycles[] = {Cycle::AddRemove, Cycle::Add, Cycle::Remove, Cycle::MutableChanges};
// Shares removed before the copy, as whole percentages of the keys; each is applied by integer
// division, so 13% of 1000 keys removes 130.
constexpr int kChurnShares[] = {50, 90};
constexpr int kShares[] = {0, 5, 12, 13, 30, 49};
constexpr int kSizes[] = {1000, 10000, 100000, 1000000};
// Number of containers family (a) builds, copies and changes; it must divide evenly by runSmall's
// five passes, here giving 20,000 a pass.
constexpr int kSmallContainers = 100000;
constexpr int kChurnKeys = 100000;
constexpr int kChurnCycles = 40;
// The churn rows keep only the newest ten copies alive, so older copies are released while the
// container keeps changing.
constexpr size_t kCopiesKept = 10;

// One row: which of each family's parameters apply depends on the family.
struct Row {
  Family family;
  Kind kind;
  int shape;   // Small, Order or Cycle, by family; for (d), 0 a key added and 1 one removed
  int share;   // % removed before
  int size;    // keys
  bool adding; // (a): a key added after the copy rather than one removed
};

// Each name array is indexed by the enum's value, so its entries must stay in the same order as
// the enum they name.
const char* nameOf(Kind k) { return k == Kind::Set ? "Set" : "Dictionary"; }
const char* nameOf(Small s) {
  constexpr const char* names[] = {"filled5", "filled9", "filled17", "capacity64", "left17of34"};
  return names[static_cast<int>(s)];
}
const char* nameOf(Order o) {
  constexpr const char* names[] = {"newest first", "oldest first", "at random"};
  return names[static_cast<int>(o)];
}
const char* nameOf(Cycle c) {
  constexpr const char* names[] = {"copyThenAddRemove", "copyThenAdd", "copyThenRemove", "mutableCopyThenChanges"};
  return names[static_cast<int>(c)];
}
// Gives the power of ten by counting divisions by ten, e.g. 100000 gives 5 and "10^5"; sizes that
// are not powers of ten round down to one.
std::string sizeName(int n) {
  int power = 0;
  for (int m = n; m >= 10; m /= 10) ++power;
  return "10^" + std::to_string(power);
}

// Labels are what the parent's filter regex is matched against and what its report prints, so
// changing their wording changes which rows a filter selects.
std::string labelOf(const Row& r) {
  std::string out = "Copies ";
  switch (r.family) {
    case Family::Small:
      out += std::string("(a) ") + nameOf(r.kind) + " " + nameOf(static_cast<Small>(r.shape)) +
             (r.adding ? " then add" : " then remove");
      break;
    case Family::Churn:
      out += std::string("(b) ") + nameOf(r.kind) + " " + std::to_string(r.share) + "% removed " +
             nameOf(static_cast<Order>(r.shape));
      break;
    case Family::Cycle:
      out += std::string("(c) ") + nameOf(r.kind) + " " + nameOf(static_cast<Cycle>(r.shape)) + " " +
             std::to_string(r.share) + "% " + sizeName(r.size);
      break;
    case Family::Walk:
      out += std::string("(d) ") + nameOf(r.kind) + " walk after " + (r.shape == 0 ? "add" : "remove") + " " +
             std::to_string(r.share) + "% " + sizeName(r.size);
      break;
  }
  return out;
}

// Lists every row in a fixed order: 18 small rows (a set has no capacity row), 12 churn, 192 cycle
// and 96 walk, 318 in all.
std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (Kind kind : {Kind::Set, Kind::Dictionary})
    for (Small shape : kSmall)
      for (bool adding : {false, true})
        // A set is made with no capacity asked for.
        if (!(kind == Kind::Set && shape == Small::Capacity64))
          rows.push_back({Family::Small, kind, static_cast<int>(shape), 0, 0, adding});
  // Churn rows always use kChurnKeys keys; shape carries the removal order.
  for (Kind kind : {Kind::Set, Kind::Dictionary})
    for (int share : kChurnShares)
      for (Order order : kOrders)
        rows.push_back({Family::Churn, kind, static_cast<int>(order), share, kChurnKeys, false});
  for (int n : kSizes)
    for (Kind kind : {Kind::Set, Kind::Dictionary})
      for (Cycle cycle : kCycles)
        for (int share : kShares) rows.push_back({Family::Cycle, kind, static_cast<int>(cycle), share, n, false});
  // For walk rows shape is 0 when a key is added after the copy and 1 when one is removed, as
  // labelOf and runWalk read it.
  for (int n : kSizes)
    for (Kind kind : {Kind::Set, Kind::Dictionary})
      for (int change : {0, 1})
        for (int share : kShares) rows.push_back({Family::Walk, kind, change, share, n, false});
  return rows;
}

// Serialises a row as six comma-separated integers, e.g. "2,0,3,12,1000,0" for a set's
// mutable-copy cycle with 12% removed at 10^3 keys; rowOf must read them back in this same order.
std::string specOf(const Row& r) {
  std::ostringstream out;
  out << static_cast<int>(r.family) << ',' << static_cast<int>(r.kind) << ',' << r.shape << ',' << r.share << ','
      << r.size << ',' << (r.adding ? 1 : 0);
  return out.str();
}

// Fails unless all six integers are read; the enums are then cast from the numbers as given.
bool rowOf(const std::string& rowText, Row& r) {
  int family = 0, kind = 0, adding = 0;
  if (std::sscanf(rowText.c_str(), "%d,%d,%d,%d,%d,%d", &family, &kind, &r.shape, &r.share, &r.size, &adding) != 6)
    return false;
  r.family = static_cast<Family>(family);
  r.kind = static_cast<Kind>(kind);
  r.adding = adding != 0;
  return true;
}

// Each key is a distinct boxed string, so keys compare and hash by content while tests elsewhere
// compare their addresses.
std::vector<rt::Id> keysNamed(const char* prefix, int n) {
  std::vector<rt::Id> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys.push_back(fd::box(rt::String(prefix + std::to_string(i))));
  return keys;
}

// A mutable set or dictionary (each key its own value), changed through the calls every tree has.
struct Container {
  // Exactly one of these two is set by the constructors; every method picks the set when it is
  // non-null, otherwise the dictionary.
  Ref<fd::MutableSet> set;
  Ref<fd::MutableDictionary> dictionary;
  // A capacity is only passed on to a dictionary; a set is always created without one, which is
  // why allRows omits the set capacity row.
  explicit Container(Kind kind, size_t capacity = 0) {
    if (kind == Kind::Set) set = fd::MutableSet::create();
    else if (capacity) dictionary = fd::MutableDictionary::dictionaryWithCapacity(capacity);
    else dictionary = fd::MutableDictionary::create();
  }
  // Wraps a mutable copy by trying both casts; whichever type the copy has fills its member and
  // the other stays empty.
  explicit Container(const rt::Id& mutableCopy)
      : set(rt::as<fd::MutableSet>(mutableCopy)), dictionary(rt::as<fd::MutableDictionary>(mutableCopy)) {}
  void add(const rt::Id& k) {
    if (set) set->addObject(k);
    else dictionary->setObjectForKey(k, k);
  }
  void remove(const rt::Id& k) {
    if (set) set->removeObject(k);
    else dictionary->removeObjectForKey(k);
  }
  rt::Id copy() const { return set ? set->copy() : dictionary->copy(); }
  rt::Id mutableCopy() const { return set ? set->mutableCopy() : dictionary->mutableCopy(); }
  size_t count() const { return set ? set->count() : dictionary->count(); }
  // The keys in the order a walk gives them.
  std::vector<const rt::Object*> walked() const {
    // Collects addresses rather than keys so the result can be compared with addressesOf, checking
    // both which objects are present and their order.
    std::vector<const rt::Object*> out;
    if (set) {
      for (const rt::Id& k : set->objects()) out.push_back(k.get());
    } else {
      for (const rt::Id& k : dictionary->keys()) out.push_back(k.get());
    }
    return out;
  }
  // A walk that does little with each key, so that what the walk itself costs shows.
  uintptr_t walk() const {
    // Summing addresses gives the walk a result to return, which runWalk passes to DoNotOptimize
    // so the loop cannot be dropped.
    uintptr_t mix = 0;
    if (set) {
      for (const rt::Id& k : set->objects()) mix += reinterpret_cast<uintptr_t>(k.get());
    } else {
      for (const rt::Id& k : dictionary->keys()) mix += reinterpret_cast<uintptr_t>(k.get());
    }
    return mix;
  }
};

std::vector<const rt::Object*> addressesOf(const std::vector<rt::Id>& keys) {
  std::vector<const rt::Object*> out;
  out.reserve(keys.size());
  for (const rt::Id& k : keys) out.push_back(k.get());
  return out;
}
// Returns 0 for anything that is neither a set nor a dictionary, which then fails the callers'
// count checks.
size_t countOf(const rt::Id& container) {
  if (const auto* s = rt::as<const fd::Set>(container.get())) return s->count();
  if (const auto* d = rt::as<const fd::Dictionary>(container.get())) return d->count();
  return 0;
}

// `share` % of `keys` removed at random (a fixed seed), the others left in order.
std::vector<bool> removedAtRandom(size_t n, int share) {
  // Shuffles all indices with a fixed seed so every run of the same row removes the same keys; the
  // first share percent of the shuffled indices are marked gone.
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; ++i) all[i] = i;
  std::shuffle(all.begin(), all.end(), std::mt19937(20261217));
  std::vector<bool> gone(n, false);
  for (size_t i = 0; i < n * static_cast<size_t>(share) / 100; ++i) gone[all[i]] = true;
  return gone;
}

// The parent recognises a failed child by this "wrong:" line, the first line it reads from the
// child's output.
int fail(const char* why) {
  std::printf("wrong: %s\n", why);
  return 1;
}

// The figures printed, the child ends without letting go of what it built: a million keys and their
// containers take longer to let go of than the row takes to measure.
[[noreturn]] void done() {
  // std::_Exit does not flush stdio buffers, so the figures must be flushed here or the parent
  // receives nothing.
  std::fflush(stdout);
  // Exits with status 0 without running destructors or atexit handlers.
  std::_Exit(0);
}

// (a): bytes a container, microseconds a container, peak MB.
int runSmall(const Row& r) {
  const auto shape = static_cast<Small>(r.shape);
  const std::vector<rt::Id> keys = keysNamed("key ", 34);
  const rt::Id added = fd::box(rt::String("a key added after the copy"));
  // Capacity64 fills only 10 keys into a dictionary created with room for 64, measuring copies of
  // a sparsely filled table; Left17Of34 fills all 34.
  const int filled = shape == Small::Filled5 ? 5 : shape == Small::Filled9 ? 9 : shape == Small::Capacity64 ? 10
                     : shape == Small::Filled17 ? 17 : 34;
  // Only Left17Of34 removes keys before the copy, leaving 17 of its 34.
  const int left = shape == Small::Left17Of34 ? 17 : filled;
  std::vector<Container> originals;
  originals.reserve(kSmallContainers);
  for (int i = 0; i < kSmallContainers; ++i) {
    originals.emplace_back(r.kind, shape == Small::Capacity64 ? 64 : 0);
    for (int k = 0; k < filled; ++k) originals.back().add(keys[static_cast<size_t>(k)]);
    // Removes from the highest index down to left, so keys 33 through 17 go and keys 0 to 16
    // remain in insertion order.
    for (int k = filled - 1; k >= left; --k) originals.back().remove(keys[static_cast<size_t>(k)]);
  }
  // The key removed after the copy is a middle one of those left, e.g. keys[8] for 17 left or
  // keys[2] for five.
  const rt::Id removed = keys[static_cast<size_t>(left / 2)];
  // In five passes, each timed apart and all kept, so that a pass another program slowed does not
  // move the median.
  constexpr size_t kPasses = 5, kEach = kSmallContainers / kPasses;
  // Copies are kept until the end so the heap difference counts their bytes along with the changes
  // to the originals.
  std::vector<rt::Id> copies(kSmallContainers);
  std::vector<double> each;
  const double heap0 = bench::heapBytes();
  for (size_t pass = 0; pass < kPasses; ++pass) {
    const double t0 = bench::threadSeconds();
    for (size_t i = pass * kEach; i < (pass + 1) * kEach; ++i) {
      copies[i] = originals[i].copy();
      if (r.adding) originals[i].add(added);
      else originals[i].remove(removed);
    }
    // Each pass's figure is time per container, so the median below is directly microseconds per
    // container after scaling.
    each.push_back((bench::threadSeconds() - t0) / kEach);
  }
  const double heap1 = bench::heapBytes();
  // Only the last container is checked: its copy must still hold the keys left, while the original
  // gained or lost one key.
  if (countOf(copies.back()) != static_cast<size_t>(left) ||
      originals.back().count() != static_cast<size_t>(r.adding ? left + 1 : left - 1))
    return fail("a copy or a change went astray");
  // Prints three numbers on one line, matching the three the parent expects for family (a); VmHWM
  // is in kilobytes, hence the division into megabytes.
  std::printf("%.1f %.4f %.1f\n", (heap1 - heap0) / kSmallContainers, 1e6 * bench::median(each), bench::statusKilobytes("VmHWM") / 1024.0);
  done();
}

// (b): MB held by the container and its kept copies, microseconds a cycle.
int runChurn(const Row& r) {
  const auto order = static_cast<Order>(r.shape);
  const size_t n = static_cast<size_t>(r.size);
  const std::vector<rt::Id> keys = keysNamed("key ", r.size);
  const std::vector<rt::Id> addedKeys = keysNamed("added in cycle ", kChurnCycles);
  // Which keys go, before the removals and in each cycle, worked out before the heap is read.
  std::vector<size_t> removalOrder(n);
  // NewestFirst reverses insertion order, and OldestFirst keeps it; Random shuffles that same list
  // with the fixed seed, and only the first removing indices are kept.
  for (size_t i = 0; i < n; ++i) removalOrder[i] = order == Order::NewestFirst ? n - 1 - i : i;
  if (order == Order::Random) std::shuffle(removalOrder.begin(), removalOrder.end(), std::mt19937(20261217));
  // With 10^5 keys and share 90, 90,000 are removed before the cycles, leaving 10,000.
  const size_t removing = n * static_cast<size_t>(r.share) / 100;
  removalOrder.resize(removing);
  std::vector<bool> gone(n, false);
  for (size_t i : removalOrder) gone[i] = true;
  std::vector<rt::Id> removedEach;
  {
    std::vector<rt::Id> present;
    for (size_t i = 0; i < n; ++i)
      if (!gone[i]) present.push_back(keys[i]);
    // Spread through those present, each cycle's addition among them once made.
    std::mt19937 pick(7);
    // Each cycle's removal is drawn from keys then present, and its added key joins the pool
    // afterwards, so a later cycle may remove a key an earlier one added; the count therefore
    // stays at n minus removing.
    for (int cycle = 0; cycle < kChurnCycles; ++cycle) {
      const size_t j = pick() % present.size();
      removedEach.push_back(present[j]);
      present[j] = present.back();
      present.pop_back();
      present.push_back(addedKeys[static_cast<size_t>(cycle)]);
    }
  }
  std::deque<rt::Id> kept;
  // The heap is read before the container is built, so held counts the container, its kept copies
  // and the deque, not the key vectors.
  const double heap0 = bench::heapBytes();
  Container c(r.kind);
  for (const rt::Id& k : keys) c.add(k);
  for (size_t i : removalOrder) c.remove(keys[i]);
  std::vector<double> each;
  const long faults0 = bench::threadFaults();
  for (int cycle = 0; cycle < kChurnCycles; ++cycle) {
    const double t0 = bench::threadSeconds();
    kept.push_back(c.copy());
    // Dropping the oldest copy once eleven are held keeps at most kCopiesKept alive.
    if (kept.size() > kCopiesKept) kept.pop_front();
    c.add(addedKeys[static_cast<size_t>(cycle)]);
    c.remove(removedEach[static_cast<size_t>(cycle)]);
    each.push_back(bench::threadSeconds() - t0);
  }
  const double faults = static_cast<double>(bench::threadFaults() - faults0) / kChurnCycles;
  const double held = bench::heapBytes() - heap0;
  // Checks counts only, on the container and on the newest kept copy, which was taken before that
  // cycle's add and remove.
  if (c.count() != n - removing || countOf(kept.back()) != n - removing) return fail("a cycle went astray");
  std::printf("%.3f %.2f %.0f\n", held / 1e6, 1e6 * bench::median(each), faults);
  done();
}

// (c): microseconds a cycle.
int runCycle(const Row& r) {
  const auto cycleKind = static_cast<Cycle>(r.shape);
  const size_t n = static_cast<size_t>(r.size);
  // Fewer cycles at 10^6 keys, where each copy is costly.
  const int cycles = r.size < 1000000 ? 16 : 8;
  // As many containers as hold 200,000 keys (five at least, below 10^6), each cycled in turn and
  // timed apart, the median taken: small ones are then long enough to time, and a container another
  // program slowed does not move the figure. At 10^6, one, each cycle timed apart.
  const size_t containers = r.size < 1000000 ? std::max<size_t>(5, 200000 / n) : 1;
  const std::vector<rt::Id> keys = keysNamed("key ", r.size);
  const std::vector<rt::Id> addedKeys = keysNamed("added in cycle ", cycles);
  const std::vector<bool> gone = removedAtRandom(n, r.share);
  std::vector<rt::Id> left;
  for (size_t i = 0; i < n; ++i)
    if (!gone[i]) left.push_back(keys[i]);
  std::vector<Container> originals;
  originals.reserve(containers);
  for (size_t i = 0; i < containers; ++i) {
    originals.emplace_back(r.kind);
    for (const rt::Id& k : keys) originals.back().add(k);
    for (size_t k = 0; k < n; ++k)
      if (gone[k]) originals.back().remove(keys[k]);
  }
  std::vector<rt::Id> removedEach;
  for (int c = 0; c < cycles; ++c)
    removedEach.push_back(left[(static_cast<size_t>(c) + 1) * left.size() / (static_cast<size_t>(cycles) + 1)]);
  // Add cycles only add and Remove cycles only remove; AddRemove and MutableChanges do both.
  const bool adds = cycleKind != Cycle::Remove, removes = cycleKind != Cycle::Add;
  std::vector<rt::Id> held(containers);
  std::vector<double> each;
  const long faults0 = bench::threadFaults();
  for (size_t i = 0; i < containers; ++i) {
    Container& o = originals[i];
    double t0 = bench::threadSeconds();
    for (int c = 0; c < cycles; ++c) {
      const size_t at = static_cast<size_t>(c);
      // This branch changes a mutable copy and leaves the original untouched; held keeps the
      // newest copy until the next cycle replaces it.
      if (cycleKind == Cycle::MutableChanges) {
        held[i] = o.mutableCopy();
        Container changed(held[i]);
        changed.add(addedKeys[at]);
        changed.remove(removedEach[at]);
      } else {
        held[i] = o.copy();
        if (adds) o.add(addedKeys[at]);
        if (removes) o.remove(removedEach[at]);
      }
      // With a single container each cycle is its own sample; otherwise the container's cycles are
      // averaged into one sample below.
      if (containers == 1) {
        const double t1 = bench::threadSeconds();
        each.push_back(t1 - t0);
        t0 = t1;
      }
    }
    if (containers > 1) each.push_back((bench::threadSeconds() - t0) / cycles);
  }
  // Page faults are averaged over every cycle of every container.
  const double faults =
      static_cast<double>(bench::threadFaults() - faults0) / static_cast<double>(containers * static_cast<size_t>(cycles));
  // What the first container holds after its cycles, against the keys that should be there.
  std::vector<rt::Id> want;
  // A mutable copy's changes never reach the original, so it must still hold exactly the keys
  // left.
  if (cycleKind == Cycle::MutableChanges) {
    want = left;
  } else {
    for (const rt::Id& k : left)
      if (!removes || std::find(removedEach.begin(), removedEach.end(), k) == removedEach.end()) want.push_back(k);
    // Added keys are expected after the survivors in cycle order, so the check requires walks to
    // keep insertion order with new keys last.
    if (adds) want.insert(want.end(), addedKeys.begin(), addedKeys.end());
  }
  if (originals.front().walked() != addressesOf(want)) return fail("the cycles left other keys or another order");
  std::printf("%.3f %.0f\n", 1e6 * bench::median(each), faults);
  done();
}

// (d): microseconds a walk of the original after a copy and one change.
int runWalk(const Row& r) {
  const size_t n = static_cast<size_t>(r.size);
  const std::vector<rt::Id> keys = keysNamed("key ", r.size);
  const rt::Id added = fd::box(rt::String("a key added after the copy"));
  const std::vector<bool> gone = removedAtRandom(n, r.share);
  std::vector<rt::Id> left;
  for (size_t i = 0; i < n; ++i)
    if (!gone[i]) left.push_back(keys[i]);
  Container o(r.kind);
  for (const rt::Id& k : keys) o.add(k);
  for (size_t k = 0; k < n; ++k)
    if (gone[k]) o.remove(keys[k]);
  // Holds the copy through the change and every walk, so the original is changed and walked while
  // that copy still exists.
  const rt::Id held = o.copy();
  if (r.shape == 0) {
    o.add(added);
    left.push_back(added);
  } else {
    // Removes the middle survivor, and left drops the same entry so the expected order stays
    // aligned with the walk.
    const rt::Id removed = left[left.size() / 2];
    o.remove(removed);
    left.erase(left.begin() + static_cast<ptrdiff_t>(left.size() / 2));
  }
  if (o.walked() != addressesOf(left)) return fail("the walk read other keys or another order");
  // As many walks a run as take two milliseconds; the median of seven runs.
  int walks = 1;
  // Doubles the walk count from 1 until one run takes at least 2 ms, stopping at 2^20 walks if it
  // never does.
  for (; walks < (1 << 20); walks *= 2) {
    const double t0 = bench::threadSeconds();
    for (int i = 0; i < walks; ++i) benchmark::DoNotOptimize(o.walk());
    if (bench::threadSeconds() - t0 >= 2e-3) break;
  }
  std::vector<double> each;
  for (int run = 0; run < 7; ++run) {
    const double t0 = bench::threadSeconds();
    for (int i = 0; i < walks; ++i) benchmark::DoNotOptimize(o.walk());
    // Each run's sample is time per walk, so the median is independent of the walk count chosen.
    each.push_back((bench::threadSeconds() - t0) / walks);
  }
  std::printf("%.4f\n", 1e6 * bench::median(each));
  done();
}

}  // namespace

int runCopyThenChangeChild(const std::string& rowText) {
  Row r{};
  // Any text that is not six integers ends the child with a "wrong:" line instead of a row.
  if (!rowOf(rowText, r)) return fail("no such row");
  switch (r.family) {
    case Family::Small: return runSmall(r);
    case Family::Churn: return runChurn(r);
    case Family::Cycle: return runCycle(r);
    case Family::Walk: return runWalk(r);
  }
  return fail("no such family");
}

void runCopyThenChangeRows(const std::string& filter) {
  // The filter is a POSIX extended regular expression searched anywhere within each row's label.
  const std::regex wanted(filter, std::regex::extended);
  std::printf("\nCopy-then-change rows, each in a child process whose allocator was never tuned (medians):\n"
              "(a) %d small containers, each copied (the copy kept) then changed once: bytes the copies and changes "
              "add a container, us a container (peak MB of the process)\n"
              "(b) 10^5 keys, some removed, then %d cycles of a copy (the last %zu kept), a key added and one removed: "
              "MB the container and its copies hold, us a cycle\n"
              "(c) cycles of a copy and a change after some removed at random: us a cycle\n"
              "(d) the original walked after a copy and one change: us a walk\n",
              kSmallContainers, kChurnCycles, kCopiesKept);
  std::fflush(stdout);
  for (const Row& r : allRows()) {
    const std::string label = labelOf(r);
    if (!std::regex_search(label, wanted)) continue;
    // Each row runs in a fresh process, so one row's heap, faults and peak memory cannot carry
    // into another's.
    const std::string output = bench::runSelf({"--copy_change_child=" + specOf(r)}, false);
    // Only the first line of the child's output is read; an empty output yields an empty line and
    // is reported as having no figures.
    std::string figures = output.substr(0, output.find('\n'));
    std::istringstream in(figures);
    std::vector<std::string> numbers;
    for (std::string word; in >> word;) numbers.push_back(word);
    // Must match what each child prints: three numbers for (a) and (b), two for (c), one for (d).
    const size_t wantNumbers =
        r.family == Family::Small || r.family == Family::Churn ? 3 : r.family == Family::Cycle ? 2 : 1;
    std::printf("%s: ", label.c_str());
    // The size test is evaluated first, so numbers[0] is read only when at least one word was
    // found.
    if (numbers.size() != wantNumbers || numbers[0] == "wrong:") {
      std::printf("failed (%s)\n", figures.empty() ? "the child ended without figures" : figures.c_str());
    } else if (r.family == Family::Small) {
      std::printf("%s B a container, %s us a container (peak %s MB)\n", numbers[0].c_str(), numbers[1].c_str(),
                  numbers[2].c_str());
    } else if (r.family == Family::Churn) {
      std::printf("%s MB held, %s us a cycle (%s page faults a cycle)\n", numbers[0].c_str(), numbers[1].c_str(),
                  numbers[2].c_str());
    } else if (r.family == Family::Cycle) {
      std::printf("%s us a cycle (%s page faults a cycle)\n", numbers[0].c_str(), numbers[1].c_str());
    } else {
      std::printf("%s us a walk\n", numbers[0].c_str());
    }
    std::fflush(stdout);
  }
}

}  // namespace copies
