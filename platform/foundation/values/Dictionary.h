#pragma once
// Key-value collections. Keys are any objects compared with isEqual/hash (strings, numbers,
// class objects); entries keep insertion order, which fixes enumeration and description order.
// Construction is cheap: a flat vector of entries, searched linearly up to eight entries and
// through a hash index above that. A copy, mutable or not, shares the keys' table and the values
// with its original, whatever removals left in them, until one of the two changes. Every
// operation holds the dictionary's lock when it has one (a thread-safe kind); `keys` and `values`
// of such a dictionary are copies, and whatever reads the values (description, equality) works on
// such a copy after letting the lock go.
#include <utility>
#include <vector>

#include "platform/foundation/values/ContainerLock.h"
#include "platform/foundation/values/CopyOnWrite.h"
#include "platform/foundation/values/ElementRelease.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/Types.h"
#include "platform/foundation/values/KeptHash.h"

namespace fd {

class Locale;
class Array;

class Dictionary : public Object {
  RT_CLASS_NAMED(Dictionary, Object, "NSDictionary")
 public:
  using Entry = std::pair<Id, Id>;

  void init() {}
  /// Null keys or values raise NSInvalidArgumentException; a repeated key keeps the last value.
  void init(std::vector<Entry> entries);

  static Ref<Dictionary> create(std::vector<Entry> entries = {});
  /// Entries with string keys: Dictionary::withStrings({{"a", box(1)}}).
  static Ref<Dictionary> withStrings(std::vector<std::pair<String, Id>> entries);
  static Ref<Dictionary> dictionaryWithObjectsForKeys(const std::vector<Id>& objects, const std::vector<Id>& keys);
  /// `model`'s keys, in its order, with `values` (one for each key, none null): the key table
  /// is shared with the model rather than built again, as records read from one list have the
  /// same keys. Raises NSInvalidArgumentException on a missing or null value.
  static Ref<Dictionary> createWithKeysOf(const Dictionary& model, std::vector<Id> values);

  size_t count() const {
    if (!lock_) return table_.size();
    detail::ContainerScope scope(lock_);
    return table_.size();
  }
  bool isEmpty() const { return count() == 0; }
  /// Null when absent.
  Id objectForKey(const Id& key) const;
  /// Looks a string key up without allocating.
  Id objectForKey(const String& key) const;
  Id objectForKey(const char* key) const { return objectForKey(String(key)); }
  /// The value for a string key, not retained: for readers of a dictionary no one changes (it
  /// stays valid while the dictionary holds it); null when absent.
  const Object* valueForStringKey(const String& key) const { return valueForStringKey(key, key.hash()); }
  /// The same, `hash` being `key.hash()`.
  const Object* valueForStringKey(const String& key, size_t hash) const;
  template <class T> Ref<T> objectForKeyAs(const String& key) const { return rt::as<T>(objectForKey(key)); }
  Id operator[](const String& key) const { return objectForKey(key); }

  /// Keys and values in entry order. Two calls are two moments: a caller that needs both takes
  /// `keysAndValues()`.
  Listing keys() const;
  Listing values() const;
  /// Keys and values read at one moment, so that each key goes with its value and both have the
  /// same size even while another thread changes a thread-safe dictionary. Walk the keys; the
  /// value of the key an iterator reads is valueAt(it).
  struct KeysAndValues {
    Listing keys;
    Listing values;
    size_t size() const { return keys.size(); }
    const Id& valueAt(const Listing::const_iterator& key) const { return values.atPosition(key.position()); }
    const Id& valueAt(const Listing::const_reverse_iterator& key) const {
      return values.atPosition(key.position());
    }
  };
  KeysAndValues keysAndValues() const;
  Ref<Array> allKeys() const;
  Ref<Array> allValues() const;
  Ref<Array> allKeysForObject(const Id& value) const;
  Ref<Array> keysSortedByValueUsingComparator(const Comparator& cmp) const;

  using EnumerationBlock = std::function<void(const Id& key, const Id& obj, bool& stop)>;
  void enumerateKeysAndObjects(const EnumerationBlock& block) const { enumerateKeysAndObjects(0, block); }
  void enumerateKeysAndObjects(uint32_t options, const EnumerationBlock& block) const;

  bool isEqualToDictionary(const Dictionary& other) const;

  /// objectForKey; a key starting with "@" reaches the dictionary's own properties.
  Id valueForKey(const String& key) const override;

