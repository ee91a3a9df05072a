#include "platform/foundation/values/Set.h"

#include <algorithm>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/Description.h"
#include "platform/foundation/values/ContainerComparison.h"
#include "platform/foundation/values/ContainerHash.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/Null.h"

namespace fd {

RT_IMPLEMENT_PLATFORM(Set) {
  c.protocol("NSCopying");
  c.protocol("NSMutableCopying");
  c.protocol("NSSecureCoding");
  c.protocol("NSFastEnumeration");
  c.property("count", &Set::count);
}

RT_IMPLEMENT_PLATFORM(MutableSet) {}

void Set::init(std::vector<Id> objects) {
  table_.reserve(objects.size());
  detail::HashScope hashes;  // members share parts
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]) {
      rt::raise(rt::InvalidArgumentException,
                String::format("*** -[NSSet initWithObjects:count:]: attempt to insert nil object from objects[%llu]",
                               static_cast<uint64_t>(i)));
    }
    insert(objects[i]);
  }
}

Ref<Set> Set::create(std::vector<Id> objects) { return rt::make<Set>(std::move(objects)); }

Ref<Set> Set::setWithArray(const Array& array) { return create(array.objects()); }

bool Set::insert(const Id& o) {
  size_t h = o->hash();
  if (table_.find(*o, h) != detail::KeyTable::npos) return false;
  table_.append(o, h);
  return true;
}

void Set::erase(const Id& o) {
  if (!o) return;
  size_t i = table_.find(*o, o->hash());
  if (i != detail::KeyTable::npos) table_.eraseAt(i);
}

Id Set::member(const Id& o) const {
  if (!o) return nullptr;
  size_t i = table_.find(*o, o->hash());
  return i == detail::KeyTable::npos ? nullptr : table_.keyAt(i);
}

Id Set::anyObject() const {
  const size_t at = table_.firstPosition();
  return at == detail::KeyTable::npos ? nullptr : table_.keyAt(at);
}

Ref<Array> Set::allObjects() const { return Array::create(table_.copyKeys()); }

Ref<Array> Set::sortedByDescription() const {
  std::vector<std::pair<String, Id>> v;
  v.reserve(count());
  for (const Id& o : table_.contents()) v.emplace_back(o->description(), o);
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Id> out;
  out.reserve(v.size());
  for (auto& p : v) out.push_back(std::move(p.second));
  return Array::create(std::move(out));
}

bool Set::isSubsetOfSet(const Set& other) const {
  for (const Id& o : table_.contents()) {
    if (!other.containsObject(o)) return false;
  }
  return true;
}

bool Set::intersectsSet(const Set& other) const {
  for (const Id& o : table_.contents()) {
    if (other.containsObject(o)) return true;
  }
  return false;
}

bool Set::isEqualToSet(const Set& other) const {
  if (&other == this) return true;
  if (other.count() != count()) return false;
  return detail::equalContainers(*this, other);
}

Ref<Set> Set::setByAddingObject(const Id& o) const {
  auto s = rt::make<Set>();
  copyStorage(*s, *this);
  if (!o) rt::raise(rt::InvalidArgumentException, "*** -[NSSet setByAddingObject:]: object cannot be nil");
  s->insert(o);
  return s;
}

void Set::enumerateObjects(const std::function<void(const Id&, bool& stop)>& block) const {
  // The members as they stand, held apart without a copy: a block that changes the set makes the
  // set copy its table for itself, and a block that stops early has cost only what it read.
  const detail::KeyTable walked = table_;
  const Listing members = walked.contents();
  bool stop = false;
  for (auto it = members.begin(); it != members.end() && !stop; ++it) block(*it, stop);
}

Id Set::valueForKey(const String& key) const {
  if (key == "@count") return Object::valueForKey("count");
  std::vector<Id> out;
  out.reserve(count());
  for (const Id& o : table_.contents()) {
    Id v = o->valueForKey(key);
    out.push_back(v ? v : Id(Null::null()));
  }
  return create(std::move(out));
}

