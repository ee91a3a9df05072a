#include "platform/foundation/values/KeyTable.h"

#include <array>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/ElementRelease.h"

namespace fd::detail {

namespace {

// `extra` keys compared with `key` beyond the first, each read as far as a string or data of
// its length goes.
void chargeCollisions(const Object& key, size_t extra) {
  uint64_t bytes = 0;
  if (auto* data = dynamic_cast<const Data*>(&key)) bytes = data->length();
  else if (auto* text = dynamic_cast<const StringObject*>(&key)) bytes = 2 * text->string().length();
  chargeContainerWork(extra);
  chargeBytesRead(extra * bytes);
}

// Object hashes may be addresses (low bits zero) or small integers: spread them.
inline size_t spread(size_t h) {
  uint64_t x = h;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 29;
  return static_cast<size_t>(x);
}

}  // namespace

Listing KeyTable::listing(const std::vector<Id>* alongside) const {
  if (!layout_) return Listing();
  if (layout_->holes == 0) return Listing(*alongside);
  const Layout& l = *layout_;
  // Where the stretches between the holes are short, a walk steps key by key through the bits
  // (a step of a few instructions and no branch on where the holes lie) rather than stretch by
  // stretch (where each stretch's end, at no regular distance, is a branch mispredicted).
  const bool scattered = size_t{l.runs} * 16 > size();
  return Listing(alongside->data(), extent(), l.live.words(), l.first, size(), scattered);
}

template <class F> void KeyTable::forEachStretch(const Layout& l, F f) {
  const Id* keys = l.keys.data();
  const size_t extent = l.keys.size();
  for (size_t p = l.first; p < extent;) {
    size_t q = p;
    while (q < extent && keys[q]) ++q;
    f(p, q);
    if (q == extent) break;
    p = l.hashes[q] + 1;
  }
}

std::vector<Id> KeyTable::copyKeys() const {
  if (!layout_ || layout_->holes == 0) return layout_ ? layout_->keys : std::vector<Id>();
  return copyAlongside(layout_->keys);
}

std::vector<Id> KeyTable::copyAlongside(const std::vector<Id>& alongside) const {
  if (!layout_ || layout_->holes == 0) return alongside;
  // Stretch by stretch between the holes, each copied as a whole vector would be.
  std::vector<Id> out;
  out.reserve(size());
  const Id* from = alongside.data();
  forEachStretch(*layout_, [&](size_t p, size_t q) { out.insert(out.end(), from + p, from + q); });
  return out;
}

size_t KeyTable::lastPosition() const {
  if (size() == 0) return npos;
  size_t at = layout_->keys.size() - 1;
  if (!layout_->keys[at]) at = layout_->hashes[at] - 1;
  return at;
}

size_t KeyTable::nextPosition(size_t p) const {
  const Layout& l = *layout_;
  if (++p < l.keys.size() && !l.keys[p]) p = l.hashes[p] + 1;
  return p < l.keys.size() ? p : npos;
}

size_t KeyTable::previousPosition(size_t p) const {
  const Layout& l = *layout_;
  if (p <= l.first) return npos;
  --p;
  if (!l.keys[p]) p = l.hashes[p] - 1;
  return p;
}

KeyTable KeyTable::withoutHoles() const {
  KeyTable out;
  if (!layout_) return out;
  out.layout_.adopt(gathered(*layout_, 0, nullptr, nullptr, nullptr));
  return out;
}

KeyTable::Layout::~Layout() { releaseElements(keys); }

size_t KeyTable::bytesHeld() const {
  if (!layout_) return 0;
  const Layout& l = *layout_;
  return sizeof(Layout) + l.keys.capacity() * sizeof(Id) + l.hashes.capacity() * sizeof(size_t) +
         (l.slots.capacity() + l.unindexed.capacity()) * sizeof(uint32_t) + l.isUnindexed.capacity() / 8 +
         l.live.bytesHeld();
}

KeyTable::Layout KeyTable::copiedForChange(const Layout& o, size_t more, const std::vector<Id>* valuesFrom,
                                           std::vector<Id>* valuesOut, size_t* position) {
  const size_t extent = o.keys.size(), live = extent - o.holes;
  if (o.holes == 0 || size_t{o.holes} * kFewHolesShare >= extent)
    return gathered(o, more, valuesFrom, valuesOut, position);
  // Few holes: copied where they stand (gathering would renumber the index, or build it again),
  // while that takes no more than a table of the keys filled one by one. A walk steps over so few
  // at the cost of a crossing each, and an addition that finds the table full squeezes them out.
  // Against that table after the same change: a removal leaves it a hole, and the marks of its places.
  const size_t perKey = sizeof(Id) + sizeof(size_t) + (valuesOut ? sizeof(Id) : 0);
  auto marks = [](size_t places) { return (places + LiveBits::kWord - 1) / LiveBits::kWord * sizeof(uint64_t); };
  const size_t filled = filledRoom(live + more) * perKey + indexCapacity(live + more) * sizeof(uint32_t) +
                        (more == 0 ? marks(live) : 0);
  auto asItStands = [&](size_t room) {
    return room * perKey + std::min(o.slots.size(), indexCapacity(live)) * sizeof(uint32_t) + marks(extent);
  };
  // The rounding's slack goes before the holes' places do.
  size_t room = roomFor(extent + more, live + more);
  if (asItStands(room) > filled) room = extent + more;
  if (asItStands(room) > filled) return gathered(o, more, valuesFrom, valuesOut, position);
  Layout made;
  made.keys = copiedWithRoom(o.keys, room);
  made.hashes = copiedWithRoom(o.hashes, room);
  if (valuesOut) *valuesOut = copiedWithRoom(*valuesFrom, room);
  made.unindexed = o.unindexed;
  made.isUnindexed = o.isUnindexed;
  made.live = o.live;
  made.unindexedCount = o.unindexedCount;
  made.holes = o.holes;
  made.first = o.first;
  made.runs = o.runs;
  if (o.slots.size() <= indexCapacity(live)) made.slots = o.slots;
  else reindex(made);
  // Grown from here as a table of these keys filled one by one would grow, whatever room the
  // original was given or grew to before its removals.
  made.nominal = static_cast<uint32_t>(made.keys.capacity());
  made.peak = filledRoom(live + more);
  return made;
}

KeyTable::Layout KeyTable::gathered(const Layout& o, size_t more, const std::vector<Id>* valuesFrom,
                                    std::vector<Id>* valuesOut, size_t* position) {
  Layout made;
  const size_t extent = o.keys.size(), live = extent - o.holes, room = roomFor(live + more, live + more);
  made.keys.reserve(room);
  made.hashes.reserve(room);
  if (valuesOut) {
    valuesOut->clear();
    valuesOut->reserve(room);
  }
  // The index copied (renumbered past the holes) costs a pass over its slots, where building it
  // costs a probe at a random place for each key; but an index the original sized for more keys
  // than it now holds would hold more than one built for them.
  const bool keepIndex = live > kIndexThreshold && !o.slots.empty() && o.slots.size() <= indexCapacity(live);
  if (o.holes == 0) {
    made.keys.assign(o.keys.begin(), o.keys.end());
    made.hashes.assign(o.hashes.begin(), o.hashes.end());
    if (valuesOut) valuesOut->assign(valuesFrom->begin(), valuesFrom->end());
    made.unindexed = o.unindexed;
    made.isUnindexed = o.isUnindexed;
    made.unindexedCount = o.unindexedCount;
    if (keepIndex) made.slots = o.slots;
  } else {
    made.hashes.resize(live);
    // Key by key through the bits of the places holding one (kept while there are holes): where
    // the holes are scattered, copying stretch by stretch would pay a vector's insertion for a
    // key or two at a time.
    const uint64_t* const words = o.live.words();
    const size_t wordCount = (extent + LiveBits::kWord - 1) / LiveBits::kWord;
    const Id* const keys = o.keys.data();
    const size_t* const hashes = o.hashes.data();
    size_t* const hashesOut = made.hashes.data();
    const size_t at = position ? *position : npos;
    size_t w = 0;
    for (size_t word = o.first / LiveBits::kWord; word < wordCount; ++word) {
      for (uint64_t bits = words[word]; bits != 0; bits &= bits - 1) {
        const size_t p = word * LiveBits::kWord + static_cast<size_t>(__builtin_ctzll(bits));
        made.keys.push_back(keys[p]);
        hashesOut[w] = hashes[p];
        if (valuesOut) valuesOut->push_back((*valuesFrom)[p]);
        if (p == at) *position = w;
        ++w;
      }
    }
    if (!o.isUnindexed.empty()) {
      made.isUnindexed.reserve(live);
      for (size_t word = o.first / LiveBits::kWord; word < wordCount; ++word)
        for (uint64_t bits = words[word]; bits != 0; bits &= bits - 1)
          made.isUnindexed.push_back(o.unindexedAt(word * LiveBits::kWord + static_cast<size_t>(__builtin_ctzll(bits))));
      made.unindexedCount = o.unindexedCount;
      for (size_t p = 0; p < w; ++p)
        if (made.isUnindexed[p]) made.unindexed.push_back(static_cast<uint32_t>(p));
      if (made.unindexedCount == 0) dropUnindexed(made);
    }
    if (keepIndex) renumberedIndex(o, made.slots);
  }
  if (!keepIndex) reindex(made);
  // Grown from here as a table of these keys filled one by one would grow, whatever room the
  // original was given or grew to before its removals.
  made.nominal = static_cast<uint32_t>(room);
  made.peak = filledRoom(room);
  return made;
}

void KeyTable::renumberedIndex(const Layout& o, std::vector<uint32_t>& slots) {
  // A slot holds its position + 1 (0 when empty); a key's new position is the number of keys
  // before it: the keys before its word, counted once a word, and those before it in its word.
  // The counts take a word of the places' marks in 64, so both stay in the cache while the slots
  // are read in order, where building the index probes a random place for each key.
  const uint64_t* const words = o.live.words();
  const size_t wordCount = (o.keys.size() + LiveBits::kWord - 1) / LiveBits::kWord;
  std::vector<uint32_t> before(wordCount);
  uint32_t counted = 0;
  for (size_t w = 0; w < wordCount; ++w) {
    before[w] = counted;
    counted += static_cast<uint32_t>(__builtin_popcountll(words[w]));
  }
  const size_t n = o.slots.size();
  slots.resize(n);
  const uint32_t* const from = o.slots.data();
  uint32_t* const to = slots.data();
  for (size_t s = 0; s < n; ++s) {
    const uint32_t v = from[s];
    if (v == 0) {
      to[s] = 0;
      continue;
    }
    const uint32_t p = v - 1, word = p / LiveBits::kWord;
    const uint64_t earlier = words[word] & ((uint64_t{1} << (p % LiveBits::kWord)) - 1);
    to[s] = before[word] + static_cast<uint32_t>(__builtin_popcountll(earlier)) + 1;
  }
}

bool KeyTable::copyForChange(size_t more, const std::vector<Id>* valuesFrom, std::vector<Id>* valuesOut,
                             size_t* position) {
  if (!layout_.shared()) return false;
  layout_.adopt(copiedForChange(*layout_, more, valuesFrom, valuesOut, position));
  return true;
}

KeyTable::Layout& KeyTable::ownForChange(size_t more, std::vector<Id>* values, size_t* position) {
  std::vector<Id> copied;
  if (copyForChange(more, values, values ? &copied : nullptr, position) && values) values->swap(copied);
  return layout_.own();
}

template <class Eq> size_t KeyTable::probe(size_t hash, Eq eq) const {
  if (!layout_) return npos;
  const Layout& l = *layout_;
  if (l.slots.empty()) {
    for (size_t i = 0; i < l.keys.size(); ++i) {
      if (l.hashes[i] == hash && l.keys[i] && eq(l.keys[i])) return i;
    }
    return npos;
  }
  const size_t mask = l.slots.size() - 1;
  for (size_t s = spread(hash) & mask;; s = (s + 1) & mask) {
    uint32_t v = l.slots[s];
    if (v == 0) break;
    size_t i = v - 1;
    if (l.hashes[i] == hash && eq(l.keys[i])) return i;
  }
  if (l.unindexedCount > 0)
    for (uint32_t i : l.unindexed)
      if (l.unindexedAt(i) && l.hashes[i] == hash && eq(l.keys[i])) return i;
  return npos;
}

size_t KeyTable::find(const Object& key, size_t hash) const {
  // Keys that hash alike but differ are each compared: counted, past the first, against a
  // reader's bound (a crafted table of such keys would compare each with every other).
  size_t compared = 0;
  const size_t at = probe(hash, [&](const Id& k) {
    ++compared;
    return k.get() == &key || k->isEqual(&key);
  });
  if (compared > 1 && containerWorkLimited()) chargeCollisions(key, compared - 1);
  return at;
}

void KeyTable::positionsWithHash(size_t hash, std::vector<size_t>& out) const {
  out.clear();
  if (!layout_) return;
  const Id* first = layout_->keys.data();
  probe(hash, [&](const Id& k) {
    out.push_back(static_cast<size_t>(&k - first));
    return false;
  });
}

size_t KeyTable::findString(const String& s, size_t hash) const {
  return probe(hash, [&](const Id& k) {
    if (k->getClass() == StringObject::classObject()) return static_cast<const StringObject&>(*k).string() == s;
    auto* o = dynamic_cast<const StringObject*>(k.get());
    return o && o->string() == s;
  });
}

void KeyTable::reserve(size_t n) {
  if (n == 0) return;
  Layout& l = own();
  l.keys.reserve(n);
  l.hashes.reserve(n);
  l.nominal = static_cast<uint32_t>(std::max<size_t>(l.nominal, l.keys.capacity()));
  l.peak = std::max(l.peak, l.nominal);
}

void KeyTable::reserveExactly(Layout& l, std::vector<Id>* values, size_t capacity) {
  l.keys.reserve(capacity);
  l.hashes.reserve(capacity);
  if (values) values->reserve(capacity);
}

void KeyTable::makeRoom(Layout& l, std::vector<Id>* values) {
  const size_t extent = l.keys.size(), holes = l.holes, nominal = l.nominal, peak = l.peak;
  // Holes enough to pay for a pass (one for every kFewHolesShare positions): squeezed out, the
  // room they took is the room needed, and the table keeps the capacity it has.
  if (holes > 0 && holes * kFewHolesShare >= extent) {
    squeeze(l, values);
    if (l.keys.size() < l.keys.capacity()) return;
  }
  const size_t live = extent - holes;
  if (holes > 0 && live < nominal) {
    // Too few holes to squeeze yet, and the keys fit the capacity they would have had without
    // the removals: a sixteenth more makes room for the holes until they are worth a squeeze.
    reserveExactly(l, values, std::max(extent + 1, nominal + std::max<size_t>(nominal / 16, 1)));
    return;
  }
  // Grown as the vectors grow by themselves, doubling; back to the peak, not past it, once it
  // shrank below it, so that a table filled again holds what it held when first filled.
  size_t next = nominal == 0 ? 1 : 2 * nominal;
  if (nominal < peak) next = std::min(next, peak);
  next = std::max(next, live + 1);
  l.nominal = static_cast<uint32_t>(next);
  l.peak = std::max(l.peak, l.nominal);
  reserveExactly(l, values, std::max(next, extent + 1));
}

size_t KeyTable::indexCapacity(size_t keys) {
  size_t cap = 16;
  while (cap < keys * 2 + 2) cap <<= 1;
  return cap;
}

void KeyTable::insertSlot(Layout& l, size_t pos) {
  const size_t mask = l.slots.size() - 1;
  size_t s = spread(l.hashes[pos]) & mask;
  while (l.slots[s] != 0) s = (s + 1) & mask;
  l.slots[s] = static_cast<uint32_t>(pos + 1);
}

void KeyTable::append(Id key, size_t hash, std::vector<Id>* values) {
  Layout& l = ownForChange(1, values);
  if (l.keys.size() == l.keys.capacity()) makeRoom(l, values);
  if (l.live.kept()) l.live.appended(l.keys.size());
  l.keys.push_back(std::move(key));
  l.hashes.push_back(hash);
  // The index holds the keys alone, not the holes: its size follows their number.
  if (l.slots.empty()) {
    if (l.keys.size() > kIndexThreshold) reindex(l);
  } else if ((l.keys.size() - l.holes) * 2 > l.slots.size()) {
    reindex(l);
  } else {
    insertSlot(l, l.keys.size() - 1);
  }
}

void KeyTable::appendUnindexed(Id key, size_t hash) {
  Layout& l = own();
  if (l.keys.size() == l.keys.capacity()) makeRoom(l, nullptr);
  const size_t at = l.keys.size();
  if (l.live.kept()) l.live.appended(at);
  l.keys.push_back(std::move(key));
  l.hashes.push_back(hash);
  if (l.isUnindexed.size() < l.keys.size()) l.isUnindexed.resize(l.keys.size(), false);
  l.isUnindexed[at] = true;
  l.unindexed.push_back(static_cast<uint32_t>(at));
  ++l.unindexedCount;
  if (l.slots.empty() ? l.keys.size() > kIndexThreshold : (l.keys.size() - l.holes) * 2 > l.slots.size()) reindex(l);
}

void KeyTable::dropUnindexed(Layout& l) {
  l.unindexed.clear();
  l.isUnindexed.clear();
  l.unindexedCount = 0;
}

void KeyTable::compactUnindexed(Layout& l) {
  if (l.unindexedCount == 0) {
    dropUnindexed(l);
    return;
  }
  std::vector<uint32_t> still;
  still.reserve(l.unindexedCount);
  for (uint32_t i : l.unindexed)
    if (l.isUnindexed[i]) still.push_back(i);
  l.unindexed = std::move(still);
}

void KeyTable::eraseAt(size_t i, std::vector<Id>* values) {
  if (!layout_ || i >= layout_->keys.size() || !layout_->keys[i]) return;
  Layout& l = ownForChange(0, values, &i);
  // Let go of once the table is whole again: a key's release can run any code.
  Id gone = std::move(l.keys[i]);
  Id goneValue = values ? std::move((*values)[i]) : nullptr;
  if (l.slots.empty()) {
    // Small and unindexed: the few keys behind it close up (and places are no longer marked).
    l.live.stop();
    l.keys.erase(l.keys.begin() + static_cast<ptrdiff_t>(i));
    l.hashes.erase(l.hashes.begin() + static_cast<ptrdiff_t>(i));
    if (values) values->erase(values->begin() + static_cast<ptrdiff_t>(i));
    if (!l.isUnindexed.empty()) {
      if (i < l.isUnindexed.size()) {
        if (l.isUnindexed[i]) --l.unindexedCount;
        l.isUnindexed.erase(l.isUnindexed.begin() + static_cast<ptrdiff_t>(i));
      }
      l.unindexed.clear();
      for (size_t p = 0; p < l.isUnindexed.size(); ++p)
        if (l.isUnindexed[p]) l.unindexed.push_back(static_cast<uint32_t>(p));
      if (l.unindexedCount == 0) dropUnindexed(l);
    }
    l.first = 0;
    while (l.first < l.keys.size() && !l.keys[l.first]) ++l.first;
    return;
  }
  if (l.unindexedAt(i)) {
    l.isUnindexed[i] = false;
    --l.unindexedCount;
    if (l.unindexedCount == 0 || l.unindexed.size() > 2 * size_t{l.unindexedCount} + 64) compactUnindexed(l);
  } else {
    eraseSlot(l, i);
  }
  ++l.holes;
  if (!l.live.kept()) l.live.start(l.keys.size());
  l.live.removed(i);
  // The run of holes this one joins, its ends noted at both ends (a hole's hash is not read).
  const size_t extent = l.keys.size();
  const bool joinsBefore = i > 0 && !l.keys[i - 1], joinsAfter = i + 1 < extent && !l.keys[i + 1];
  const size_t runStart = joinsBefore ? l.hashes[i - 1] : i;
  const size_t runEnd = joinsAfter ? l.hashes[i + 1] : i;
  l.runs = l.runs + 1 - (joinsBefore ? 1 : 0) - (joinsAfter ? 1 : 0);
  l.hashes[runStart] = runEnd;
  l.hashes[runEnd] = runStart;
  if (l.first == i) l.first = static_cast<uint32_t>(runEnd + 1);
  if (runEnd + 1 == extent && l.isUnindexed.empty()) {
    // Holes at the end are given back at once: a table emptied from the back keeps none.
    l.holes -= static_cast<uint32_t>(extent - runStart);
    --l.runs;
    l.keys.resize(runStart);
    l.hashes.resize(runStart);
    if (values) values->resize(runStart);
    l.live.truncate(runStart);
    if (runStart == 0) l.first = 0;
  }
  // Squeezed once the holes outnumber the keys: each squeeze walks at most twice the holes made
  // since the last, and gives back what the table no longer needs.
  if (size_t{l.holes} * 2 > l.keys.size()) squeeze(l, values);
}

void KeyTable::eraseSlot(Layout& l, size_t pos) {
  // Linear probing: the slots after the hole that were displaced past it move back.
  const size_t mask = l.slots.size() - 1;
  size_t hole = spread(l.hashes[pos]) & mask;
  while (l.slots[hole] != pos + 1) hole = (hole + 1) & mask;
  for (size_t s = (hole + 1) & mask; l.slots[s] != 0; s = (s + 1) & mask) {
    const size_t home = spread(l.hashes[l.slots[s] - 1]) & mask;
    const bool movesBack = s > hole ? (home <= hole || home > s) : (home <= hole && home > s);
    if (!movesBack) continue;
    l.slots[hole] = l.slots[s];
    hole = s;
  }
  l.slots[hole] = 0;
}

void KeyTable::squeeze(Layout& l, std::vector<Id>* values) {
  const bool flags = !l.isUnindexed.empty();
  std::vector<bool> stillUnindexed;  // the flags may stop short of the keys: none kept out since
  // An index of the size the keys left need keeps its slots: only the positions they hold change,
  // which is cheaper than placing every key again. A few holes' positions say by how much each
  // moves; past that, a table of where each went.
  const size_t extent = l.keys.size(), live = extent - l.holes;
  const bool renumber = live > kIndexThreshold && l.slots.size() == indexCapacity(live);
  constexpr size_t kFewHoles = 4;
  std::array<uint32_t, kFewHoles> holesAt{};
  size_t holesSeen = 0;
  std::vector<uint32_t> movedTo;
  if (renumber && l.holes > kFewHoles) movedTo.resize(extent);
  Id* const keys = l.keys.data();
  size_t* const hashes = l.hashes.data();
  Id* const valuesAt = values ? values->data() : nullptr;
  uint32_t* const moved = movedTo.empty() ? nullptr : movedTo.data();
  // The keys before the first hole stay where they are.
  size_t w = 0;
  if (!flags && !moved)
    while (w < extent && keys[w]) ++w;
  for (size_t r = w; r < extent; ++r) {
    if (!keys[r]) {
      if (holesSeen < kFewHoles) holesAt[holesSeen] = static_cast<uint32_t>(r);
      ++holesSeen;
      continue;
    }
    if (w != r) {
      keys[w] = std::move(keys[r]);
      hashes[w] = hashes[r];
      if (valuesAt) valuesAt[w] = std::move(valuesAt[r]);
    }
    if (flags) stillUnindexed.push_back(l.unindexedAt(r));
    if (moved) moved[r] = static_cast<uint32_t>(w);
    ++w;
  }
  // What lies past `w` is holes and moved-from keys: nothing left to let go of.
  l.keys.resize(w);
  l.hashes.resize(w);
  if (values) values->resize(w);
  if (flags) l.isUnindexed = std::move(stillUnindexed);
  if (l.keys.capacity() > 2 * w + 16) {
    // Gives back what a table shrunk well below its peak no longer needs (the peak is kept, for
    // growing back to it).
    l.keys.shrink_to_fit();
    l.hashes.shrink_to_fit();
    if (values) values->shrink_to_fit();
    l.nominal = static_cast<uint32_t>(l.keys.capacity());
  }
  l.holes = 0;
  l.first = 0;
  l.runs = 0;
  l.live.stop();
  if (flags) {
    l.unindexed.clear();
    for (size_t p = 0; p < w; ++p)
      if (l.isUnindexed[p]) l.unindexed.push_back(static_cast<uint32_t>(p));
    if (l.unindexedCount == 0) dropUnindexed(l);
  }
  if (!renumber || (movedTo.empty() && holesSeen > kFewHoles)) {
    reindex(l);
  } else if (!movedTo.empty()) {
    for (uint32_t& slot : l.slots)
      if (slot != 0) slot = movedTo[slot - 1] + 1;
  } else {
    // A slot holds its position + 1 (0 when empty); each hole before it moved it down by one.
    // The last hole first, so that a slot already moved is still past every hole before it.
    for (size_t h = holesSeen; h-- > 0;) {
      const uint32_t past = holesAt[h] + 1;
      for (uint32_t& slot : l.slots) slot -= slot > past ? 1u : 0u;
    }
  }
}

void KeyTable::reindex() {
  if (layout_) reindex(own());
}

void KeyTable::rehash(bool keepUnindexed) {
  if (!layout_) return;
  Layout& l = own();
  for (size_t i = 0; i < l.keys.size(); ++i)
    if (l.keys[i]) l.hashes[i] = l.keys[i]->hash();
  if (!keepUnindexed) dropUnindexed(l);
  reindex(l);
}

bool KeyTable::rehashAt(size_t i) {
  if (!layout_ || i >= layout_->keys.size() || !layout_->keys[i]) return false;
  if (layout_->unindexedAt(i)) {
    const size_t h = layout_->keys[i]->hash();
    Layout& l = own();
    l.hashes[i] = h;
    l.isUnindexed[i] = false;
    --l.unindexedCount;
    if (l.unindexedCount == 0 || l.unindexed.size() > 2 * size_t{l.unindexedCount} + 64) compactUnindexed(l);
    if (!l.slots.empty()) insertSlot(l, i);
    return true;
  }
  const size_t h = layout_->keys[i]->hash();
  if (h == layout_->hashes[i]) return false;
  Layout& l = own();
  // Out of the index where its old hash put it, then in where the new one does.
  if (!l.slots.empty()) eraseSlot(l, i);
  l.hashes[i] = h;
  if (!l.slots.empty()) insertSlot(l, i);
  return true;
}

void KeyTable::reindex(Layout& l) {
  if (l.keys.size() <= kIndexThreshold) {
    std::vector<uint32_t>().swap(l.slots);
    return;
  }
  const size_t cap = indexCapacity(l.keys.size() - l.holes);
  if (l.slots.capacity() > cap) std::vector<uint32_t>().swap(l.slots);  // a squeezed table gives back
  l.slots.assign(cap, 0);
  // insertSlot's probe, with the vectors read once: a squeeze for a reader ends here.
  uint32_t* const slots = l.slots.data();
  const size_t* const hashes = l.hashes.data();
  const Id* const keys = l.keys.data();
  const size_t extent = l.keys.size(), mask = cap - 1;
  const bool anyUnindexed = !l.isUnindexed.empty();
  for (size_t i = 0; i < extent; ++i) {
    if (!keys[i] || (anyUnindexed && l.unindexedAt(i))) continue;
    size_t s = spread(hashes[i]) & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = static_cast<uint32_t>(i + 1);
  }
}

}  // namespace fd::detail
