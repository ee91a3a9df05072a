#include "platform/foundation/values/ContainerHash.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/values/ValueHashMemo.h"

namespace fd::detail {

struct KeptHashOf {
  static KeptHash* of(const Object& o) {
    const Class* c = o.getClass();
    if (c == Array::classObject()) return &static_cast<const Array&>(o).keptHash_;
    if (c == Set::classObject()) return &static_cast<const Set&>(o).keptHash_;
    if (c == Dictionary::classObject()) return &static_cast<const Dictionary&>(o).keptHash_;
    return nullptr;
  }
};

namespace {

// A container that reaches no loop is hashed whole: its unfolding is a finite tree, which equal
// containers share. One that reaches a loop unfolds without end; it is hashed down to this
// depth (parts that reach no loop, whole), which keeps equal graphs of different shapes (one
// loop against two) hashing alike. Reaching a loop is itself shared by equal containers.
constexpr unsigned kHashDepth = 4;

// Each kind of container its own seed: an array never equals a set or a dictionary.
constexpr uint64_t kArraySeed = 0x6a09e667f3bcc908ULL;
constexpr uint64_t kSetSeed = 0xbb67ae8584caa73bULL;
constexpr uint64_t kDictionarySeed = 0x3c6ef372fe94f82bULL;
constexpr uint64_t kOdd = 0x9e3779b97f4a7c15ULL;

uint64_t mixBits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

struct HashKey {
  const Object* object;
  unsigned depth;
  bool operator==(const HashKey&) const = default;
};

struct HashKeyHasher {
  size_t operator()(const HashKey& k) const {
    return static_cast<size_t>(mixBits(reinterpret_cast<uintptr_t>(k.object) + k.depth));
  }
};

struct HashMemo {
  struct Kept {
    size_t hash;
    Id keep;  // so that no other object takes the address while the memo lives
  };
  struct Whole {
    size_t hash = 0;
    bool loops = false;  // reaches a loop: `hash` is not used
    bool done = false;   // false while its parts are being hashed
    bool fixed = false;  // reaches nothing that can change
    bool changing = false;  // reaches a container still being filled: kept for this scope only
    bool mutableParts = false;  // reaches a mutable container, string or data, or a loop
    Id keep;
    uint32_t readers = 0;  // the containers kept that read it (ReaderLink, 1-based; 0: none)
  };
  std::unordered_map<const Object*, Whole> whole;
  // Hashes of long immutable strings and data, which a hash reads whole: one held by many
  // containers is read once.
  std::unordered_map<const Object*, Kept> leaves;
  std::unordered_map<HashKey, Kept, HashKeyHasher> hashes;  // of containers that reach a loop, by depth
  std::vector<const Object*> open;  // containers whose hash is being worked out, outermost first
  unsigned users = 0;
  // A memo kept across scopes: containers still being filled, and the entries that reached one,
  // dropped when the outermost scope within ends.
  bool kept = false;
  std::unordered_set<const Object*> unfinished;
  std::vector<const Object*> changing;
  // In a memo kept across scopes: the containers whose hash read each object (a part of
  // theirs), as lists through `readerLinks` whose first link a container's entry keeps and
  // `leafReaders` keeps for other objects; and those that reach something mutable. So what an
  // object's change reaches can be dropped alone (KeptHashes::refreshAfter).
  struct ReaderLink {
    const Object* container;
    uint32_t next;
  };
  std::vector<ReaderLink> readerLinks;
  std::unordered_map<const Object*, uint32_t> leafReaders;
  std::vector<const Object*> mutableReaders;
  void addReader(uint32_t& first, const Object* container) {
    readerLinks.push_back({container, first});
    first = static_cast<uint32_t>(readerLinks.size());
  }
  void dropReaders() {
    readerLinks.clear();
    leafReaders.clear();
    mutableReaders.clear();
  }
};

// The memo of this thread: its own, or that of the innermost KeptHashes.
HashMemo*& currentMemo() {
  thread_local HashMemo base;
  thread_local HashMemo* memo = &base;
  return memo;
}

HashMemo& hashMemo() { return *currentMemo(); }

// Values whose hash never changes, so that a container holding them may keep its own.
bool fixedValue(const Object& o) {
  const Class* c = o.getClass();
  return c == StringObject::classObject() || c == Number::classObject() || c == DecimalNumber::classObject() ||
         c == Null::classObject() || c == Date::classObject() || c == Data::classObject() ||
         c == ValueBox::classObject();
}

// A string or data of any kind (mutable ones, subclasses): walks the classes rather than casting,
// which compares type names across libraries.
bool stringOrData(const Object& o) {
  for (const Class* c = o.getClass(); c; c = c->superclass())
    if (c == StringObject::classObject() || c == Data::classObject()) return true;
  return false;
}

void enter(HashMemo& memo) { ++memo.users; }

template <class Table> void dropTable(Table& table) {
  if (table.empty()) return;  // clearing would still wipe every bucket
  if (table.bucket_count() > 1024) Table().swap(table);
  else table.clear();
}

void dropChanging(HashMemo& memo) {
  for (const Object* o : memo.changing) memo.whole.erase(o);
  memo.changing.clear();
  dropTable(memo.hashes);  // of containers reaching loops, which may reach them
}

void leave(HashMemo& memo) {
  if (--memo.users) {
    if (memo.kept && memo.users == 1 && !memo.changing.empty()) dropChanging(memo);
    return;
  }
  // A large table is let go rather than cleared: clearing costs its bucket count, and small
  // computations follow large ones. Assigning `{}` would keep the buckets, so it is swapped out.
  dropTable(memo.hashes);
  dropTable(memo.whole);
  dropTable(memo.leaves);
}

class MemoUse {
 public:
  explicit MemoUse(HashMemo& memo) : memo_(memo) { enter(memo_); }
  ~MemoUse() { leave(memo_); }
  MemoUse(const MemoUse&) = delete;
  MemoUse& operator=(const MemoUse&) = delete;