String Set::description() const { return descriptionWithIndent(0); }

String Set::descriptionWithIndent(unsigned level) const {
  String out = indentation(level);
  out.append("{(\n");
  const Listing keys = objects();
  size_t left = keys.size();
  for (const Id& key : keys) {
    out.append(indentation(level + 1));
    out.append(nestedDescription(key, level + 1));
    if (--left > 0) out.append(",");
    out.append("\n");
  }
  out.append(indentation(level));
  out.append(")}");
  return out;
}

bool Set::isEqual(const Object* other) const {
  if (other == this) return true;
  auto* s = dynamic_cast<const Set*>(other);
  return s && isEqualToSet(*s);
}

size_t Set::hash() const { return detail::containerHash(*this); }

Id Set::copy() const { return std::const_pointer_cast<Object>(self()); }

Id Set::mutableCopy() const {
  auto m = rt::make<MutableSet>();
  copyStorage(*m, *this);
  return m;
}

void detail::rehashKeys(Set& set, bool indexAll) {
  set.table_.squeeze();
  set.table_.rehash(!indexAll);
}

size_t detail::storageBytes(const Set& set) { return set.table_.bytesHeld(); }

detail::KeyAt detail::rehashKeyAt(Set& set, size_t position, const Object* key) {
  if (position >= set.table_.extent() || set.table_.keyAt(position).get() != key) return KeyAt::Elsewhere;
  return set.table_.rehashAt(position) ? KeyAt::Rehashed : KeyAt::Unchanged;
}

void detail::fillListed(Set& set, const std::vector<Id>& members, const std::vector<bool>* unindexed) {
  detail::KeyTable all;
  all.reserve(members.size());
  detail::HashScope hashes;  // members that share parts hash them once
  for (size_t i = 0; i < members.size(); ++i) {
    const Id& member = members[i];
    if (unindexed && i < unindexed->size() && (*unindexed)[i]) all.appendUnindexed(member, member->hash());
    else all.append(member, member->hash());
  }
  set.table_ = std::move(all);
  set.keptHash_.reset();
}

void detail::collapseEqual(Set& set) {
  // Filled aside and swapped in: a member can reach this set, whose hash must not be taken
  // while it stands empty.
  auto fresh = rt::make<Set>();
  {
    detail::HashScope hashes;
    for (const Id& member : set.table_.contents()) fresh->insert(member);
  }
  if (fresh->table_.size() == set.table_.size() && !set.table_.anyUnindexed()) return;
  set.table_ = std::move(fresh->table_);
  set.keptHash_.reset();
}

Ref<MutableSet> MutableSet::create(std::vector<Id> objects) { return rt::make<MutableSet>(std::move(objects)); }

void MutableSet::addObject(const Id& o) {
  if (!o) rt::raise(rt::InvalidArgumentException, "*** -[NSMutableSet addObject:]: object cannot be nil");
  insert(o);
}

void MutableSet::removeObject(const Id& o) { erase(o); }

void MutableSet::addObjectsFromArray(const Array& array) {
  detail::HashScope hashes;
  for (const Id& o : array) insert(o);
}

void MutableSet::unionSet(const Set& other) {
  if (&other == this) return;
  detail::HashScope hashes;
  for (const Id& o : other.objects()) insert(o);
}

void MutableSet::minusSet(const Set& other) {
  if (&other == this) {
    removeAllObjects();
    return;
  }
  for (const Id& o : other.objects()) erase(o);
}

void MutableSet::intersectSet(const Set& other) {
  if (&other == this) return;
  detail::HashScope hashes;
  std::vector<Id> keep;
  for (const Id& o : table_.contents()) {
    if (other.containsObject(o)) keep.push_back(o);
  }
  table_.clear();
  for (const Id& o : keep) insert(o);
}

void MutableSet::setSet(const Set& other) {
  if (&other == this) return;
  copyStorage(*this, other);
}

Id MutableSet::copy() const {
  auto s = rt::make<Set>();
  copyStorage(*s, *this);
  return s;
}

}  // namespace fd
