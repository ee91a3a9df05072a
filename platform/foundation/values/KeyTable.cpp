#include "platform/foundation/values/KeyTable.h"

#include <atomic>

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

const std::vector<Id>& KeyTable::keys() const {
  static const std::vector<Id>& none = *new std::vector<Id>();
  return layout_ ? layout_->keys : none;
}

KeyTable::KeyTable(const KeyTable& other) : layout_(other.layout_) {
  if (layout_) layout_->holders.fetch_add(1, std::memory_order_relaxed);
}

KeyTable& KeyTable::operator=(const KeyTable& other) {
  if (other.layout_) other.layout_->holders.fetch_add(1, std::memory_order_relaxed);
  release();
  layout_ = other.layout_;
  return *this;
}

KeyTable& KeyTable::operator=(KeyTable&& other) noexcept {
  if (this != &other) {
    release();
    layout_ = std::exchange(other.layout_, nullptr);
  }
  return *this;
}

void KeyTable::release() noexcept {
  Layout* l = std::exchange(layout_, nullptr);
  // Release: this holder's reads happen before the last holder deletes or writes the layout.
  if (l && l->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    releaseElements(l->keys);  // a long nest of sets goes without a release running down it
    delete l;
  }
}

KeyTable::Layout& KeyTable::own() {
  if (!layout_) {
    layout_ = new Layout();
  } else if (layout_->holders.load(std::memory_order_acquire) > 1) {
    auto* copy = new Layout(*layout_);
    release();
    layout_ = copy;
  }
  return *layout_;
}

template <class Eq> size_t KeyTable::probe(size_t hash, Eq eq) const {
  if (!layout_) return npos;
  const Layout& l = *layout_;
  if (l.slots.empty()) {
    for (size_t i = 0; i < l.keys.size(); ++i) {
      if (l.hashes[i] == hash && eq(l.keys[i])) return i;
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
      if (l.isUnindexed[i] && l.hashes[i] == hash && eq(l.keys[i])) return i;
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
}

void KeyTable::insertSlot(Layout& l, size_t pos) {
  const size_t mask = l.slots.size() - 1;
  size_t s = spread(l.hashes[pos]) & mask;
  while (l.slots[s] != 0) s = (s + 1) & mask;
  l.slots[s] = static_cast<uint32_t>(pos + 1);
}

void KeyTable::append(Id key, size_t hash) {
  Layout& l = own();
  l.keys.push_back(std::move(key));
  l.hashes.push_back(hash);
  if (l.slots.empty()) {
    if (l.keys.size() > kIndexThreshold) reindex(l);
  } else if (l.keys.size() * 2 > l.slots.size()) {
    reindex(l);
  } else {
    insertSlot(l, l.keys.size() - 1);
  }
}

void KeyTable::appendUnindexed(Id key, size_t hash) {
  Layout& l = own();
  const size_t at = l.keys.size();
  l.keys.push_back(std::move(key));
  l.hashes.push_back(hash);
  l.isUnindexed.resize(l.keys.size(), false);
  l.isUnindexed[at] = true;
  l.unindexed.push_back(static_cast<uint32_t>(at));
  ++l.unindexedCount;
  if (l.slots.empty() ? l.keys.size() > kIndexThreshold : l.keys.size() * 2 > l.slots.size()) reindex(l);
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

void KeyTable::eraseAt(size_t i) {
  Layout& l = own();
  l.keys.erase(l.keys.begin() + static_cast<ptrdiff_t>(i));
  l.hashes.erase(l.hashes.begin() + static_cast<ptrdiff_t>(i));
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
  if (!l.slots.empty()) reindex(l);
}

void KeyTable::clear() { release(); }

void KeyTable::reindex() {
  if (layout_) reindex(own());
}

void KeyTable::rehash(bool keepUnindexed) {
  if (!layout_) return;
  Layout& l = own();
  for (size_t i = 0; i < l.keys.size(); ++i) l.hashes[i] = l.keys[i]->hash();
  if (!keepUnindexed) dropUnindexed(l);
  reindex(l);
}

bool KeyTable::rehashAt(size_t i) {
  if (!layout_ || i >= layout_->keys.size()) return false;
  if (layout_->unindexedAt(i)) {
    const size_t h = layout_->keys[i]->hash();
    Layout& l = own();
    l.hashes[i] = h;
    l.isUnindexed[i] = false;
    --l.unindexedCount;
    if (l.unindexedCount == 0 || l.unindexed.size() > 2 * l.unindexedCount + 64) compactUnindexed(l);
    if (!l.slots.empty()) insertSlot(l, i);
    return true;
  }
  const size_t h = layout_->keys[i]->hash();
  if (h == layout_->hashes[i]) return false;
  Layout& l = own();
  if (!l.slots.empty()) {
    // Out of the index where its old hash put it (linear probing: the slots after the hole
    // that were displaced past it move back), then in where the new one does.
    const size_t mask = l.slots.size() - 1;
    size_t hole = spread(l.hashes[i]) & mask;
    while (l.slots[hole] != i + 1) hole = (hole + 1) & mask;
    for (size_t s = (hole + 1) & mask; l.slots[s] != 0; s = (s + 1) & mask) {
      const size_t home = spread(l.hashes[l.slots[s] - 1]) & mask;
      const bool movesBack = s > hole ? (home <= hole || home > s) : (home <= hole && home > s);
      if (!movesBack) continue;
      l.slots[hole] = l.slots[s];
      hole = s;
    }
    l.slots[hole] = 0;
  }
  l.hashes[i] = h;
  if (!l.slots.empty()) insertSlot(l, i);
  return true;
}

void KeyTable::reindex(Layout& l) {
  if (l.keys.size() <= kIndexThreshold) {
    l.slots.clear();
    return;
  }
  size_t cap = 16;
  while (cap < l.keys.size() * 2 + 2) cap <<= 1;
  l.slots.assign(cap, 0);
  for (size_t i = 0; i < l.keys.size(); ++i)
    if (!l.unindexedAt(i)) insertSlot(l, i);
}

}  // namespace fd::detail
