#include "platform/foundation/values/ContainerHash.h"

#include <cstdint>
#include <unordered_map>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"

namespace fd::detail {

namespace {

// Deep enough to tell apart containers that differ inside nested ones; the bound is also what
// ends the walk of a graph that holds itself, and it keeps equal graphs of different shapes
// (one loop against two) hashing alike: both unfold to the same tree down to it.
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
  std::unordered_map<HashKey, Kept, HashKeyHasher> hashes;
  unsigned users = 0;
};

HashMemo& hashMemo() {
  thread_local HashMemo memo;
  return memo;
}

void enter(HashMemo& memo) { ++memo.users; }

void leave(HashMemo& memo) {
  if (--memo.users) return;
  // A large table is let go rather than cleared: clearing costs its bucket count, and small
  // computations follow large ones.
  if (memo.hashes.bucket_count() > 1024) memo.hashes = {};
  else memo.hashes.clear();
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

// The hash of a container from its elements' hashes `depth` levels down; the count alone at 0.
size_t elementsHash(const Kind& k, unsigned depth, HashMemo& memo) {
  if (k.array) {
    if (depth == 0) return mixBits(kArraySeed + k.array->count());
    const Contents elements = k.array->objects();
    uint64_t h = mixBits(kArraySeed + elements.size());
    for (const Id& e : elements) h = mixBits(h + hashAt(e, depth - 1, memo) * kOdd);
    return h;
  }
  if (k.set) {
    if (depth == 0) return mixBits(kSetSeed + k.set->count());
    const std::vector<Id>& members = k.set->objects();
    uint64_t sum = 0;  // in any order
    for (const Id& e : members) sum += mixBits(hashAt(e, depth - 1, memo));
    return mixBits(mixBits(kSetSeed + members.size()) + sum);
  }
  if (depth == 0) return mixBits(kDictionarySeed + k.dictionary->count());
  const Dictionary::KeysAndValues entries = k.dictionary->keysAndValues();
  uint64_t sum = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    sum += mixBits(hashAt(entries.keys[i], depth - 1, memo) * kOdd + mixBits(hashAt(entries.values[i], depth - 1, memo)));
  }
  return mixBits(mixBits(kDictionarySeed + entries.size()) + sum);
}

size_t hashAt(const Id& object, unsigned depth, HashMemo& memo) {
  const Kind k = kindOf(*object);
  if (!k.container()) return object->hash();
  if (depth == 0) return elementsHash(k, 0, memo);
  const HashKey key{object.get(), depth};
  if (auto it = memo.hashes.find(key); it != memo.hashes.end()) return it->second.hash;
  const size_t h = elementsHash(k, depth, memo);
  memo.hashes.emplace(key, HashMemo::Kept{h, object});
  return h;
}

}  // namespace

size_t containerHash(const Object& container) {
  const Kind k = kindOf(container);
  if (!k.container()) return container.hash();
  HashMemo& memo = hashMemo();
  // Inside a scope the container itself may be met again; outside, only its parts can be.
  if (memo.users > 0) {
    if (Id self = std::const_pointer_cast<Object>(container.weak_from_this().lock())) {
      MemoUse use(memo);
      return hashAt(self, kHashDepth, memo);
    }
  }
  MemoUse use(memo);
  return elementsHash(k, kHashDepth, memo);
}

HashScope::HashScope() { enter(hashMemo()); }

HashScope::~HashScope() { leave(hashMemo()); }

}  // namespace fd::detail