  /// "{\n    key = value;\n}", nested collections indented four spaces per level.
  String description() const override;
  String descriptionWithIndent(unsigned level) const { return descriptionWithLocale(nullptr, level); }
  /// The description with numbers written as `locale` writes them (its decimal separator);
  /// a null locale gives the plain description.
  String descriptionWithLocale(const Locale* locale, unsigned level = 0) const;
  String descriptionWithLocale(const Ref<Locale>& locale, unsigned level = 0) const {
    return descriptionWithLocale(locale.get(), level);
  }
  /// "\"key\" = \"value\";" lines, as a strings file holds them.
  String descriptionInStringsFileFormat() const;
  using Object::isEqual;
  bool isEqual(const Object* other) const override;
  /// From the keys and values, nested containers' included (a few levels deep in a graph holding
  /// itself).
  size_t hash() const override;
  Id copy() const override;
  Id mutableCopy() const override;

  /// Runs `f` holding the dictionary's lock, so that several operations act as one on a
  /// dictionary that has a lock; simply runs it otherwise.
  template <class F> decltype(auto) withLock(F&& f) const {
    detail::ContainerScope scope(lock_);
    return f();
  }

 protected:
  /// A thread-safe kind gives its lock once, when made, before the dictionary is shared.
  void installLock(detail::ContainerMutex* lock) { lock_ = lock; }
  detail::ContainerMutex* lock() const { return lock_; }
  size_t find(const Id& key) const;
  /// The values for a change that may move keys (adding `more` keys, 0 or 1): a key table shared
  /// with another is first copied without its holes, in room for its keys and those added, its
  /// values gathered alike (and `position` moved with its key).
  std::vector<Id>& valuesForChange(size_t more, size_t* position = nullptr);
  /// Inserts or replaces without checks; the index follows when the table is large.
  void put(Id key, Id value);
  void erase(size_t i);
  void adoptKeys(const Dictionary& model, std::vector<Id> values);
  /// Shares `from`'s key table and values, holes and all, whatever its history: a copy costs
  /// what a copy of the same entries made afresh costs, and the first change to either copies
  /// what it changes. With `from`'s lock held.
  static void copyStorage(Dictionary& to, const Dictionary& from) {
    to.table_ = from.table_;
    to.values_ = from.values_;
  }
  /// A plain dictionary with the current entries, read under the lock; the keys' table is
  /// shared, not copied.
  Ref<Dictionary> unlockedCopy() const;
  detail::KeyTable table_;
  // By the table's positions (null at a hole), squeezed with them; shared as the table is, and
  // let go of without a release running down a long nest of dictionaries.
  detail::CopyOnWrite<std::vector<Id>, detail::releaseElements> values_;

 private:
  friend struct detail::KeptHashOf;
  friend struct detail::ContainerEquality;
  mutable detail::KeptHash keptHash_;
  friend void detail::rehashKeys(Dictionary& dictionary, bool indexAll);
  friend detail::KeyAt detail::rehashKeyAt(Dictionary& dictionary, size_t position, const Object* key);
  friend void detail::fillListed(Dictionary& dictionary, const std::vector<Id>& keys, const std::vector<Id>& values,
                                const std::vector<bool>* unindexed);
  friend void detail::collapseEqual(Dictionary& dictionary);
  friend size_t detail::storageBytes(const Dictionary& dictionary);
  detail::ContainerMutex* lock_ = nullptr;
};

class MutableDictionary : public Dictionary {
  RT_CLASS_NAMED(MutableDictionary, Dictionary, "NSMutableDictionary")
 public:
  static Ref<MutableDictionary> create(std::vector<Entry> entries = {});
  static Ref<MutableDictionary> dictionaryWithCapacity(size_t capacity);
  static Ref<MutableDictionary> createWithKeysOf(const Dictionary& model, std::vector<Id> values);

  /// A null object or key raises NSInvalidArgumentException; mutable string keys are copied.
  void setObjectForKey(Id object, Id key);
  void setObjectForKey(Id object, const String& key);
  void removeObjectForKey(const Id& key);
  void removeObjectForKey(const String& key);
  void removeObjectsForKeys(const Array& keys);
  void removeAllObjects();
  void addEntriesFromDictionary(const Dictionary& other);
  void setDictionary(const Dictionary& other);

  /// Sets, or removes when `value` is null (a key starting with "@" reaches the object's own
  /// properties).
  void setValueForKey(const Id& value, const String& key) override;

  Id copy() const override;
};

}  // namespace fd
