/*
 * Implements an immutable dictionary and its mutable subclass over two parallel stores: a KeyTable
 * holding the keys with their hashes, and a values vector whose entry at each position belongs to
 * the key at that position. Both stores can be shared between dictionaries; before any change,
 * valuesForChange ensures both are this dictionary's own and aligned, and put and erase then
 * change them together. Mutations and locked reads run under the dictionary's lock; readers either
 * share the stores directly (no lock) or take copies under the lock. The detail functions let
 * other code rebuild, rehash or merge equal keys after keys have changed.
 */
#include "platform/foundation/values/Dictionary.h"

#include <algorithm>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/Description.h"
#include "platform/foundation/values/ContainerComparison.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/ContainerHash.h"
#include "platform/foundation/values/ElementRelease.h"
#include "platform/foundation/text/StringObject.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(Dictionary) {
  c.protocol("NSCopying");
  c.protocol("NSMutableCopying");
  c.protocol("NSSecureCoding");
  c.protocol("NSFastEnumeration");
  c.property("count", &Dictionary::count);
}

RT_IMPLEMENT_PLATFORM(MutableDictionary) {}

namespace {

// Raises InvalidArgumentException naming the method and whether the key or the object was nil.
[[noreturn]] void raiseNil(const char* method, bool key) {
  rt::raise(rt::InvalidArgumentException,
            String::format("*** -[NSMutableDictionary %s]: %s cannot be nil", method, key ? "key" : "object"));
}

// Keys are immutable: a mutable string key is copied so that later edits cannot move it.
Id keyCopy(Id key) {
  if (dynamic_cast<const MutableStringObject*>(key.get())) return key->copy();
  return key;
}

}  // namespace

// Each entry goes through put, so a later duplicate key replaces the earlier value while the first
// key object and its position stay; a nil key or value raises, naming its index.
void Dictionary::init(std::vector<Entry> entries) {
  table_.reserve(entries.size());
  detail::HashScope hashes;  // keys share parts
  if (!entries.empty()) values_.own().reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    auto& [k, v] = entries[i];
    if (!k || !v) {
      rt::raise(rt::InvalidArgumentException,
                String::format("*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil %s from objects[%llu]",
                               k ? "object" : "key", static_cast<uint64_t>(i)));
    }
    put(keyCopy(std::move(k)), std::move(v));
  }
}

Ref<Dictionary> Dictionary::create(std::vector<Entry> entries) { return rt::make<Dictionary>(std::move(entries)); }

// Boxes each String key into an object and builds through create, so the same nil checks and key
// copying apply.
Ref<Dictionary> Dictionary::withStrings(std::vector<std::pair<String, Id>> entries) {
  std::vector<Entry> e;
  e.reserve(entries.size());
  for (auto& [k, v] : entries) e.emplace_back(box(std::move(k)), std::move(v));
  return create(std::move(e));
}

// Keys and objects are paired by index; a count mismatch raises before anything is built.
Ref<Dictionary> Dictionary::dictionaryWithObjectsForKeys(const std::vector<Id>& objects, const std::vector<Id>& keys) {
  if (objects.size() != keys.size()) {
    rt::raise(rt::InvalidArgumentException,
              String::format("*** -[NSDictionary initWithObjects:forKeys:]: count of objects (%llu) differs from count of keys (%llu)",
                             static_cast<uint64_t>(objects.size()), static_cast<uint64_t>(keys.size())));
  }
  std::vector<Entry> e;
  e.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) e.emplace_back(keys[i], objects[i]);
  return create(std::move(e));
}

// Every check runs before any state is touched, so a failing call leaves this dictionary
// unchanged. values[i] becomes the value of the model's i-th key.
void Dictionary::adoptKeys(const Dictionary& model, std::vector<Id> values) {
  if (values.size() != model.count()) {
    rt::raise(rt::InvalidArgumentException,
              String::format("*** -[NSDictionary initWithObjects:forKeys:]: count of objects (%llu) differs from count of keys (%llu)",
                             static_cast<uint64_t>(values.size()), static_cast<uint64_t>(model.count())));
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) {
      rt::raise(rt::InvalidArgumentException,
                String::format("*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object from objects[%llu]",
                               static_cast<uint64_t>(i)));
    }
  }
  // The values come in the keys' order: the table is shared only where it has no holes.
  model.withLock([&] { table_ = model.table_.hasHoles() ? model.table_.withoutHoles() : model.table_; });
  values_.adopt(std::move(values));
}