 private:
  HashMemo& memo_;
};

struct Kind {
  const Array* array = nullptr;
  const Dictionary* dictionary = nullptr;
  const Set* set = nullptr;
  bool container() const { return array || dictionary || set; }
};

Kind kindOf(const Object& o) {
  Kind k;
  if ((k.array = dynamic_cast<const Array*>(&o))) return k;
  if ((k.dictionary = dynamic_cast<const Dictionary*>(&o))) return k;
  k.set = dynamic_cast<const Set*>(&o);
  return k;
}

size_t hashAt(const Id& object, unsigned depth, HashMemo& memo);

// Strings and data from this many bytes on are read once per memo; a mutable one may change
// between hashes, so it is read (and counted) each time.
constexpr size_t kLongLeaf = 128;

// The bytes a hash of `o` reads: all of a string's or a data's, none of other leaves'.
size_t bytesHashed(const Object& o) {
  if (auto* text = dynamic_cast<const StringObject*>(&o)) return 2 * text->string().length();
  if (auto* data = dynamic_cast<const Data*>(&o)) return data->length();
  return 0;
}

// The hash of anything but a container.
size_t leafHash(const Object& o, HashMemo& memo) {
  const size_t bytes = bytesHashed(o);
  if (bytes == 0) return o.hash();
  const Class* c = o.getClass();
  const bool immutable = c == StringObject::classObject() || c == Data::classObject();
  if (!immutable || bytes < kLongLeaf) {
    if (!immutable && !hashRemembered(o))
      chargeBytesRead(bytes);
    return o.hash();
  }
  if (auto it = memo.leaves.find(&o); it != memo.leaves.end()) return it->second.hash;
  chargeBytesRead(bytes);
  const size_t h = o.hash();
  memo.leaves.emplace(&o, HashMemo::Kept{h, std::const_pointer_cast<Object>(o.self())});
  return h;
}

// The hash of a container from its elements' hashes `depth` levels down; the count alone at 0.
size_t elementsHash(const Kind& k, unsigned depth, HashMemo& memo) {
  if (k.array) {
    if (depth == 0) return mixBits(kArraySeed + k.array->count());
    const Contents elements = k.array->objects();
    chargeContainerWork(elements.size());
    uint64_t h = mixBits(kArraySeed + elements.size());
    for (const Id& e : elements) h = mixBits(h + hashAt(e, depth - 1, memo) * kOdd);
    return h;
  }
  if (k.set) {
    if (depth == 0) return mixBits(kSetSeed + k.set->count());
    const Listing members = k.set->objects();
    chargeContainerWork(members.size());
    uint64_t sum = 0;  // in any order
    for (const Id& e : members) sum += mixBits(hashAt(e, depth - 1, memo));
    return mixBits(mixBits(kSetSeed + members.size()) + sum);
  }
  if (depth == 0) return mixBits(kDictionarySeed + k.dictionary->count());
  const Dictionary::KeysAndValues entries = k.dictionary->keysAndValues();
  chargeContainerWork(2 * entries.size());
  uint64_t sum = 0;
  for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
    sum += mixBits(hashAt(*key, depth - 1, memo) * kOdd + mixBits(hashAt(entries.valueAt(key), depth - 1, memo)));
  }
  return mixBits(mixBits(kDictionarySeed + entries.size()) + sum);
}

size_t hashAt(const Id& object, unsigned depth, HashMemo& memo) {
  const Kind k = kindOf(*object);
  if (!k.container()) return leafHash(*object, memo);
  if (KeptHash* kept = KeptHashOf::of(*object))
    if (auto h = kept->get()) return *h;
  // Everything reached here was walked whole first.
  if (auto w = memo.whole.find(object.get()); w != memo.whole.end() && w->second.done && !w->second.loops)
    return w->second.hash;
  if (depth == 0) return elementsHash(k, 0, memo);
  const HashKey key{object.get(), depth};
  if (auto it = memo.hashes.find(key); it != memo.hashes.end()) return it->second.hash;
  const size_t h = elementsHash(k, depth, memo);
  memo.hashes.emplace(key, HashMemo::Kept{h, object});
  return h;
}

// One container being walked whole: its parts (a dictionary's keys and values in turn) folded
// into the hash one by one.
struct Visit {
  const Object* object;
  Kind kind;
  Listing first, second;
  Listing::const_iterator at;  // the element, or the key, that part `next` is (or is the value of)
  size_t next = 0;
  uint64_t acc = 0;
  uint64_t key = 0;
  bool loops = false;
  bool fixed;
  bool changing = false;
  bool mutableParts;

