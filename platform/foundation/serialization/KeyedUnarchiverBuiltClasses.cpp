// Classes built from their coded values (registerDecoder): nothing of one exists before its
// decoder returns, so while one decodes, the classes of its loop that could need it wait, made
// ahead, and decode once it exists.
#include "platform/foundation/serialization/KeyedUnarchiverState.h"

namespace fd {

Id KeyedUnarchiver::deferClass(uint64_t uid, const Class* cls) {
  Decoding& d = *decoding_;
  if (secure_ && !supportsSecureCoding(cls))
    return fail(CoderReadCorruptError, String::format("class '%@' does not support secure coding", cls->name()));
  chargeBuild(kObjectCost);
  Id instance = cls->createInstance();
  if (!dynamic_cast<Coding*>(instance.get()))
    return fail(CoderReadCorruptError, String::format("class '%@' cannot be decoded", cls->name()));
  d.made[uid] = instance;
  d.state[uid] = Decoding::Made;
  d.started.push_back(uid);
  d.madeUnder[uid] = allowed_;
  if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
  d.reachedUnfinished = true;
  d.handedOut[uid] = true;
  return instance;
}

bool KeyedUnarchiver::holdsContainerBeingFilled(uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.wholeBuilt.empty()) d.wholeBuilt.resize(d.objects.size(), false);
  if (d.wholeBuilt[uid]) return false;
  std::vector<uint64_t> met;
  const bool filling = walkHeld(uid, false, [&](uint64_t o) {
    if (!isBuiltKind(static_cast<ObjectKind>(kindOf(o))) || d.wholeBuilt[o]) return Walk::Past;
    if (d.state[o] != Decoding::Done) return Walk::Stop;
    met.push_back(o);
    return Walk::Through;
  });
  // Built containers stay built: each is walked once however many decodes reach it.
  if (!filling)
    for (uint64_t o : met) d.wholeBuilt[o] = true;
  return filling;
}

// A class's decode that reaches a mutable container handed out empty fills it then and there
// (reach), so that it reads it whole; one it reaches through containers built before (which
// hold it as it was handed out) is filled as well, rather than the class read it empty or the
// loop be refused. Each is filled under the classes of the decode that handed it out.
bool KeyedUnarchiver::fillHandedOutHeld(uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.handedOutEmpty.empty() || d.state[uid] != Decoding::Done ||
      !isBuiltKind(static_cast<ObjectKind>(kindOf(uid))))
    return true;
  if (!d.wholeBuilt.empty() && d.wholeBuilt[uid]) return true;
  std::vector<uint64_t> waiting;
  walkHeld(uid, false, [&](uint64_t o) {
    if (!isBuiltKind(static_cast<ObjectKind>(kindOf(o))) || (!d.wholeBuilt.empty() && d.wholeBuilt[o])) return Walk::Past;
    if (d.state[o] == Decoding::Done) return Walk::Through;
    if (d.state[o] == Decoding::Made && d.handedOutEmpty.count(o)) waiting.push_back(o);
    return Walk::Past;
  });
  for (uint64_t o : waiting) {
    auto handed = d.handedOutEmpty.find(o);
    if (handed == d.handedOutEmpty.end() || d.state[o] != Decoding::Made) continue;  // filled meanwhile
    AllowedScope scope(*this, handed->second);
    build(o);
    if (error_) return false;
  }
  return true;
}

bool KeyedUnarchiver::blockedFor(uint64_t uid) const {
  const uint32_t loop = loopOf(uid);
  return loop != archive::kNoLoop && decoding_->blocking[loop] > 0;
}