Ref<Dictionary> Dictionary::createWithKeysOf(const Dictionary& model, std::vector<Id> values) {
  auto d = rt::make<Dictionary>();
  d->adoptKeys(model, std::move(values));
  return d;
}

// A nil key is reported as absent rather than being hashed.
size_t Dictionary::find(const Id& key) const {
  if (!key) return detail::KeyTable::npos;
  return table_.find(*key, key->hash());
}

// An existing key keeps its key object and position and only its value is replaced. A new key
// first obtains values that are owned and aligned with the table, then the key and the value are
// appended at the same position.
void Dictionary::put(Id key, Id value) {
  size_t h = key->hash();
  size_t i = table_.find(*key, h);
  if (i != detail::KeyTable::npos) {
    values_.own()[i] = std::move(value);
    return;
  }
  std::vector<Id>& values = valuesForChange(1);
  table_.append(std::move(key), h, &values);
  values.push_back(std::move(value));
}

// The position is passed by pointer so that valuesForChange can adjust it along with any storage
// it copies.
void Dictionary::erase(size_t i) {
  std::vector<Id>& values = valuesForChange(0, &i);
  table_.eraseAt(i, &values);
}

std::vector<Id>& Dictionary::valuesForChange(size_t more, size_t* position) {
  std::vector<Id> copied;
  // When the table must copy itself, it also produces a matching copy of the values, which
  // replaces the shared ones.
  if (table_.copyForChange(more, &values_.read(), &copied, position)) {
    values_.adopt(std::move(copied));
    return values_.own();
  }
  // The keys are the writer's own: the values alike, at the same positions and with the same
  // room, so that an addition grows neither before the other.
  return values_.own([this](const std::vector<Id>& values) { return table_.copyAsItStands(values); });
}

Id Dictionary::objectForKey(const Id& key) const {
  detail::ContainerScope scope(lock());
  size_t i = find(key);
  return i == detail::KeyTable::npos ? nullptr : (*values_)[i];
}

// Looks the String up directly, without boxing it into a key object.
Id Dictionary::objectForKey(const String& key) const {
  detail::ContainerScope scope(lock());
  size_t i = table_.findString(key);
  return i == detail::KeyTable::npos ? nullptr : (*values_)[i];
}

const Object* Dictionary::valueForStringKey(const String& key, size_t hash) const {
  detail::ContainerScope scope(lock());
  size_t i = table_.findString(key, hash);
  return i == detail::KeyTable::npos ? nullptr : (*values_)[i].get();
}

// Without a lock the listing shares the table's storage; with one, the keys are copied under it so
// that later edits elsewhere cannot change the result.
Listing Dictionary::keys() const {
  if (!lock_) return table_.contents();
  detail::ContainerScope scope(lock_);
  return Listing(table_.copyKeys());
}

Listing Dictionary::values() const {
  if (!lock_) return table_.listing(values_.read());
  detail::ContainerScope scope(lock_);
  return Listing(table_.copyAlongside(values_.read()));
}

Dictionary::KeysAndValues Dictionary::keysAndValues() const {
  if (!lock_) return {table_.contents(), table_.listing(values_.read())};
  detail::ContainerScope scope(lock_);
  return {Listing(table_.copyKeys()), Listing(table_.copyAlongside(values_.read()))};
}

// A plain dictionary without a lock, sharing this dictionary's storage as read under its lock.
Ref<Dictionary> Dictionary::unlockedCopy() const {
  auto plain = rt::make<Dictionary>();
  detail::ContainerScope scope(lock_);
  copyStorage(*plain, *this);
  return plain;
}

Ref<Array> Dictionary::allKeys() const {
  detail::ContainerScope scope(lock_);
  return Array::create(table_.copyKeys());
}

Ref<Array> Dictionary::allValues() const {
  detail::ContainerScope scope(lock_);
  return Array::create(table_.copyAlongside(values_.read()));
}

