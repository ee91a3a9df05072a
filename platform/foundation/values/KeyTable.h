#pragma once
// The key store shared by dictionaries and sets: keys in a flat vector in insertion order,
// searched linearly while small and through an open-addressing index of positions above
// kIndexThreshold entries. The index is built eagerly (never lazily on a const path), and no
// reader changes anything, so that any number of threads may read one table at once.
// A key removed from an indexed table leaves a hole (a null key) where it stood, so that no
// other key moves; each run of holes keeps its two ends in the hashes of its first and last
// place, so that the table's readers step over a run at once, and a bit a place marks where
// keys stand, so that a listing's walk finds the next stretch of keys a word of places at a
// time. Only writers squeeze the holes out: once they outnumber the keys, or when the vectors
// would grow to make room past them; holes at the end are given back as they are made.
// Removal thus stays constant in amortised time, and readers walk past the holes (a listing
// is walked, not indexed).
// Positions (find, keyAt) count the holes; a dictionary keeps its values at the same positions
// and squeezes them with the keys (eraseAt, append, squeeze).
// The keys, hashes and index are shared between tables until one of them changes (copies,
// and the records of one JSON list, all have the same keys): a table costs one pointer. The copy
// a change to a shared table makes is sized by the keys it holds, in room for them and the key the
// change adds, never the room the original was given or grew to: it holds no more than a table of
// the same keys filled one by one. A few holes are copied where they stand, more left behind.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/foundation/Types.h"
#include "platform/foundation/values/ContainerLock.h"
#include "platform/foundation/values/CopyOnWrite.h"
#include "platform/foundation/values/Listing.h"
#include "platform/foundation/values/LiveBits.h"

namespace fd {
class Set;
class Dictionary;
}  // namespace fd

namespace fd::detail {

/// Hashes the keys of a set or dictionary again: for a reader that fills containers after
/// the sets and dictionaries that reach them were made (an archived graph that holds itself).
/// Those appended unindexed (fillListed) stay so, their hashes taken again all the same, unless
/// `indexAll`.
void rehashKeys(Set& set, bool indexAll = true);
void rehashKeys(Dictionary& dictionary, bool indexAll = true);
/// What rehashKeyAt found: the key's hash as it was, taken anew, or another key at its place.
enum class KeyAt : uint8_t { Unchanged, Rehashed, Elsewhere };
/// Hashes again the key at `position` if it is `key`: for a reader whose member finished after
/// the set or dictionary holding it was hashed.
KeyAt rehashKeyAt(Set& set, size_t position, const Object* key);
KeyAt rehashKeyAt(Dictionary& dictionary, size_t position, const Object* key);
/// Fills a set or dictionary with all the members or entries given, equal ones included, each
/// hashed as it stands: for a reader making it while what they reach is still being filled in,
/// when members equal now may differ once it is complete (rehashKeys, then collapseEqual).
/// Those `unindexed` marks (members whose hash is still to be made, all alike) are kept out of
/// the index until their hash is taken again (rehashKeyAt), so that a thousand of them do not
/// each probe past all the others.
void fillListed(Set& set, const std::vector<Id>& members, const std::vector<bool>* unindexed = nullptr);
void fillListed(Dictionary& dictionary, const std::vector<Id>& keys, const std::vector<Id>& values,
                const std::vector<bool>* unindexed = nullptr);
/// Keeps one of each run of equal members or keys, the first, as a set or dictionary made from
/// them would: once every set and dictionary of the graph holds all it lists.
void collapseEqual(Set& set);
void collapseEqual(Dictionary& dictionary);
/// The bytes a set's or dictionary's own storage takes (its key table, and a dictionary's values),
/// not the objects it holds; storage shared with copies is counted whole.
size_t storageBytes(const Set& set);
size_t storageBytes(const Dictionary& dictionary);

class KeyTable {
 public:
  static constexpr size_t kIndexThreshold = 8;
  static constexpr size_t npos = static_cast<size_t>(-1);

  /// The number of keys (holes not counted).
  size_t size() const { return layout_ ? layout_->keys.size() - layout_->holes : 0; }
  bool empty() const { return size() == 0; }
  /// One past the last position: keyAt is valid below it (and null at a hole).
  size_t extent() const { return layout_ ? layout_->keys.size() : 0; }
  bool hasHoles() const { return layout_ && layout_->holes > 0; }
  /// The keys in order, read in place: the table's own vector while it has no holes, walked
  /// past them otherwise.
  Listing contents() const { return listing(layout_ ? &layout_->keys : nullptr); }
  /// `alongside` (a dictionary's values, at this table's positions) at the keys' positions.
  Listing listing(const std::vector<Id>& alongside) const { return listing(&alongside); }
  /// The keys in order, copied.
  std::vector<Id> copyKeys() const;
  /// `alongside` (at this table's positions) at the keys' positions, copied.
  std::vector<Id> copyAlongside(const std::vector<Id>& alongside) const;
  /// The position of the first key, or npos when empty.
  size_t firstPosition() const { return size() == 0 ? npos : layout_->first; }
  /// The position of the last key, or npos when empty.
  size_t lastPosition() const;
  /// The position of the key after (before) the one at `p`, or npos: holes stepped over at once.
  size_t nextPosition(size_t p) const;
  size_t previousPosition(size_t p) const;
  const Id& keyAt(size_t i) const { return layout_->keys[i]; }
  size_t hashAt(size_t i) const { return layout_->hashes[i]; }
  bool indexed() const { return layout_ && !layout_->slots.empty(); }
  /// Whether the two hold the very same keys' storage: neither changed since one was copied
  /// from the other.
  bool sharesStorageWith(const KeyTable& other) const { return layout_.sameAs(other.layout_); }
  /// A table of the same keys in the same order without holes.
  KeyTable withoutHoles() const;

