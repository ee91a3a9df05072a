// Finishing what the reading order built: classes made ahead decoded, depth first, inside the
// containers that hold them; sets and dictionaries hashed again as their members finish, and
// their equal members collapsed once nothing they reach can change.
#include "platform/foundation/serialization/KeyedUnarchiverState.h"

namespace fd {

bool KeyedUnarchiver::completeGraph(size_t startedMark) {
  Decoding& d = *decoding_;
  // Sets and dictionaries change from here on: nothing hashed before holds.
  if (d.keptHashes) d.keptHashes->forget();
  // Hashes immutable containers kept while what they reach was being made.
  for (size_t i = startedMark; i < d.started.size(); ++i)
    if (const Object* made = d.made[d.started[i]].get()) detail::forgetKeptHash(*made);
  // Every member of the sets and dictionaries made while something was unfinished is complete
  // now: each is hashed again, and equal members collapse as they would in a set made of them,
  // the inner sets first; the keys are hashed again after.
  std::vector<Object*> keyed;
  keyed.reserve(d.provisional.size());
  for (uint64_t uid : d.provisional) {
    d.provisionalMark[uid] = false;
    if (Object* made = d.made[uid].get()) keyed.push_back(made);
  }
  d.provisional.clear();
  d.heldUnfinished.clear();
  d.hashAgainWhenDone.clear();
  if (!d.listings.empty()) forgetListings(d);
  d.reachedUnfinished = false;
  auto rehashAll = [&] {
    detail::HashScope hashes;
    for (Object* made : keyed) {
      if (auto* set = dynamic_cast<Set*>(made)) detail::rehashKeys(*set);
      else if (auto* dict = dynamic_cast<Dictionary*>(made)) detail::rehashKeys(*dict);
    }
  };
  rehashAll();
  if (collapseEach(keyed)) rehashAll();
  return true;
}

bool KeyedUnarchiver::stillUnfinished(uint64_t uid) const {
  const Decoding& d = *decoding_;
  if (d.state[uid] != Decoding::Done) return true;
  // A container built is finished (its sets settled, its classes decoded) by the decode that
  // gets it, where any class can read it.
  return d.hasClasses && d.kindKnown[uid] && isBuiltKind(d.kinds[uid]) &&
         (d.finishing[uid] == Decoding::Unfinished || d.finishing[uid] == Decoding::Finishing);
}

void KeyedUnarchiver::collectUnfinished(uint64_t uid, std::vector<uint64_t>& out) {
  Decoding& d = *decoding_;
  if (stillUnfinished(uid)) {
    out.push_back(uid);
    return;
  }
  if (d.state[uid] != Decoding::Done || d.finishing[uid] != Decoding::FinishedHolding) return;
  // What it held unfinished when it finished, found again: most of it has finished since.
  walkHeld(uid, true, [&](uint64_t o) {
    if (stillUnfinished(o)) {
      out.push_back(o);
      return Walk::Past;
    }
    return d.state[o] == Decoding::Done && d.finishing[o] == Decoding::FinishedHolding ? Walk::Through : Walk::Past;
  });
}

bool KeyedUnarchiver::walkHeld(uint64_t uid, bool named, const std::function<Walk(uint64_t)>& look) {
  Decoding& d = *decoding_;
  const size_t n = d.objects.size();
  if (d.heldFirst.empty()) {
    d.heldFirst.resize(n, Decoding::kNotRead);
    d.heldNamed.resize(n, 0);
    d.heldEnd.resize(n, 0);
    d.heldVisitedBy.resize(n, 0);
  }
  // What `o` lists and names, read from the list once for all walks.
  auto read = [&](uint64_t o) {
    auto add = [&](Node item) {
      if (item && typeOf(item) == NodeType::UID && uidOf(item) != 0 && uidOf(item) < n)
        d.heldEdges.push_back(static_cast<uint32_t>(uidOf(item)));
    };
    Node node = d.objects[o];
    d.heldFirst[o] = static_cast<uint32_t>(d.heldEdges.size());
    for (const ListKey* key : listKeys().lists)
      if (Node list = itemOf(node, *key); list && typeOf(list) == NodeType::Array)
        for (const Id& item : static_cast<const Array*>(list)->objects()) add(item.get());
    d.heldNamed[o] = static_cast<uint32_t>(d.heldEdges.size());
    for (const ListKey* key : listKeys().named) add(itemOf(node, *key));
    d.heldEnd[o] = static_cast<uint32_t>(d.heldEdges.size());
  };
  const uint64_t walk = ++d.walks;
  std::vector<uint64_t> pending{uid};
  while (!pending.empty()) {
    const uint64_t o = pending.back();
    pending.pop_back();
    if (o == 0 || o >= n || d.heldVisitedBy[o] == walk) continue;
    d.heldVisitedBy[o] = walk;
    const Walk next = look(o);
    if (next == Walk::Stop) {
      d.chargeSearch();
      return true;
    }
    if (next == Walk::Past) {
      d.chargeSearch();
      continue;
    }
    if (d.heldFirst[o] == Decoding::kNotRead) read(o);
    const uint32_t first = d.heldFirst[o], last = named ? d.heldEnd[o] : d.heldNamed[o];
    d.chargeSearch(1 + (last - first));
    for (uint32_t e = first; e < last; ++e)
      if (d.heldVisitedBy[d.heldEdges[e]] != walk) pending.push_back(d.heldEdges[e]);
  }
  return false;
}

void KeyedUnarchiver::hashAgain(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!d.provisionalMark[uid]) return;
  Object* made = d.made[uid].get();
  // What the read keeps of hashes holds: it is dropped as each class's decoding ends, and as
  // equal members collapse (resolved), the only changes to what was hashed.
  detail::HashScope hashes;
  // Those kept out of the index, not yet decoded, stay out until they are.
  if (auto* set = dynamic_cast<Set*>(made)) {
    detail::chargeContainerWork(set->count());
    detail::rehashKeys(*set, false);
  } else if (auto* dict = dynamic_cast<Dictionary*>(made)) {
    detail::chargeContainerWork(dict->count());
    detail::rehashKeys(*dict, false);
  }
}