// A search of waitsForLoop reaches an object under way only through an object that names it
// and is itself passed through: one not yet made (a class not decoded, a container not built),
// or a built container looked through. One under way further up the chain is not (a class
// with its instance comes back as it is; a container being built stops the search itself), and
// stays under way until this one ends; a finished class of the ordinary kind is what it is.
// So a decoding none of whose namers can be passed through blocks nothing: a link built from
// its target, named only by its page's array being built, leaves the classes of its loop free.
// The namers are found through the list's own nodes, a few steps each; past that the decoding
// blocks, as it always may.
bool KeyedUnarchiver::reachableWhileUnderWay(uint64_t uid) {
  Decoding& d = *decoding_;
  const size_t n = d.objects.size();
  d.namers();
  constexpr int kMostSteps = 64;
  const uint32_t loop = d.loop[uid];
  uint32_t pending[kMostSteps + 1];
  uint32_t seen[kMostSteps];
  int pendingCount = 0, seenCount = 0, steps = 0;
  pending[pendingCount++] = static_cast<uint32_t>(uid);
  while (pendingCount > 0) {
    const uint32_t v = pending[--pendingCount];
    for (uint64_t e = d.leadsTo.starts[v]; e < d.leadsTo.starts[v + 1]; ++e) {
      if (++steps > kMostSteps) return true;
      const uint32_t from = d.leadsTo.edges[e];
      if (from < n) {
        if (d.loop[from] != loop) continue;
        const Decoding::State state = d.state[from];
        if (state == Decoding::InProgress) continue;
        if (state == Decoding::Done && !isBuiltKind(static_cast<ObjectKind>(kindOf(from)))) continue;
        return true;
      }
      if (std::find(seen, seen + seenCount, from) != seen + seenCount) continue;
      seen[seenCount++] = from;
      pending[pendingCount++] = from;
    }
  }
  return false;
}

// A class of a loop blocked by a decoding under way (a class built from its coded values, a
// container being built) decodes now unless its decoding could need what that decoding makes:
// it waits only when it names, directly or through objects not yet made, something that cannot
// be handed out whole now. An object that exists stops the search: a class decoding further up
// comes back as it is, and a finished class is what it is. Built containers are looked through,
// as they may hold classes made ahead and not decoded. The search steps through the archive's
// references as a graph (each step a vertex or an edge of it), and what it finds is kept for
// every object it met as long as that holds (Decoding::verdictHolds).
bool KeyedUnarchiver::waitsForLoop(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!blockedFor(uid)) return false;
  // One built from its coded values decodes when reached, whatever it reaches: none is made ahead.
  if (const Class* cls = classNamedBy(uid); !cls || registeredDecoder(cls)) return false;
  const archive::ReferenceGraph& g = d.references();
  const size_t n = d.objects.size();
  if (d.verdictAt.empty()) {  // made for the archives whose classes wait, and only for them
    d.verdictAt.resize(n, 0);
    d.waits.resize(n, false);
  }
  if (d.verdictHolds(uid)) return d.waits[uid];
  const uint32_t loop = d.loop[uid];
  const uint64_t walk = ++d.walks;
  // What the search meets past its own vertices: an object of another loop, one that exists
  // (a class decoding further up, a finished class), or one known to lead nowhere, ends a way;
  // one under way that cannot be handed out whole, or one known to lead to such, is found.
  enum class Met : uint8_t { Vertex, End, Found };
  auto look = [&](uint32_t v) {
    if (v >= n) return Met::Vertex;  // a node of the list, leading to what it names
    if (d.loop[v] != loop) return Met::End;
    const auto kind = static_cast<ObjectKind>(kindOf(v));
    switch (d.state[v]) {
      case Decoding::Done:
        if (!isBuiltKind(kind)) return Met::End;
        break;
      case Decoding::InProgress:
        if (kind == ObjectKind::Custom && d.made[v]) return Met::End;  // an ancestor, as it is
        return kind == ObjectKind::Custom || isBuiltKind(kind) ? Met::Found : Met::End;
      case Decoding::Made:
      case Decoding::Pending: break;
    }
    if (d.verdictHolds(v)) return d.waits[v] ? Met::Found : Met::End;
    return Met::Vertex;
  };
  // Depth first, the parts of the graph it meets closed as it goes (strongly connected ones,
  // each led back to its first vertex): a closed part led nowhere that blocks, and once
  // something is found every vertex still open leads to it, through those on the walk.
  auto& path = d.searchWalk;
  auto& open = d.searchOpen;
  path.clear();
  open.clear();
  uint32_t order = 0;
  auto enter = [&](uint32_t v) {
    auto& mark = d.searchMarks[v];
    mark.walk = walk;
    mark.order = mark.low = ++order;
    open.push_back(v);
    path.push_back({v, g.starts[v]});
  };
  // A part closed leads nowhere that blocks; what is still open once something is found leads
  // to it, through the vertices on the walk.
  const uint64_t search = ++d.searches;
  auto settle = [&](uint32_t v, bool waits) {
    if (v >= n) return;
    d.verdictAt[v] = waits ? d.endsIn[loop] : search;
    d.waits[v] = waits;
  };
  bool waits = false;
  enter(static_cast<uint32_t>(uid));
  while (!path.empty()) {
    auto& [v, next] = path.back();
    if (next < g.starts[v + 1]) {
      const uint32_t w = g.edges[next++];
      d.chargeSearch();
      auto& seen = d.searchMarks[w];
      if (seen.walk == walk) {
        if (seen.order != 0) d.searchMarks[v].low = std::min(d.searchMarks[v].low, seen.order);
        continue;
      }
      const Met met = look(w);
      if (met == Met::Found) {
        waits = true;
        break;
      }
      if (met == Met::End) {
        seen.walk = walk;
        seen.order = 0;
        continue;
      }
      d.chargeSearch();
      enter(w);
      continue;
    }
    const uint32_t done = v;
    path.pop_back();
    const auto& closing = d.searchMarks[done];
    if (!path.empty()) {
      auto& up = d.searchMarks[path.back().first];
      up.low = std::min(up.low, closing.low);
    }
    if (closing.low != closing.order) continue;
    // A part closed: nothing in it led to what blocks.
    for (uint32_t w = UINT32_MAX; w != done;) {
      w = open.back();
      open.pop_back();
      d.searchMarks[w].order = 0;
      settle(w, false);
    }
  }
  // What is still open leads to what was found.
  for (uint32_t w : open) settle(w, waits);
  return waits;
}