  Visit(const Object* o, const Kind& k) : Visit(o, k, partsOf(k)) {}
  Visit(const Object* o, const Kind& k, std::pair<Listing, Listing>&& parts)
      : object(o), kind(k), first(std::move(parts.first)), second(std::move(parts.second)), at(first.begin()),
        fixed(KeptHashOf::of(*o) != nullptr), mutableParts(!fixed) {
    if (k.array) acc = mixBits(kArraySeed + first.size());
    chargeContainerWork(count());
  }
  // A dictionary's keys and values read at one moment.
  static std::pair<Listing, Listing> partsOf(const Kind& k) {
    if (k.array) return {Listing(k.array->objects()), Listing()};
    if (k.set) return {k.set->objects(), Listing()};
    Dictionary::KeysAndValues entries = k.dictionary->keysAndValues();
    return {std::move(entries.keys), std::move(entries.values)};
  }
  size_t count() const { return first.size() + second.size(); }
  /// Part `next`: the next element, or a dictionary's next key and then its value.
  const Id& part() const {
    if (kind.dictionary && next % 2) return second.atPosition(at.position());
    return *at;
  }
  void fold(uint64_t h) {
    if (kind.array) acc = mixBits(acc + h * kOdd);
    else if (kind.set) acc += mixBits(h);
    else if (next % 2 == 0) key = h;
    else acc += mixBits(key * kOdd + mixBits(h));
    if (!kind.dictionary || next % 2) ++at;
    ++next;
  }
  uint64_t result() const {
    if (kind.array) return acc;
    return mixBits(mixBits((kind.set ? kSetSeed : kDictionarySeed) + first.size()) + acc);
  }
};

// Walks `root` and everything it reaches, depth first without recursion (lists nest deep),
// marking each container with its whole hash or with reaching a loop.
const HashMemo::Whole& wholeHash(const Object& root, const Kind& rootKind, Id keep, HashMemo& memo) {
  std::vector<Visit> stack;
  // Each container is read (which counts towards a limit, and may throw) before it is marked.
  stack.emplace_back(&root, rootKind);
  stack.back().changing = memo.unfinished.count(&root) != 0;
  memo.whole[&root] = HashMemo::Whole{0, false, false, false, false, false, std::move(keep)};
  try {
    for (;;) {
      Visit& v = stack.back();
      if (v.next < v.count()) {
        Id part = v.part();
        const Kind k = kindOf(*part);
        if (!k.container()) {
          const bool fixedPart = fixedValue(*part);
          v.fixed = v.fixed && fixedPart;
          if (!fixedPart && memo.kept) {
            if (stringOrData(*part))
              v.mutableParts = true;
            else
              memo.addReader(memo.leafReaders[part.get()], v.object);
          }
          v.fold(leafHash(*part, memo));
          continue;
        }
        if (KeptHash* kept = KeptHashOf::of(*part)) {
          if (auto h = kept->get()) {
            v.fold(*h);
            continue;
          }
        }
        auto it = memo.whole.find(part.get());
        if (it == memo.whole.end()) {
          const Object* object = part.get();
          stack.emplace_back(object, k);
          stack.back().changing = memo.unfinished.count(object) != 0;
          memo.whole.emplace(object, HashMemo::Whole{0, false, false, false, false, false, std::move(part)});
          continue;
        }
        if (!it->second.done || it->second.loops) v.loops = true;
        v.changing = v.changing || it->second.changing || memo.unfinished.count(part.get()) != 0;
        v.fixed = v.fixed && it->second.fixed;
        v.mutableParts = v.mutableParts || it->second.mutableParts;
        if (memo.kept) memo.addReader(it->second.readers, v.object);
        v.fold(it->second.hash);
        continue;
      }
      HashMemo::Whole& w = memo.whole[v.object];
      w.hash = v.result();
      w.loops = v.loops;
      w.fixed = v.fixed && !v.loops && !v.changing;
      w.changing = v.changing;
      w.mutableParts = v.mutableParts || v.loops;
      if (w.changing) memo.changing.push_back(v.object);
      if (memo.kept && w.mutableParts) memo.mutableReaders.push_back(v.object);
      w.done = true;
      if (w.fixed) KeptHashOf::of(*v.object)->set(w.hash);
      stack.pop_back();
      if (stack.empty()) return w;
      stack.back().loops |= w.loops;
      stack.back().changing |= w.changing;
      stack.back().mutableParts |= w.mutableParts;
      stack.back().fixed = stack.back().fixed && w.fixed;
      if (memo.kept) memo.addReader(w.readers, stack.back().object);
      stack.back().fold(w.hash);
    }
  } catch (...) {
    for (const Visit& v : stack) memo.whole.erase(v.object);
    throw;
  }
}

}  // namespace