std::vector<uint64_t> KeyedUnarchiver::stillHeld(uint64_t uid, const std::vector<uint64_t>& held) {
  std::vector<uint64_t> still;
  for (uint64_t o : held)
    if (o != uid) collectUnfinished(o, still);
  std::sort(still.begin(), still.end());
  still.erase(std::unique(still.begin(), still.end()), still.end());
  still.erase(std::remove(still.begin(), still.end(), uid), still.end());
  return still;
}

bool KeyedUnarchiver::settle(uint64_t uid, const std::vector<uint64_t>& held) {
  Decoding& d = *decoding_;
  std::vector<uint64_t> still = held.empty() ? std::vector<uint64_t>{} : stillHeld(uid, held);
  if (still.empty()) {
    d.finishing[uid] = Decoding::Finished;
    return true;
  }
  d.finishing[uid] = Decoding::FinishedHolding;
  // Only the sets and dictionaries: hashed again as what they hold finishes.
  if (!d.provisionalMark[uid]) return false;
  for (uint64_t o : still) d.hashAgainWhenDone[o].push_back(uid);
  d.heldUnfinished[uid] = std::move(still);
  return false;
}

void KeyedUnarchiver::resolved(uint64_t uid, bool settledWhole, bool reachesItself) {
  Decoding& d = *decoding_;
  std::vector<uint64_t> again;
  std::vector<Object*> whole;
  if (auto waiting = d.hashAgainWhenDone.find(uid); waiting != d.hashAgainWhenDone.end()) {
    const std::vector<uint64_t> containers = std::move(waiting->second);
    d.hashAgainWhenDone.erase(waiting);
    // In the order they were finished, inner ones first.
    for (uint64_t container : containers) {
      auto held = d.heldUnfinished.find(container);
      if (held == d.heldUnfinished.end()) continue;
      const std::vector<uint64_t> before = std::move(held->second);
      d.heldUnfinished.erase(held);
      again.push_back(container);
      std::vector<uint64_t> still = stillHeld(container, before);
      if (still.empty()) {
        d.finishing[container] = Decoding::Finished;
        whole.push_back(d.made[container].get());
        continue;
      }
      for (uint64_t o : still)
        if (!std::binary_search(before.begin(), before.end(), o)) d.hashAgainWhenDone[o].push_back(container);
      d.heldUnfinished[container] = std::move(still);
    }
  }
  const bool keyed = d.provisionalMark[uid];
  if (settledWhole && keyed) whole.push_back(d.made[uid].get());
  // Equal members collapse in what has finished, inner containers before those holding them,
  // this one last; then each is hashed again, as what their keys reach is complete (or has
  // collapsed) only now.
  const bool collapsed = !whole.empty() && collapseEach(whole);
  // What reached them was hashed with the members they had.
  if (collapsed && d.keptHashes) d.keptHashes->refresh();
  for (uint64_t container : again) hashAgain(container);
  if (keyed && (collapsed || reachesItself)) hashAgain(uid);
}