  /// For a change that may move keys (adding `more` keys, 0 or 1), when other tables share this
  /// one: takes a copy sized by its keys (copiedForChange), `valuesFrom` (a dictionary's values at
  /// this table's positions) copied alike into `valuesOut`, and `position` moved with its key. Whether it did: the table is
  /// shared no more once the other holders let go, which they may do on their own threads at any
  /// moment, so the caller goes by this answer rather than by asking again. When it did not, the
  /// table is the writer's own, and `alongside` is copied with copyAsItStands.
  bool copyForChange(size_t more, const std::vector<Id>* valuesFrom = nullptr, std::vector<Id>* valuesOut = nullptr,
                     size_t* position = nullptr);
  /// `alongside` (at this table's positions) copied at the same positions, with the room the keys
  /// have: for a dictionary's values shared while its keys are its own.
  std::vector<Id> copyAsItStands(const std::vector<Id>& alongside) const {
    return copiedWithRoom(alongside, layout_ ? layout_->keys.capacity() : 0);
  }
  /// The bytes the table's storage takes (keys, hashes, index, the marks of its places), not the
  /// keys themselves: what a copy and a change cost in memory.
  size_t bytesHeld() const;
  void reserve(size_t n);
  /// Position of a key isEqual to `key`, or npos.
  size_t find(const Object& key, size_t hash) const;
  /// The positions of the keys stored with `hash`, in the order a search meets them.
  void positionsWithHash(size_t hash, std::vector<size_t>& out) const;
  /// Position of a string key equal to `s`, without boxing `s` (`hash` is `s.hash()`).
  size_t findString(const String& s) const { return findString(s, s.hash()); }
  size_t findString(const String& s, size_t hash) const;
  /// Appends a key known to be absent. `values`, a dictionary's values at this table's
  /// positions, are given room as the keys are (and squeezed with them when room is made by
  /// squeezing out holes); the caller appends the key's value after.
  void append(Id key, size_t hash, std::vector<Id>* values = nullptr);
  /// Appends a key kept out of the index: found only by a search that misses in the index,
  /// one by one, until rehashAt or rehash puts it in.
  void appendUnindexed(Id key, size_t hash);
  bool anyUnindexed() const { return layout_ && layout_->unindexedCount > 0; }
  /// Replaces the key at `i` by an equal one.
  void replaceKey(size_t i, Id key) { own().keys[i] = std::move(key); }
  /// Squeezes out the holes removals left (with `values`, a dictionary's values at these
  /// positions): for a writer about to take every key's position anew.
  void squeeze(std::vector<Id>* values = nullptr) {
    if (!layout_ || layout_->holes == 0) return;
    Layout& l = ownForChange(0, values);
    if (l.holes > 0) squeeze(l, values);
  }
  /// Removes the key at `i` in amortised constant time. `values`, the values a dictionary keeps
  /// at this table's positions, follow: the one at `i` goes, and they are squeezed whenever
  /// the keys are (positions change only then, or when a key at the end goes).
  void eraseAt(size_t i, std::vector<Id>* values = nullptr);
  void clear() { layout_.reset(); }
  /// Builds (or drops) the index to match the current size.
  void reindex();
  /// Takes each key's hash again and rebuilds the index, with every key in it unless
  /// `keepUnindexed`.
  void rehash(bool keepUnindexed = false);
  /// Takes the hash of the key at `i` again, moving it in the index (putting it there if it was
  /// kept out); whether it changed.
  bool rehashAt(size_t i);