// Values are matched with rt::equalObjects, and keys come back in the dictionary's order.
Ref<Array> Dictionary::allKeysForObject(const Id& value) const {
  const KeysAndValues entries = keysAndValues();
  std::vector<Id> out;
  for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
    if (rt::equalObjects(entries.valueAt(key).get(), value.get())) out.push_back(*key);
  }
  return Array::create(std::move(out));
}

Ref<Array> Dictionary::keysSortedByValueUsingComparator(const Comparator& cmp) const {
  const KeysAndValues entries = keysAndValues();
  // The entries in order, walked once: the sort reads them in any order.
  std::vector<std::pair<const Id*, const Id*>> order;
  order.reserve(entries.size());
  for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key)
    order.emplace_back(&*key, &entries.valueAt(key));
  // A stable sort keeps keys with equal values in dictionary order; only Ascending counts as less.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return cmp(*a.second, *b.second) == Ordering::Ascending;
  });
  std::vector<Id> keys;
  keys.reserve(order.size());
  for (const auto& entry : order) keys.push_back(*entry.first);
  return Array::create(std::move(keys));
}

void Dictionary::enumerateKeysAndObjects(uint32_t options, const EnumerationBlock& block) const {
  // The keys as they stand, held apart without a copy: a block that edits the dictionary makes it
  // copy its table for itself, so the walk goes on over the keys it started with, and a block
  // that stops at once has cost one step. Each value is read as its key comes, under the lock
  // (which the block runs without), and a key the block removed meanwhile is passed over.
  detail::KeyTable walked;
  {
    detail::ContainerScope scope(lock());
    walked = table_;
  }
  const Listing keys = walked.contents();
  bool stop = false;
  auto visit = [&](size_t at, const Id& key) {
    Id value;
    {
      detail::ContainerScope scope(lock());
      // While the table still shares storage with the snapshot, positions line up and the value is
      // read in place; after an edit the key is found again using its stored hash.
      if (table_.sharesStorageWith(walked)) {
        value = (*values_)[at];
      } else {
        const size_t now = table_.find(*key, walked.hashAt(at));
        if (now == detail::KeyTable::npos) return;
        value = (*values_)[now];
      }
    }
    block(key, value, stop);
  };
  if (options & EnumerationReverse) {
    // Reverse order walks the same snapshot from the end, passing each key's original position.
    for (auto key = keys.rbegin(); key != keys.rend() && !stop; ++key) visit(key.position(), *key);
  } else {
    for (auto key = keys.begin(); key != keys.end() && !stop; ++key) visit(key.position(), *key);
  }
}

bool Dictionary::isEqualToDictionary(const Dictionary& other) const {
  if (&other == this) return true;
  // Each dictionary is read under its own lock in turn and compared under neither, so that
  // comparing the values (nested containers among them) never holds two locks.
  if (other.count() != count()) return false;
  return detail::equalContainers(*this, other);
}

// A key starting with "@" is sent, without the "@", to the object's own key-value lookup, so
// "@count" asks for "count" of the dictionary itself rather than an entry.
Id Dictionary::valueForKey(const String& key) const {
  if (key.hasPrefix("@")) return Object::valueForKey(key.substring(1));
  return objectForKey(key);
}

String Dictionary::description() const { return descriptionWithIndent(0); }

String Dictionary::descriptionWithLocale(const Locale* locale, unsigned level) const {
  const KeysAndValues entries = keysAndValues();
  String out = indentation(level);
  out.append("{\n");
  for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
    out.append(indentation(level + 1));
    out.append(nestedDescription(*key, level + 1, locale));
    out.append(" = ");
    out.append(nestedDescription(entries.valueAt(key), level + 1, locale));
    out.append(";\n");
  }
  out.append(indentation(level));
  out.append("}");
  return out;
}

// Each key and value is written as its quoted description, with quotes and backslashes escaped and
// newlines written as \n: a"b becomes "a\"b".
String Dictionary::descriptionInStringsFileFormat() const {
  const KeysAndValues entries = keysAndValues();
  auto quoted = [](const String& s) {
    String out = "\"";
    for (char16_t c : s.view()) {
      if (c == u'"' || c == u'\\') out.appendCharacter(u'\\');
      if (c == u'\n') {
        out.append("\\n");
        continue;
      }
      out.appendCharacter(c);
    }
    out.append("\"");
    return out;
  };
  String out;
  for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
    out.append(quoted((*key)->description()));
    out.append(" = ");
    out.append(quoted(entries.valueAt(key)->description()));
    out.append(";\n");
  }
  return out;
}