// Depth first, with a stack of its own: each member of a built container, each member of
// those, and so on, is finished before the container is, a class made ahead by decoding it now
// (unless its loop is blocked: then it waits, held as it is). A class decoding meanwhile that
// reaches a container still being finished here gets it as it is, whole: that container is its
// ancestor. A set or dictionary made while something was unfinished is hashed again as it is
// entered, and each member or key again as it finishes, so that a class reading it finds every
// finished member; once what it holds has finished, it is settled (`settle`).
bool KeyedUnarchiver::finishObject(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!d.hasClasses || d.state[uid] != Decoding::Done || !isBuiltKind(static_cast<ObjectKind>(kindOf(uid))))
    return true;
  if (d.finishing[uid] != Decoding::Unfinished && !finishAgain(uid)) return true;
  // The frames live on one stack for the whole read, this walk's above `base`: a walk's frame
  // on the machine's stack is paid at every level of classes decoding one another.
  const size_t base = d.finishing_.size();
  struct Unwind {
    Decoding& d;
    size_t base;
    // A failure leaves what it interrupted to be finished by a later decode.
    ~Unwind() {
      for (size_t i = base; i < d.finishing_.size(); ++i) d.finishing[d.finishing_[i].uid] = Decoding::Unfinished;
      d.finishing_.resize(base);
    }
  } unwind{d, base};
  enterFinishing(uid, 0);
  while (d.finishing_.size() > base) {
    FinishFrame& f = d.finishing_.back();
    const uint64_t member = f.next();
    if (member == FinishFrame::kEnd) {
      finishedFinishing(base);
      continue;
    }
    const uint32_t at = f.at_ - 1;
    if (member == 0 || member >= d.objects.size()) continue;
    const auto kind = static_cast<ObjectKind>(kindOf(member));
    if (kind == ObjectKind::Custom) {
      if (d.state[member] == Decoding::InProgress) {
        f.held.push_back(member);  // an ancestor
        continue;
      }
      if (d.state[member] == Decoding::Made) {
        if (waitsForLoop(member)) {
          holdAhead(member);
          f.held.push_back(member);
          d.heldBack[f.uid] = loopOf(member);
          continue;
        }
        auto under = d.madeUnder.find(member);
        AllowedScope scope(*this, under == d.madeUnder.end() ? allowed_ : under->second);
        decodeClass(member);
        if (error_) return false;
      }
      // Its holder took its hash again as it finished, here or elsewhere (listedFinished).
      continue;
    }
    if (!isBuiltKind(kind)) continue;
    if (d.state[member] != Decoding::Done) {
      f.held.push_back(member);  // being built further up, or to be filled
      continue;
    }
    switch (d.finishing[member]) {
      case Decoding::Unfinished: enterFinishing(member, at); break;  // its holder learns of it as it ends
      case Decoding::Finishing: f.held.push_back(member); break;     // an ancestor
      case Decoding::FinishedHolding:
        if (finishAgain(member)) {
          enterFinishing(member, at);
          break;
        }
        collectUnfinished(member, f.held);
        memberChanged(f, at, member);
        break;
      case Decoding::Finished: memberChanged(f, at, member); break;
    }
  }
  return true;
}