size_t containerHash(const Object& container) {
  const Kind k = kindOf(container);
  if (!k.container()) return container.hash();
  if (KeptHash* kept = KeptHashOf::of(container))
    if (auto h = kept->get()) return *h;
  HashMemo& memo = hashMemo();
  MemoUse use(memo);
  // Asked again while its hash is being worked out, by an element whose own hash reads its
  // holder: the count, which every such question in every context answers alike.
  auto known = memo.whole.find(&container);
  const bool walking = known != memo.whole.end() && !known->second.done;
  if (walking || std::find(memo.open.begin(), memo.open.end(), &container) != memo.open.end())
    return elementsHash(k, 0, memo);
  memo.open.push_back(&container);
  struct Close {
    std::vector<const Object*>& open;
    ~Close() { open.pop_back(); }
  } close{memo.open};
  Id self = std::const_pointer_cast<Object>(container.weak_from_this().lock());
  const HashMemo::Whole& whole =
      known != memo.whole.end() ? known->second : wholeHash(container, k, self, memo);
  if (!whole.loops) return whole.hash;
  return self ? hashAt(self, kHashDepth, memo) : elementsHash(k, kHashDepth, memo);
}

void forgetKeptHash(const Object& container) {
  if (KeptHash* kept = KeptHashOf::of(container)) kept->reset();
}