bool Dictionary::isEqual(const Object* other) const {
  auto* d = dynamic_cast<const Dictionary*>(other);
  return d && isEqualToDictionary(*d);
}

size_t Dictionary::hash() const { return detail::containerHash(*this); }

// An immutable dictionary is its own copy.
Id Dictionary::copy() const { return std::const_pointer_cast<Object>(self()); }

// The new mutable dictionary gets this dictionary's storage, read under this lock.
Id Dictionary::mutableCopy() const {
  detail::ContainerScope scope(lock());
  auto m = rt::make<MutableDictionary>();
  copyStorage(*m, *this);
  return m;
}

void detail::rehashKeys(Dictionary& dictionary, bool indexAll) {
  detail::ContainerScope scope(dictionary.lock_);
  // Holes are squeezed out first, moving the values alongside, so the rehash sees contiguous keys.
  if (dictionary.table_.hasHoles()) dictionary.table_.squeeze(&dictionary.valuesForChange(0));
  dictionary.table_.rehash(!indexAll);
}

// Counts the table's bytes plus the values' reserved capacity, not just the filled entries.
size_t detail::storageBytes(const Dictionary& dictionary) {
  detail::ContainerScope scope(dictionary.lock_);
  return dictionary.table_.bytesHeld() + dictionary.values_.read().capacity() * sizeof(Id);
}

detail::KeyAt detail::rehashKeyAt(Dictionary& dictionary, size_t position, const Object* key) {
  detail::ContainerScope scope(dictionary.lock_);
  // The key is compared by identity: if the position is out of range or now holds a different
  // object, the caller learns the key is elsewhere.
  if (position >= dictionary.table_.extent() || dictionary.table_.keyAt(position).get() != key) return KeyAt::Elsewhere;
  return dictionary.table_.rehashAt(position) ? KeyAt::Rehashed : KeyAt::Unchanged;
}

// The new table and values are built aside without the lock and swapped in under it. Only as many
// pairs as the shorter list holds are used, and keys flagged in unindexed are appended without an
// index.
void detail::fillListed(Dictionary& dictionary, const std::vector<Id>& keys, const std::vector<Id>& values,
                        const std::vector<bool>* unindexed) {
  detail::KeyTable all;
  std::vector<Id> allValues;
  const size_t n = std::min(keys.size(), values.size());
  all.reserve(n);
  allValues.reserve(n);
  detail::HashScope hashes;  // keys that share parts hash them once
  for (size_t i = 0; i < n; ++i) {
    Id key = keyCopy(keys[i]);
    const size_t hash = key->hash();
    if (unindexed && i < unindexed->size() && (*unindexed)[i]) all.appendUnindexed(std::move(key), hash);
    else all.append(std::move(key), hash);
    allValues.push_back(values[i]);
  }
  detail::ContainerScope scope(dictionary.lock_);
  dictionary.table_ = std::move(all);
  dictionary.values_.adopt(std::move(allValues));
  // The kept hash is dropped because the contents have just changed.
  dictionary.keptHash_.reset();
}

// Rebuilds keeping the first of any equal keys and its value, skipping holes: keys a, b, a2 with
// a2 equal to a give a and b with a's value.
void detail::collapseEqual(Dictionary& dictionary) {
  // Filled aside and swapped in: a key can reach this dictionary, whose hash must not be taken
  // while it stands empty.
  Ref<Dictionary> current = dictionary.unlockedCopy();
  auto fresh = rt::make<Dictionary>();
  {
    detail::HashScope hashes;
    for (size_t i = 0; i < current->table_.extent(); ++i) {
      const Id& key = current->table_.keyAt(i);
      if (!key) continue;
      if (fresh->table_.find(*key, key->hash()) == detail::KeyTable::npos) fresh->put(key, (*current->values_)[i]);
    }
  }
  // If no key was dropped and none was unindexed, the dictionary is left as it was.
  if (fresh->table_.size() == current->table_.size() && !current->table_.anyUnindexed()) return;
  detail::ContainerScope scope(dictionary.lock_);
  dictionary.table_ = std::move(fresh->table_);
  dictionary.values_ = std::move(fresh->values_);
  dictionary.keptHash_.reset();
}