bool KeyedUnarchiver::finishAgain(uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.heldBack.empty()) return false;
  auto back = d.heldBack.find(uid);
  if (back == d.heldBack.end()) return false;
  if (d.blocking[back->second] > 0) {
    // Blocked again, by another decoding: what it held back for the one that blocked before
    // decodes now unless it waits for this one, rather than be read undecoded meanwhile.
    std::vector<uint64_t> held;
    collectUnfinished(uid, held);
    bool free = false;
    for (uint64_t o : held)
      if (d.state[o] == Decoding::Made && static_cast<ObjectKind>(kindOf(o)) == ObjectKind::Custom &&
          !waitsForLoop(o)) {
        free = true;
        break;
      }
    if (!free) return false;
    back = d.heldBack.find(uid);
  }
  d.heldBack.erase(back);
  d.finishing[uid] = Decoding::Unfinished;
  return true;
}

void KeyedUnarchiver::finishedFinishing(size_t base) {
  Decoding& d = *decoding_;
  FinishFrame done = std::move(d.finishing_.back());
  d.finishing_.pop_back();
  const bool whole = settle(done.uid, done.held);
  // Its keys that reach it were hashed while it was being finished.
  const bool reachesItself = std::find(done.held.begin(), done.held.end(), done.uid) != done.held.end();
  resolved(done.uid, whole, reachesItself);
  if (d.finishing_.size() > base) {
    FinishFrame& holder = d.finishing_.back();
    holder.held.insert(holder.held.end(), done.held.begin(), done.held.end());
    // What it reaches may have finished since its holder hashed it, or it collapsed.
    memberChanged(holder, done.holderAt, done.uid);
    // Its holder reaches the class it held back too.
    if (!d.heldBack.empty())
      if (auto back = d.heldBack.find(done.uid); back != d.heldBack.end()) {
        const uint32_t loop = back->second;
        d.heldBack[holder.uid] = loop;
      }
  }
}

void KeyedUnarchiver::enterFinishing(uint64_t uid, uint32_t at) {
  Decoding& d = *decoding_;
  // Hashed again first: the walk that built it may have filled what its members reach (a
  // mutable container holding it) after it was made, and classes may read it from here on.
  hashAgain(uid);
  FinishFrame f;
  f.uid = uid;
  f.holderAt = at;
  Node node = d.objects[uid];
  const ListKeys& k = listKeys();
  for (int i = 0; i < 3; ++i)
    if (Node list = itemOf(node, *k.lists[i]); list && list->getClass() == Array::classObject())
      f.lists[i] = &static_cast<const Array*>(list)->objects().vector();
  for (int i = 0; i < 2; ++i)
    if (Node item = itemOf(node, *k.named[i]); item && typeOf(item) == NodeType::UID) f.named[i] = uidOf(item);
  // A set's members, or a dictionary's keys, come first, in the order its table holds them.
  const auto kind = static_cast<ObjectKind>(kindOf(uid));
  if (kind == ObjectKind::Set || kind == ObjectKind::MutableSet) f.keys = f.lists[0] ? f.lists[0]->size() : 0;
  if (kind == ObjectKind::Dictionary || kind == ObjectKind::MutableDictionary) f.keys = f.lists[1] ? f.lists[1]->size() : 0;
  d.finishing[uid] = Decoding::Finishing;
  d.finishing_.push_back(std::move(f));
}