 private:
  struct Layout {
    std::vector<Id> keys;
    std::vector<size_t> hashes;
    std::vector<uint32_t> slots;  // position + 1; 0 is empty
    // The positions kept out of the index (appendUnindexed), some perhaps put in since.
    std::vector<uint32_t> unindexed;
    std::vector<bool> isUnindexed;  // by position, as long as the keys once any is kept out
    // Which places hold keys, from the first hole until the holes are squeezed out, for walks.
    LiveBits live;
    // Counts and positions in 32 bits, as the index holds positions: a layout is made for every
    // mutable container, and these keep it to the size it had before the room for holes.
    uint32_t unindexedCount = 0;
    uint32_t holes = 0;  // null keys left by removals, only while indexed
    uint32_t first = 0;  // every position before it is a hole
    uint32_t runs = 0;   // runs of holes, each one or more places long
    // The capacity the keys would have had with no removals since the last squeeze (doubling as
    // they grow), and the largest it has been: room for holes is kept to a sixteenth beyond it,
    // and a table that gave back its room on shrinking grows back to what it held before.
    uint32_t nominal = 0;
    uint32_t peak = 0;
    Layout() = default;
    // A copy at the same positions, holes and all, for the changes that keep every key where it
    // stands (a key replaced or hashed again): the vectors as long as they are, grown from there
    // as a table of these keys filled one by one would grow, not back to the original's room.
    Layout(const Layout& o)
        : keys(o.keys), hashes(o.hashes), slots(o.slots), unindexed(o.unindexed), isUnindexed(o.isUnindexed),
          live(o.live), unindexedCount(o.unindexedCount), holes(o.holes), first(o.first), runs(o.runs),
          nominal(static_cast<uint32_t>(keys.capacity())), peak(filledRoom(nominal)) {}
    Layout(Layout&&) noexcept = default;
    Layout& operator=(const Layout&) = delete;
    // A long nest of sets goes without a release running down it.
    ~Layout();
    bool unindexedAt(size_t i) const { return i < isUnindexed.size() && isUnindexed[i]; }
  };
  template <class T> static std::vector<T> copiedWithRoom(const std::vector<T>& from, size_t room) {
    std::vector<T> copy;
    copy.reserve(std::max(room, from.size()));
    copy.assign(from.begin(), from.end());
    return copy;
  }
  // A copy for a change keeps the holes where they stand while they fill less than 1/kFewHolesShare
  // of the places: as few as an addition to a full table leaves unsqueezed (makeRoom).
  static constexpr size_t kFewHolesShare = 32;
  static constexpr size_t kRoomSteps = 32;
  /// The room a table of `keys` keys filled one by one has: doubling from one.
  static uint32_t filledRoom(size_t keys) { return keys == 0 ? 0 : static_cast<uint32_t>(std::bit_ceil(keys)); }
  /// The room a copy for a change takes for `places` places when it holds `keys` keys: `places`
  /// rounded up to a thirty-second of the room a table of the keys filled one by one has, never
  /// past that room. A copy taken again after a change of a few keys then asks for a block of the
  /// size the previous copy gave back, which the allocator hands out again, rather than one a
  /// place larger each time, which it takes from fresh pages.
  static size_t roomFor(size_t places, size_t keys) {
    const size_t step = std::max<size_t>(filledRoom(keys) / kRoomSteps, 1);
    return (places + step - 1) / step * step;
  }
  /// The layout for changing: made when absent, copied when shared.
  Layout& own() { return layout_.own(); }
  /// The same for a change that may move keys (appending `more`, removing, squeezing), with
  /// copyForChange first; `values` are the caller's own.
  Layout& ownForChange(size_t more, std::vector<Id>* values, size_t* position = nullptr);
  /// `o`'s keys for a change adding `more`, in room for them and those added: where they stand
  /// while the holes are few and that takes no more than a table of the keys filled one by one,
  /// gathered otherwise; `valuesFrom` (at `o`'s positions) copied alike into `valuesOut`, and
  /// `position` moved with its key.
  static Layout copiedForChange(const Layout& o, size_t more, const std::vector<Id>* valuesFrom,
                                std::vector<Id>* valuesOut, size_t* position);
  /// `o`'s keys without its holes, in room for them and `more`, the same way. The index goes with
  /// them, renumbered past the holes, while it is no larger than one built for the keys, and is
  /// built for them otherwise.
  static Layout gathered(const Layout& o, size_t more, const std::vector<Id>* valuesFrom, std::vector<Id>* valuesOut,
                         size_t* position);
  /// `o`'s index with each position moved down past the holes before it.
  static void renumberedIndex(const Layout& o, std::vector<uint32_t>& slots);
  Listing listing(const std::vector<Id>* alongside) const;
  /// Calls f(p, q) for each stretch of keys [p, q) between the holes, in order.
  template <class F> static void forEachStretch(const Layout& l, F f);
  template <class Eq> size_t probe(size_t hash, Eq eq) const;
  static void insertSlot(Layout& l, size_t pos);
  static void eraseSlot(Layout& l, size_t pos);
  static void squeeze(Layout& l, std::vector<Id>* values);
  /// Makes room for one more key: by squeezing out holes, or by growing the vectors.
  static void makeRoom(Layout& l, std::vector<Id>* values);
  static void reserveExactly(Layout& l, std::vector<Id>* values, size_t capacity);
  static void reindex(Layout& l);
  /// The slots an index of `keys` keys has: at most half of them taken.
  static size_t indexCapacity(size_t keys);
  static void dropUnindexed(Layout& l);
  static void compactUnindexed(Layout& l);
  CopyOnWrite<Layout> layout_;
};

}  // namespace fd::detail