Ref<MutableDictionary> MutableDictionary::create(std::vector<Entry> entries) {
  return rt::make<MutableDictionary>(std::move(entries));
}

// Space for capacity entries is reserved in both the table and the values.
Ref<MutableDictionary> MutableDictionary::dictionaryWithCapacity(size_t capacity) {
  auto d = rt::make<MutableDictionary>();
  d->table_.reserve(capacity);
  if (capacity > 0) d->values_.own().reserve(capacity);
  return d;
}

Ref<MutableDictionary> MutableDictionary::createWithKeysOf(const Dictionary& model, std::vector<Id> values) {
  auto d = rt::make<MutableDictionary>();
  d->adoptKeys(model, std::move(values));
  return d;
}

void MutableDictionary::setObjectForKey(Id object, Id key) {
  detail::ContainerScope scope(lock());
  // The object is checked first, so when both are nil the message names the object.
  if (!object) raiseNil("setObject:forKey:", false);
  if (!key) raiseNil("setObject:forKey:", true);
  put(keyCopy(std::move(key)), std::move(object));
}

void MutableDictionary::setObjectForKey(Id object, const String& key) {
  detail::ContainerScope scope(lock());
  if (!object) raiseNil("setObject:forKey:", false);
  // The key is boxed only when it is new; a replacement keeps the existing key object.
  size_t i = table_.findString(key);
  if (i != detail::KeyTable::npos) {
    values_.own()[i] = std::move(object);
    return;
  }
  std::vector<Id>& values = valuesForChange(1);
  table_.append(box(key), key.hash(), &values);
  values.push_back(std::move(object));
}

void MutableDictionary::removeObjectForKey(const Id& key) {
  detail::ContainerScope scope(lock());
  // A nil key raises; an absent key is a no-op.
  if (!key) raiseNil("removeObjectForKey:", true);
  size_t i = find(key);
  if (i != detail::KeyTable::npos) erase(i);
}

void MutableDictionary::removeObjectForKey(const String& key) {
  detail::ContainerScope scope(lock());
  size_t i = table_.findString(key);
  if (i != detail::KeyTable::npos) erase(i);
}

void MutableDictionary::removeObjectsForKeys(const Array& keys) {
  // The keys are read out of the array before this dictionary's lock is taken, so the two locks
  // are not held at once.
  const Contents gone = keys.objects();
  detail::ContainerScope scope(lock());
  for (const Id& k : gone) removeObjectForKey(k);
}

void MutableDictionary::removeAllObjects() {
  detail::ContainerScope scope(lock());
  table_.clear();
  values_.reset();
}

// The other dictionary is read under its own lock before this one's is taken; equal keys get the
// incoming value.
void MutableDictionary::addEntriesFromDictionary(const Dictionary& other) {
  if (&other == this) return;
  const KeysAndValues theirs = other.keysAndValues();
  detail::ContainerScope scope(lock());
  detail::HashScope hashes;
  for (auto key = theirs.keys.begin(); key != theirs.keys.end(); ++key) put(keyCopy(*key), theirs.valueAt(key));
}

void MutableDictionary::setDictionary(const Dictionary& other) {
  if (&other == this) return;
  // The other dictionary is copied under its lock, then installed under this one's, so the two
  // locks are never held together.
  auto copy = rt::make<Dictionary>();
  other.withLock([&] { copyStorage(*copy, other); });
  detail::ContainerScope scope(lock());
  copyStorage(*this, *copy);
}

void MutableDictionary::setValueForKey(const Id& value, const String& key) {
  if (key.hasPrefix("@")) {
    Object::setValueForKey(value, key.substring(1));
    return;
  }
  // A nil value removes the entry.
  if (value) setObjectForKey(value, key);
  else removeObjectForKey(key);
}

// Copies are immutable dictionaries with the current entries.
Id MutableDictionary::copy() const {
  detail::ContainerScope scope(lock());
  auto d = rt::make<Dictionary>();
  copyStorage(*d, *this);
  return d;
}

}  // namespace fd