Id KeyedUnarchiver::holdAhead(uint64_t uid) {
  Decoding& d = *decoding_;
  const uint32_t loop = loopOf(uid);
  if (d.state[uid] == Decoding::Pending) {
    const Class* cls = classNamedBy(uid);
    // One built from its coded values cannot exist before it decodes; an unknown class fails there.
    if (!cls || registeredDecoder(cls)) return decodeClass(uid);
    Id instance = deferClass(uid, cls);
    if (instance) d.deferred[loop].push_back({uid, allowed_});
    return instance;
  }
  auto under = d.madeUnder.find(uid);
  d.deferred[loop].push_back({uid, under == d.madeUnder.end() ? allowed_ : under->second});
  if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
  d.reachedUnfinished = true;
  d.handedOut[uid] = true;
  return d.made[uid];
}

void KeyedUnarchiver::unblock(uint32_t loop, uint64_t uid) {
  Decoding& d = *decoding_;
  d.blockingEnds(uid, loop);
  if (--d.blocking[loop] == 0 && !d.deferred[loop].empty()) d.unblocked.push_back(loop);
}

bool KeyedUnarchiver::decodeDeferred() {
  Decoding& d = *decoding_;
  while (!d.unblocked.empty()) {
    const uint32_t loop = d.unblocked.back();
    d.unblocked.pop_back();
    // By index: a class decoding here may defer more of its loop.
    std::vector<Decoding::Queued>& queue = d.deferred[loop];
    for (size_t i = 0; i < queue.size() && d.blocking[loop] == 0; ++i) {
      const Decoding::Queued next = queue[i];
      if (d.state[next.uid] != Decoding::Made) continue;  // decoded meanwhile
      AllowedScope scope(*this, next.set);
      decodeClass(next.uid);
      if (error_) return false;
    }
    if (d.blocking[loop] == 0) queue.clear();
  }
  return true;
}

Id KeyedUnarchiver::decodeBuiltClass(uint64_t uid, const Class* cls) {
  Decoding& d = *decoding_;
  struct Built {
    KeyedUnarchiver* coder;
    DecodeFactory factory;
    Id result;
  } work{this, registeredDecoder(cls), nullptr};
  {
    ClassScope scope(d, uid);
    // Nothing is made of it before it returns: classes of its loop reached meanwhile wait.
    const uint32_t loop = loopOf(uid);
    const bool blocks = loop != archive::kNoLoop && reachableWhileUnderWay(uid);
    if (blocks) {
      ++d.blocking[loop];
      d.blockingStarts(uid);
    }
    detail::withStackRoom(
        [](void* context) {
          auto& w = *static_cast<Built*>(context);
          w.result = w.factory(*w.coder);
        },
        &work);
    if (blocks) unblock(loop, uid);
  }
  if (error_) return nullptr;
  return finishClass(uid, std::move(work.result));
}

}  // namespace fd