void KeyedUnarchiver::memberChanged(FinishFrame& holder, uint32_t at, uint64_t member) {
  Decoding& d = *decoding_;
  if (at >= holder.keys || !d.provisionalMark[holder.uid]) return;
  Object* made = d.made[holder.uid].get();
  const Object* key = d.made[member].get();
  detail::chargeContainerWork();
  detail::HashScope hashes;
  detail::KeyAt found = detail::KeyAt::Elsewhere;
  if (auto* set = dynamic_cast<Set*>(made)) found = detail::rehashKeyAt(*set, at, key);
  else if (auto* dict = dynamic_cast<Dictionary*>(made)) found = detail::rehashKeyAt(*dict, at, key);
  if (found == detail::KeyAt::Elsewhere) hashAgain(holder.uid);  // its class changed what it holds: all of it
}

void KeyedUnarchiver::listUnfinished(const BuildFrame& f) {
  Decoding& d = *decoding_;
  // A dictionary's keys alone are hashed in its table, but its own hash reads its values too:
  // they are listed to tell what lists it when all it holds has finished, not to hash again.
  const bool dictionary = f.kind == ObjectKind::Dictionary || f.kind == ObjectKind::MutableDictionary;
  const size_t hashed = dictionary ? f.refs.size() / 2 : f.refs.size();
  for (size_t i = 0; i < f.refs.size(); ++i) {
    const uint64_t member = f.refs[i];
    if (member == 0 || member >= d.objects.size()) continue;
    const bool unfinishedClass =
        d.state[member] != Decoding::Done && static_cast<ObjectKind>(kindOf(member)) == ObjectKind::Custom;
    if (!unfinishedClass && d.unfinishedListed[member] == 0) continue;
    const auto at = static_cast<uint32_t>(i < hashed ? i : Decoding::kValueListed | (i - hashed));
    d.listings.push_back({static_cast<uint32_t>(f.uid), at, d.listedFirst[member]});
    d.listedFirst[member] = static_cast<uint32_t>(d.listings.size());
    ++d.unfinishedListed[f.uid];
  }
}

void KeyedUnarchiver::listedFinished(uint64_t uid) {
  Decoding& d = *decoding_;
  // Up through what lists it: each set or dictionary takes the key's hash again where it lists
  // it. A container whose last listed member has now finished is finished as far as the
  // listings go, and is taken again in turn where it is listed: each container once, after the
  // last of what it waited for, so the work is what the containers list, not that times over.
  std::vector<std::pair<uint64_t, uint32_t>> pending;  // a member, and a listing of it
  auto listersOf = [&](uint64_t member) {
    for (uint32_t l = d.listedFirst[member]; l; l = d.listings[l - 1].next) pending.push_back({member, l});
    d.listedFirst[member] = 0;
  };
  listersOf(uid);
  // Nothing decodes meanwhile: a container listed by many (one array in a hundred sets) is
  // hashed once for all of them.
  detail::HashScope hashes;
  while (!pending.empty()) {
    const auto [member, at] = pending.back();
    pending.pop_back();
    const Decoding::Listing l = d.listings[at - 1];
    detail::chargeContainerWork();
    Object* made = d.made[l.container].get();
    if (made && d.provisionalMark[l.container] && !(l.at & Decoding::kValueListed)) {
      // What was hashed with it as it stood was dropped as its decoding ended.
      const Object* key = d.made[member].get();
      detail::KeyAt found = detail::KeyAt::Rehashed;
      if (auto* set = dynamic_cast<Set*>(made)) found = detail::rehashKeyAt(*set, l.at, key);
      else if (auto* dict = dynamic_cast<Dictionary*>(made)) found = detail::rehashKeyAt(*dict, l.at, key);
      if (found == detail::KeyAt::Elsewhere) hashAgain(l.container);
    }
    if (d.unfinishedListed[l.container] > 0 && --d.unfinishedListed[l.container] == 0) {
      // Arrays hash from their members: what lists them takes theirs again now.
      if (made) detail::forgetKeptHash(*made);
      listersOf(l.container);
    }
  }
}

void KeyedUnarchiver::forgetListings(Decoding& d) {
  for (const Decoding::Listing& l : d.listings) d.unfinishedListed[l.container] = 0;
  std::fill(d.listedFirst.begin(), d.listedFirst.end(), 0);
  d.listings.clear();
}

}  // namespace fd
