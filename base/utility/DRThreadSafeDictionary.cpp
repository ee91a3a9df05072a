#include "base/utility/DRThreadSafeDictionary.h"

#include "base/foundation/Dictionary+DUDer.h"
#include "base/foundation/MutableDictionary+DUDer.h"
#include "platform/foundation/values/Number.h"

namespace base {

RT_IMPLEMENT(DRThreadSafeDictionary) {}

// The bodies below that take the dictionary's lock hold it throughout: the platform
// dictionary's operations they call take the same (recursive) lock again. Another dictionary
// given as an argument is read before the lock is taken.

// ---- initialisers

Ref<DRThreadSafeDictionary> DRThreadSafeDictionary::create() { return rt::make<DRThreadSafeDictionary>(); }

Ref<DRThreadSafeDictionary> DRThreadSafeDictionary::dictionaryWithCapacity(size_t capacity) {
  auto d = create();
  d->table_.reserve(capacity);
  if (capacity > 0) d->values_.own().reserve(capacity);
  return d;
}

Ref<DRThreadSafeDictionary> DRThreadSafeDictionary::dictionaryWithObjectsForKeys(const std::vector<rt::Id>& objects,
                                                                                 const std::vector<rt::Id>& keys) {
  auto d = create();
  d->setDictionary(*fd::Dictionary::dictionaryWithObjectsForKeys(objects, keys));
  return d;
}

Ref<DRThreadSafeDictionary> DRThreadSafeDictionary::dictionaryWithDictionary(const fd::Dictionary& dictionary,
                                                                             bool copyItems) {
  auto d = create();
  if (!copyItems) {
    d->setDictionary(dictionary);
    return d;
  }
  const auto entries = dictionary.keysAndValues();
  for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry)
    d->setObjectForKey(entries.valueAt(entry)->copy(), *entry);
  return d;
}

// ---- reading

std::pair<std::vector<rt::Id>, std::vector<rt::Id>> DRThreadSafeDictionary::getObjectsAndKeys() const {
  const auto entries = keysAndValues();
  return {entries.values.copy(), entries.keys.copy()};
}

Ref<fd::Array> DRThreadSafeDictionary::objectsForKeys(const std::vector<rt::Id>& keys, const rt::Id& marker) const {
  std::vector<rt::Id> found;
  found.reserve(keys.size());
  fd::detail::ContainerScope scope(lock());
  for (const auto& key : keys) {
    rt::Id object = key ? objectForKey(key) : nullptr;
    found.push_back(object ? object : marker);
  }
  return fd::Array::create(std::move(found));
}

Ref<fd::Array> DRThreadSafeDictionary::keysSortedByValueUsingCompare() const {
  return keysSortedByValueUsingComparator(fd::Array::naturalOrder);
}

Ref<fd::Array> DRThreadSafeDictionary::keysSortedByValueUsingComparator(uint32_t, const fd::Comparator& cmp) const {
  return keysSortedByValueUsingComparator(cmp);  // every sort here is stable
}

std::vector<rt::Id> DRThreadSafeDictionary::keysOfEntriesPassingTest(const TestBlock& test) const {
  return keysOfEntriesPassingTest(0, test);
}

std::vector<rt::Id> DRThreadSafeDictionary::keysOfEntriesPassingTest(uint32_t options, const TestBlock& test) const {
  std::vector<rt::Id> keys;
  fd::detail::ContainerScope scope(lock());
  // The keys as they stand, held apart without a copy: a test that changes the dictionary
  // (removing the entry it is given, say) makes the dictionary copy its table for itself and
  // leaves these where they are. Each value is held for its test, which may remove its entry.
  const fd::detail::KeyTable walked = table_;
  bool stop = false;
  auto visit = [&](size_t i) {
    const rt::Id& key = walked.keyAt(i);
    rt::Id value;
    if (table_.sharesStorageWith(walked)) {
      value = (*values_)[i];
    } else {
      // Changed by a test: an entry removed since is not tested.
      const size_t at = table_.find(*key, walked.hashAt(i));
      if (at == fd::detail::KeyTable::npos) return;
      value = (*values_)[at];
    }
    if (test(key, value, stop)) keys.push_back(key);
  };
  // Key to key, the holes removals left stepped over, so that a test that stops at once costs
  // one step however many were removed.
  constexpr size_t npos = fd::detail::KeyTable::npos;
  if (options & fd::EnumerationReverse) {
    for (size_t i = walked.lastPosition(); i != npos && !stop; i = walked.previousPosition(i)) visit(i);
  } else {
    for (size_t i = walked.firstPosition(); i != npos && !stop; i = walked.nextPosition(i)) visit(i);
  }
  return keys;
}

Ref<fd::Dictionary> DRThreadSafeDictionary::dictionary() const {
  auto plain = rt::make<fd::Dictionary>();
  withLock([&] { copyStorage(*plain, *this); });
  return plain;
}

Ref<fd::Dictionary> DRThreadSafeDictionary::entriesForKeys(const std::vector<rt::Id>& keys) const {
  return base::entriesForKeys(*this, keys);
}

std::optional<String> DRThreadSafeDictionary::jsonStringEncoded() const { return base::jsonStringEncoded(*dictionary()); }

std::optional<String> DRThreadSafeDictionary::jsonPrettyStringEncoded() const {
  return base::jsonPrettyStringEncoded(*dictionary());
}

// ---- changing

void DRThreadSafeDictionary::setObjectForKeyedSubscript(rt::Id object, rt::Id key) {
  fd::detail::ContainerScope scope(lock());
  if (object) setObjectForKey(std::move(object), std::move(key));
  else if (key) removeObjectForKey(key);
}

rt::Id DRThreadSafeDictionary::popObjectForKey(const rt::Id& key) { return base::popObjectForKey(*this, key); }

Ref<fd::Dictionary> DRThreadSafeDictionary::popEntriesForKeys(const std::vector<rt::Id>& keys) {
  return base::popEntriesForKeys(*this, keys);
}

// ---- equality and copies

bool DRThreadSafeDictionary::isEqual(const rt::Object* other) const {
  if (other == this) return true;
  auto* that = dynamic_cast<const DRThreadSafeDictionary*>(other);
  if (!that) return false;
  return fd::Dictionary::isEqualToDictionary(*that);  // reads the two dictionaries one after the other
}

rt::Id DRThreadSafeDictionary::copy() const { return dictionaryWithDictionary(*this); }

rt::Id DRThreadSafeDictionary::mutableCopy() const { return copy(); }

}  // namespace base
