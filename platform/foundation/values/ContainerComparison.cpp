#include "platform/foundation/values/ContainerComparison.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/foundation/values/ContainerHash.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/values/Set.h"

namespace fd::detail {

namespace {

struct PairKey {
  const Object* a;
  const Object* b;
  bool operator==(const PairKey&) const = default;
};

struct PairKeyHasher {
  size_t operator()(const PairKey& k) const {
    uint64_t x = reinterpret_cast<uintptr_t>(k.a) * 0x9e3779b97f4a7c15ULL + reinterpret_cast<uintptr_t>(k.b);
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<size_t>(x ^ (x >> 29));
  }
};

enum class Verdict : uint8_t { Open, Equal, Unequal, Provisional };

struct PairState {
  Verdict verdict;
  // Open: the depth of its frame. Provisional: the serial of the frame it was compared in,
  // which leads to the open frame whose pair it took as equal.
  uint32_t at;
  // Held so that no other object takes either address while the session lives.
  std::shared_ptr<const Object> keepA, keepB;
};

struct Frame {
  PairKey pair;
  uint32_t serial;
  // The shallowest open frame whose pair was taken as equal below this one; its own depth
  // when none above it was.
  uint32_t reliesOn;
  size_t provisionalStart;
};

enum class Shape : uint8_t { Other, Array, Set, Dictionary };

Shape shapeOf(const Object& o) {
  if (dynamic_cast<const Array*>(&o)) return Shape::Array;
  if (dynamic_cast<const Set*>(&o)) return Shape::Set;
  if (dynamic_cast<const Dictionary*>(&o)) return Shape::Dictionary;
  return Shape::Other;
}

// One pair being compared: its elements (an array's), members (a set's: each matched with one
// of theirs whose hash meets its own) or entries (a dictionary's: each key matched, then its
// value compared with the matched key's).
struct Walk {
  Shape kind;
  Id keepA, keepB;
  std::vector<Id> mine, theirs;  // arrays: both sides' elements; sets, dictionaries: my keys
  std::vector<Id> myValues;
  Ref<Dictionary> theirDictionary;  // read without a lock
  const KeyTable* theirTable = nullptr;
  size_t next = 0;
  std::vector<size_t> candidates;  // their keys whose hash meets mine[next]
  size_t candidate = 0;
  bool matching = false;   // candidates found for mine[next]
  bool valueStep = false;  // a dictionary's key matched: its value is being compared
};

// Everything one outermost comparison has learnt. An unequal answer never rests on an
// assumption (assuming pairs equal only ever makes more pairs equal), so it is final at once;
// an equal one that took a still-open pair as equal is provisional until that pair's frame
// closes: kept when it closes equal, dropped when it closes unequal (a set's search for a
// member's match can fail one candidate and go on with the next).
struct Session {
  std::unordered_map<PairKey, PairState, PairKeyHasher> pairs;
  std::vector<Frame> open;
  std::vector<PairKey> provisional;  // in the order found
  std::vector<PairKey> added;        // pairs met in this outermost comparison
  std::vector<uint32_t> dependsOn;   // by frame serial: itself while open, then the frame it rests on
  std::vector<uint32_t> depthOf;     // by frame serial
  std::optional<HashScope> hashes;   // keys and members are hashed again and again meanwhile
  // The pairs open, one for each of `open`. A deque: a walk is read by reference while an
  // element's own equality or hash may compare other containers, opening walks above it.
  std::deque<Walk> walks;
  bool keep = false;                 // decided pairs outlive the outermost comparison
};

// The session of this thread: its own, or that of the innermost KeptComparisons.
Session*& currentSession() {
  thread_local Session base;
  thread_local Session* s = &base;
  return s;
}

Session& session() { return *currentSession(); }

// The open frame that a closed provisional frame (or an open one) rests on.
uint32_t openFrameOf(Session& s, uint32_t serial) {
  while (s.dependsOn[serial] != serial) {
    s.dependsOn[serial] = s.dependsOn[s.dependsOn[serial]];
    serial = s.dependsOn[serial];
  }
  return serial;
}

void relyOn(Session& s, uint32_t depth) {
  Frame& top = s.open.back();
  top.reliesOn = std::min(top.reliesOn, depth);
}

void dropPairs(Session& s) {
  chargeKeptPairs(-static_cast<int64_t>(s.pairs.size()));
  // Swapped out when large: assigning `{}` would keep the buckets, which every later
  // comparison on this thread would clear again.
  if (s.pairs.bucket_count() > 1024) decltype(s.pairs)().swap(s.pairs);
  else s.pairs.clear();
}

void endSession(Session& s) {
  if (!s.keep) {
    dropPairs(s);
  } else {
    // Kept for later comparisons: the pairs found equal, which spare comparing shared parts
    // again. Unequal ones are decided again when met (each step counted), as a reader that
    // compares every member with every other keeps nothing for it.
    int64_t dropped = 0;
    for (const PairKey& key : s.added) {
      auto it = s.pairs.find(key);
      if (it == s.pairs.end() || it->second.verdict == Verdict::Equal) continue;
      s.pairs.erase(it);
      ++dropped;
    }
    chargeKeptPairs(-dropped);
  }
  s.added.clear();
  s.provisional.clear();
  s.dependsOn.clear();
  s.depthOf.clear();
  s.hashes.reset();
}

void close(Session& s, bool equal) {
  const Frame f = s.open.back();
  s.open.pop_back();
  const auto depth = static_cast<uint32_t>(s.open.size());
  const auto tail = s.provisional.begin() + static_cast<ptrdiff_t>(f.provisionalStart);
  if (!equal) {
    // What was found equal below rested on this pair or on pairs above it: drop it.
    for (auto it = tail; it != s.provisional.end(); ++it) s.pairs.erase(*it);
    chargeKeptPairs(-static_cast<int64_t>(s.provisional.end() - tail));
    s.provisional.erase(tail, s.provisional.end());
    s.pairs.find(f.pair)->second.verdict = Verdict::Unequal;
  } else if (f.reliesOn >= depth) {
    // Rested on nothing above: this pair and everything found below it are settled.
    for (auto it = tail; it != s.provisional.end(); ++it) s.pairs.find(*it)->second.verdict = Verdict::Equal;
    s.provisional.erase(tail, s.provisional.end());
    s.pairs.find(f.pair)->second.verdict = Verdict::Equal;
  } else {
    PairState& state = s.pairs.find(f.pair)->second;
    state.verdict = Verdict::Provisional;
    state.at = f.serial;
    s.dependsOn[f.serial] = s.open[f.reliesOn].serial;
    s.provisional.push_back(f.pair);
    relyOn(s, f.reliesOn);
  }
  if (s.open.empty()) endSession(s);
}

}  // namespace

// Reads what sets and dictionaries hold, and where a key of a given hash may be, for the walk.
struct ContainerEquality {
  static const KeyTable& table(const Set& s) { return s.table_; }
  static const KeyTable& table(const Dictionary& d) { return d.table_; }
  static const std::vector<Id>& values(const Dictionary& d) { return d.values_.read(); }
  // A dictionary to read without holding a lock: itself, or a plain copy of a thread-safe one.
  static Ref<Dictionary> readable(const Dictionary& d) {
    if (d.lock_) return d.unlockedCopy();
    return std::static_pointer_cast<Dictionary>(std::const_pointer_cast<Object>(d.weak_from_this().lock()));
  }
};

namespace {

size_t countOf(Shape kind, const Object& o) {
  switch (kind) {
    case Shape::Array: return static_cast<const Array&>(o).count();
    case Shape::Set: return static_cast<const Set&>(o).count();
    case Shape::Dictionary: return static_cast<const Dictionary&>(o).count();
    case Shape::Other: break;
  }
  return 0;
}

std::vector<Id> copyOf(const Contents& c) { return c.vector(); }
std::vector<Id> copyOf(const Listing& l) { return l.copy(); }

// Strings and data of one length are compared byte by byte, as far as they agree.
void chargeLeafComparison(const Object& x, const Object& y) {
  if (auto a = dynamic_cast<const Data*>(&x)) {
    auto b = dynamic_cast<const Data*>(&y);
    if (b && a->length() == b->length()) chargeBytesRead(a->length());
  } else if (auto a = dynamic_cast<const StringObject*>(&x)) {
    auto b = dynamic_cast<const StringObject*>(&y);
    if (b && a->string().length() == b->string().length()) chargeBytesRead(2 * a->string().length());
  }
}

struct Step {
  bool pushed;  // a walk was opened for the pair: its answer comes when it closes
  bool equal;
};

// Compares `x` with `y` at once, or opens a walk for them.
Step test(Session& s, const Id& x, const Id& y) {
  if (x.get() == y.get()) return {false, true};
  if (!x || !y) return {false, false};
  const Shape kx = shapeOf(*x), ky = shapeOf(*y);
  if (kx == Shape::Other || ky == Shape::Other) {
    if (containerWorkLimited()) chargeLeafComparison(*x, *y);
    return {false, rt::equalObjects(x.get(), y.get())};
  }
  if (kx != ky) return {false, false};
  chargeContainerWork();
  const PairKey key{x.get(), y.get()};
  if (auto it = s.pairs.find(key); it != s.pairs.end()) {
    switch (it->second.verdict) {
      case Verdict::Open: relyOn(s, it->second.at); return {false, true};
      case Verdict::Provisional: relyOn(s, s.depthOf[openFrameOf(s, it->second.at)]); return {false, true};
      case Verdict::Equal: return {false, true};
      case Verdict::Unequal: return {false, false};
    }
  }
  if (countOf(kx, *x) != countOf(ky, *y)) return {false, false};
  Walk w;
  w.kind = kx;
  w.keepA = x;
  w.keepB = y;
  if (kx == Shape::Array) {
    w.mine = copyOf(static_cast<const Array&>(*x).objects());
    w.theirs = copyOf(static_cast<const Array&>(*y).objects());
    if (w.mine.size() != w.theirs.size()) return {false, false};
  } else if (kx == Shape::Set) {
    w.mine = copyOf(static_cast<const Set&>(*x).objects());
    w.theirTable = &ContainerEquality::table(static_cast<const Set&>(*y));
  } else {
    Ref<Dictionary> mine = ContainerEquality::readable(static_cast<const Dictionary&>(*x));
    w.theirDictionary = ContainerEquality::readable(static_cast<const Dictionary&>(*y));
    // Mine in order, holes skipped; theirs read at the positions their table gives.
    const Dictionary::KeysAndValues entries = mine->keysAndValues();
    w.mine = copyOf(entries.keys);
    w.myValues = copyOf(entries.values);
    w.theirTable = &ContainerEquality::table(*w.theirDictionary);
    if (w.mine.size() != w.theirTable->size()) return {false, false};
  }
  chargeContainerWork(w.mine.size());
  if (s.open.empty()) s.hashes.emplace();
  const auto depth = static_cast<uint32_t>(s.open.size());
  const auto serial = static_cast<uint32_t>(s.dependsOn.size());
  s.dependsOn.push_back(serial);
  s.depthOf.push_back(depth);
  s.open.push_back(Frame{key, serial, depth, s.provisional.size()});
  chargeKeptPairs(1);
  s.pairs.emplace(key, PairState{Verdict::Open, depth, x, y});
  if (s.keep) s.added.push_back(key);
  s.walks.push_back(std::move(w));
  return {true, false};
}

// The answer for a pair opened last, if it has one. Plain fields, not an optional: the
// optimiser cannot follow an optional through the loop below and warns of a read it never makes.
struct Answer {
  bool known = false;
  bool equal = false;
  explicit operator bool() const { return known; }
  bool operator*() const { return equal; }
  void reset() { known = false; }
  Answer& operator=(bool value) {
    known = true;
    equal = value;
    return *this;
  }
};

// Goes on with the walk on top, given the answer for the pair it opened last (if any): its
// answer once it has one, or nothing when it has opened another pair.
std::optional<bool> resume(Session& s, Answer answer) {
  Walk& w = s.walks.back();
  for (;;) {
    if (w.next == w.mine.size()) return true;
    const Id& mine = w.mine[w.next];
    if (w.kind == Shape::Array) {
      if (!answer) {
        const Step step = test(s, mine, w.theirs[w.next]);
        if (step.pushed) return std::nullopt;
        answer = step.equal;
      }
      if (!*answer) return false;
      answer.reset();
      ++w.next;
      continue;
    }
    if (!w.matching) {
      w.theirTable->positionsWithHash(mine->hash(), w.candidates);
      w.candidate = 0;
      w.matching = true;
      w.valueStep = false;
    }
    if (answer) {
      const bool equal = *answer;
      answer.reset();
      if (w.valueStep) {
        // A dictionary's key has one match: its value decides the entry.
        if (!equal) return false;
        w.matching = false;
        ++w.next;
        continue;
      }
      if (equal) {
        if (w.kind == Shape::Set) {
          w.matching = false;
          ++w.next;
          continue;
        }
        w.valueStep = true;
        const Step step = test(s, w.myValues[w.next], ContainerEquality::values(*w.theirDictionary)[w.candidates[w.candidate]]);
        if (step.pushed) return std::nullopt;
        answer = step.equal;
        continue;
      }
      ++w.candidate;
    }
    if (w.candidate == w.candidates.size()) return false;
    const Step step = test(s, mine, w.theirTable->keyAt(w.candidates[w.candidate]));
    if (step.pushed) return std::nullopt;
    answer = step.equal;
  }
}

}  // namespace

bool equalContainers(const Object& a, const Object& b) {
  Session& s = session();
  const size_t base = s.walks.size();
  const Id x = std::const_pointer_cast<Object>(a.weak_from_this().lock());
  const Id y = std::const_pointer_cast<Object>(b.weak_from_this().lock());
  if (!x || !y) return &a == &b;
  Step first = test(s, x, y);
  if (!first.pushed) return first.equal;
  Answer answer;
  try {
    for (;;) {
      std::optional<bool> done = resume(s, answer);
      answer.reset();
      if (!done) continue;  // a pair was opened above
      s.walks.pop_back();
      close(s, *done);
      if (s.walks.size() == base) return *done;
      answer = *done;
    }
  } catch (...) {
    // Left by an exception: each open pair counts as unequal, which assumes nothing.
    while (s.walks.size() > base) {
      s.walks.pop_back();
      close(s, false);
    }
    throw;
  }
}

namespace {

struct KeptSession {
  Session session;
  Session* outer;
};

}  // namespace

KeptComparisons::KeptComparisons() {
  auto* kept = new KeptSession{Session{}, currentSession()};
  kept->session.keep = true;
  currentSession() = &kept->session;
  session_ = kept;
}

KeptComparisons::~KeptComparisons() {
  auto* kept = static_cast<KeptSession*>(session_);
  currentSession() = kept->outer;
  delete kept;
}

void KeptComparisons::refresh() {
  Session& s = static_cast<KeptSession*>(session_)->session;
  if (!s.keep || !s.open.empty() || s.pairs.empty()) return;
  dropPairs(s);
}

void KeptComparisons::forget() {
  Session& s = static_cast<KeptSession*>(session_)->session;
  s.keep = false;
  if (s.open.empty()) endSession(s);
}

}  // namespace fd::detail