HashScope::HashScope() { enter(hashMemo()); }

HashScope::~HashScope() { leave(hashMemo()); }

namespace {

struct KeptMemo {
  HashMemo memo;
  HashMemo* outer;
};

}  // namespace

KeptHashes::KeptHashes() {
  auto* kept = new KeptMemo{HashMemo{}, currentMemo()};
  enter(kept->memo);  // held until it ends or forgets: HashScopes within never clear it
  kept->memo.kept = true;
  currentMemo() = &kept->memo;
  memo_ = kept;
}

KeptHashes::~KeptHashes() {
  auto* kept = static_cast<KeptMemo*>(memo_);
  currentMemo() = kept->outer;
  delete kept;
}

void KeptHashes::setUnfinished(const Object& container, bool unfinished) {
  if (!kept_) return;
  HashMemo& memo = static_cast<KeptMemo*>(memo_)->memo;
  if (unfinished) memo.unfinished.insert(&container);
  else memo.unfinished.erase(&container);
}

void KeptHashes::refresh() {
  if (!kept_) return;
  HashMemo& memo = static_cast<KeptMemo*>(memo_)->memo;
  if (memo.users != 1 || !memo.open.empty()) return;  // hashing is under way
  memo.changing.clear();
  memo.dropReaders();
  dropTable(memo.hashes);
  dropTable(memo.whole);
  dropTable(memo.leaves);
}

void KeptHashes::refreshAfter(std::span<const Object* const> changed, const Object* own) {
  if (!kept_) return;
  HashMemo& memo = static_cast<KeptMemo*>(memo_)->memo;
  if (memo.users != 1 || !memo.open.empty()) return;  // hashing is under way
  for (const Object* o : memo.changing) memo.whole.erase(o);
  memo.changing.clear();
  dropTable(memo.hashes);  // of containers reaching loops, which reach something mutable
  for (const Object* o : memo.mutableReaders) memo.whole.erase(o);
  memo.mutableReaders.clear();
  // What read a changed object, what read that, and so on: each container dropped once, with
  // the list of what read it.
  std::vector<uint32_t> lists;
  auto drop = [&](const Object* o) {
    auto entry = memo.whole.find(o);
    if (entry == memo.whole.end()) return;
    lists.push_back(entry->second.readers);
    memo.whole.erase(entry);
  };
  auto dropChanged = [&](const Object* o) {
    if (auto leaf = memo.leafReaders.find(o); leaf != memo.leafReaders.end()) {
      lists.push_back(leaf->second);
      memo.leafReaders.erase(leaf);
    }
    drop(o);
  };
  for (const Object* o : changed) dropChanged(o);
  if (own) dropChanged(own);
  while (!lists.empty()) {
    uint32_t link = lists.back();
    lists.pop_back();
    for (; link; link = memo.readerLinks[link - 1].next) drop(memo.readerLinks[link - 1].container);
  }
}

void KeptHashes::forget() {
  if (!kept_) return;
  kept_ = false;
  HashMemo& memo = static_cast<KeptMemo*>(memo_)->memo;
  memo.kept = false;
  memo.unfinished.clear();
  memo.changing.clear();
  memo.dropReaders();
  leave(memo);
}

}  // namespace fd::detail
