#include "platform/foundation/values/ContainerComparison.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/foundation/values/ContainerHash.h"
#include "platform/foundation/values/ContainerWork.h"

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

// Everything one outermost comparison has learnt. An unequal answer never rests on an
// assumption (assuming pairs equal only ever makes more pairs equal), so it is final at once;
// an equal one that took a still-open pair as equal is provisional until that pair's frame
// closes: kept when it closes equal, dropped when it closes unequal (a set's search for a
// member's match can fail one candidate and go on with the next).
struct Session {
  std::unordered_map<PairKey, PairState, PairKeyHasher> pairs;
  std::vector<Frame> open;
  std::vector<PairKey> provisional;  // in the order found
  std::vector<uint32_t> dependsOn;   // by frame serial: itself while open, then the frame it rests on
  std::vector<uint32_t> depthOf;     // by frame serial
  std::optional<HashScope> hashes;   // keys and members are hashed again and again meanwhile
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

void endSession(Session& s) {
  if (!s.keep) {
    if (s.pairs.bucket_count() > 1024) s.pairs = {};
    else s.pairs.clear();
  }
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

ContainerComparison::ContainerComparison(const Object& a, const Object& b) {
  chargeContainerWork();
  Session& s = session();
  const PairKey key{&a, &b};
  if (auto it = s.pairs.find(key); it != s.pairs.end()) {
    switch (it->second.verdict) {
      case Verdict::Open:
        relyOn(s, it->second.at);
        known_ = true;
        return;
      case Verdict::Provisional:
        relyOn(s, s.depthOf[openFrameOf(s, it->second.at)]);
        known_ = true;
        return;
      case Verdict::Equal: known_ = true; return;
      case Verdict::Unequal: known_ = false; return;
    }
  }
  checkComparisonDepth(s.open.size() + 1);
  if (s.open.empty()) s.hashes.emplace();
  const auto depth = static_cast<uint32_t>(s.open.size());
  const auto serial = static_cast<uint32_t>(s.dependsOn.size());
  s.dependsOn.push_back(serial);
  s.depthOf.push_back(depth);
  s.open.push_back(Frame{key, serial, depth, s.provisional.size()});
  s.pairs.emplace(key, PairState{Verdict::Open, depth, a.weak_from_this().lock(), b.weak_from_this().lock()});
}

ContainerComparison::~ContainerComparison() {
  // Left by an exception: the pair counts as unequal, which assumes nothing.
  if (!known_ && !finished_) close(session(), false);
}

bool ContainerComparison::finish(bool equal) {
  finished_ = true;
  close(session(), equal);
  return equal;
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

void KeptComparisons::forget() {
  Session& s = static_cast<KeptSession*>(session_)->session;
  s.keep = false;
  if (s.open.empty()) endSession(s);
}

}  // namespace fd::detail
