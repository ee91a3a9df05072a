#pragma once
// Unordered collections of distinct objects (isEqual/hash); iteration follows insertion order.
#include <vector>

#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/Types.h"
#include "platform/foundation/values/KeptHash.h"

namespace fd {

class Array;

class Set : public Object {
  RT_CLASS_NAMED(Set, Object, "NSSet")
 public:
  void init() {}
  /// Null elements raise NSInvalidArgumentException; duplicates collapse to the first.
  void init(std::vector<Id> objects);

  static Ref<Set> create(std::vector<Id> objects = {});
  static Ref<Set> setWithArray(const Array& array);

  size_t count() const { return table_.size(); }
  bool isEmpty() const { return table_.empty(); }
  bool containsObject(const Id& o) const { return member(o) != nullptr; }
  /// The element isEqual to `o`, or null.
  Id member(const Id& o) const;
  Id anyObject() const;
  /// The members in insertion order, read in place (hold it no longer than the set is left
  /// unchanged); walked, not indexed: allObjects gives positions.
  Listing objects() const { return table_.contents(); }
  Ref<Array> allObjects() const;
  /// Elements sorted by their descriptions (ordinal UTF-16 order).
  Ref<Array> sortedByDescription() const;

  bool isSubsetOfSet(const Set& other) const;
  bool intersectsSet(const Set& other) const;
  bool isEqualToSet(const Set& other) const;
  Ref<Set> setByAddingObject(const Id& o) const;

  void enumerateObjects(const std::function<void(const Id&, bool& stop)>& block) const;

  /// Maps over the elements into a set (null results become the null object).
  Id valueForKey(const String& key) const override;

  /// "{(\n    a,\n    b\n)}"
  String description() const override;
  String descriptionWithIndent(unsigned level) const;
  using Object::isEqual;
  bool isEqual(const Object* other) const override;
  /// From the members, nested containers' included (a few levels deep in a graph holding itself).
  size_t hash() const override;
  Id copy() const override;
  Id mutableCopy() const override;

 protected:
  /// Adds unless an equal element is present; answers whether it was added.
  bool insert(const Id& o);
  void erase(const Id& o);
  /// Shares `from`'s table, holes and all, whatever its history: a copy costs what a copy of
  /// the same members made afresh costs, and the first change to either copies the table.
  static void copyStorage(Set& to, const Set& from) { to.table_ = from.table_; }
  detail::KeyTable table_;

 private:
  friend void detail::rehashKeys(Set& set, bool indexAll);
  friend detail::KeyAt detail::rehashKeyAt(Set& set, size_t position, const Object* key);
  friend struct detail::KeptHashOf;
  friend struct detail::ContainerEquality;
  mutable detail::KeptHash keptHash_;
  friend void detail::fillListed(Set& set, const std::vector<Id>& members, const std::vector<bool>* unindexed);
  friend void detail::collapseEqual(Set& set);
  friend size_t detail::storageBytes(const Set& set);
};

class MutableSet : public Set {
  RT_CLASS_NAMED(MutableSet, Set, "NSMutableSet")
 public:
  static Ref<MutableSet> create(std::vector<Id> objects = {});

  /// Null raises NSInvalidArgumentException.
  void addObject(const Id& o);
  void removeObject(const Id& o);
  void removeAllObjects() { table_.clear(); }
  void addObjectsFromArray(const Array& array);
  void unionSet(const Set& other);
  void minusSet(const Set& other);
  void intersectSet(const Set& other);
  void setSet(const Set& other);

  Id copy() const override;
};

}  // namespace fd
