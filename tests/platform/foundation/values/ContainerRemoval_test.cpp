// Removing from mutable sets and dictionaries, in every order and mixed with additions, checked
// against a plain model: the keys in the order the container lists them (insertion order; a
// removed key that comes back comes last; a dictionary's key given a new value keeps its place).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"

using namespace fd;

namespace {

enum class KeyKind { Strings, Numbers };

Id keyFor(KeyKind kind, int k) {
  if (kind == KeyKind::Strings) return box(String::format("key %d", k));
  return box(static_cast<int64_t>(k));
}

std::string nameOf(const Id& key) { return key->description().utf8(); }

// Both containers driven by the same steps, beside the model.
class Driver {
 public:
  Driver(KeyKind kind, uint32_t seed) : kind_(kind), random_(seed) {}

  void add(int k) {
    set_->addObject(keyFor(kind_, k));
    const int value = ++generation_;
    dictionary_->setObjectForKey(box(static_cast<int64_t>(value)), keyFor(kind_, k));
    if (values_.count(k) == 0) order_.push_back(k);
    values_[k] = value;
    universe_.insert(k);
  }
  void remove(int k) {
    set_->removeObject(keyFor(kind_, k));
    dictionary_->removeObjectForKey(keyFor(kind_, k));
    order_.erase(std::remove(order_.begin(), order_.end(), k), order_.end());
    values_.erase(k);
  }
  void removeAll(std::vector<int> keys) {
    // The bulk removals: minusSet and removeObjectsForKeys.
    std::vector<Id> gone;
    for (int k : keys) gone.push_back(keyFor(kind_, k));
    set_->minusSet(*Set::create(gone));
    dictionary_->removeObjectsForKeys(*Array::create(gone));
    for (int k : keys) {
      order_.erase(std::remove(order_.begin(), order_.end(), k), order_.end());
      values_.erase(k);
    }
  }
  const std::vector<int>& order() const { return order_; }
  std::mt19937& random() { return random_; }
  const Ref<MutableSet>& set() const { return set_; }
  const Ref<MutableDictionary>& dictionary() const { return dictionary_; }
  /// Containers made afresh from what the model holds, in its order.
  Ref<Set> freshSet() const {
    std::vector<Id> keys;
    for (int k : order_) keys.push_back(keyFor(kind_, k));
    return Set::create(keys);
  }
  Ref<Dictionary> freshDictionary() const {
    std::vector<Dictionary::Entry> entries;
    for (int k : order_) entries.emplace_back(keyFor(kind_, k), box(static_cast<int64_t>(values_.at(k))));
    return Dictionary::create(entries);
  }

  void check(const char* phase) {
    SCOPED_TRACE(phase);
    std::vector<std::string> expected;
    for (int k : order_) expected.push_back(nameOf(keyFor(kind_, k)));
    ASSERT_EQ(set_->count(), order_.size());
    ASSERT_EQ(dictionary_->count(), order_.size());
    EXPECT_EQ(listed(set_->objects()), expected);
    EXPECT_EQ(listed(set_->allObjects()->objects()), expected);
    EXPECT_EQ(listed(dictionary_->keys()), expected);
    std::vector<std::string> enumerated;
    set_->enumerateObjects([&](const Id& o, bool&) { enumerated.push_back(nameOf(o)); });
    EXPECT_EQ(enumerated, expected);
    std::vector<std::string> enumeratedKeys;
    std::vector<int64_t> enumeratedValues, expectedValues;
    dictionary_->enumerateKeysAndObjects([&](const Id& key, const Id& value, bool&) {
      enumeratedKeys.push_back(nameOf(key));
      enumeratedValues.push_back(rt::as<Number>(value)->longLongValue());
    });
    for (int k : order_) expectedValues.push_back(values_[k]);
    EXPECT_EQ(enumeratedKeys, expected);
    EXPECT_EQ(enumeratedValues, expectedValues);
    std::vector<int64_t> listedValues;
    for (const Id& v : dictionary_->values()) listedValues.push_back(rt::as<Number>(v)->longLongValue());
    EXPECT_EQ(listedValues, expectedValues);
    if (order_.empty()) {
      EXPECT_EQ(set_->anyObject(), nullptr);
    } else {
      EXPECT_EQ(nameOf(set_->anyObject()), expected.front());
    }

    // Membership of every key ever added, present or not, and each present key's value.
    for (int k : universe_) {
      const bool present = values_.count(k) > 0;
      const Id key = keyFor(kind_, k);
      ASSERT_EQ(set_->containsObject(key), present) << nameOf(key);
      const Id value = dictionary_->objectForKey(key);
      ASSERT_EQ(value != nullptr, present) << nameOf(key);
      if (present) {
        ASSERT_EQ(rt::as<Number>(value)->longLongValue(), values_[k]) << nameOf(key);
      }
    }

    // Copies list the same, and equal (with the same hash) containers made afresh from the model.
    std::vector<Id> keys;
    std::vector<Dictionary::Entry> entries;
    for (int k : order_) {
      keys.push_back(keyFor(kind_, k));
      entries.emplace_back(keyFor(kind_, k), box(static_cast<int64_t>(values_[k])));
    }
    const Ref<Set> fresh = Set::create(keys);
    const Ref<Dictionary> freshDictionary = Dictionary::create(entries);
    for (const Id& copy : {set_->copy(), set_->mutableCopy()}) {
      auto s = rt::as<Set>(copy);
      EXPECT_EQ(listed(s->objects()), expected);
      EXPECT_TRUE(s->isEqual(fresh.get()));
      EXPECT_TRUE(fresh->isEqual(s.get()));
      EXPECT_EQ(s->hash(), fresh->hash());
    }
    EXPECT_TRUE(set_->isEqual(fresh.get()));
    EXPECT_TRUE(fresh->isEqual(set_.get()));
    for (const Id& copy : {dictionary_->copy(), dictionary_->mutableCopy()}) {
      auto d = rt::as<Dictionary>(copy);
      EXPECT_EQ(listed(d->keys()), expected);
      EXPECT_TRUE(d->isEqual(freshDictionary.get()));
      EXPECT_EQ(d->hash(), freshDictionary->hash());
    }
    EXPECT_TRUE(dictionary_->isEqual(freshDictionary.get()));
    EXPECT_TRUE(freshDictionary->isEqual(dictionary_.get()));
    const Ref<Dictionary> sameKeys = Dictionary::createWithKeysOf(*dictionary_, std::vector<Id>(order_.size(), box("x")));
    EXPECT_EQ(listed(sameKeys->keys()), expected);
  }

 private:
  template <class Items> static std::vector<std::string> listed(const Items& c) {
    std::vector<std::string> out;
    for (const Id& o : c) out.push_back(nameOf(o));
    return out;
  }

  KeyKind kind_;
  std::mt19937 random_;
  Ref<MutableSet> set_ = MutableSet::create();
  Ref<MutableDictionary> dictionary_ = MutableDictionary::create();
  std::vector<int> order_;
  std::map<int, int64_t> values_;
  std::set<int> universe_;
  int generation_ = 0;
};

enum class Order { Insertion, Reverse, Random, EveryOther };

// The keys of `present` in the order `order` takes them, `count` of them.
std::vector<int> pick(std::vector<int> present, Order order, size_t count, std::mt19937& random) {
  switch (order) {
    case Order::Insertion: break;
    case Order::Reverse: std::reverse(present.begin(), present.end()); break;
    case Order::Random: std::shuffle(present.begin(), present.end(), random); break;
    case Order::EveryOther: {
      std::vector<int> odd;
      for (size_t i = 0; i < present.size(); ++i) (i % 2 ? odd : present).push_back(present[i]);
      present.resize((present.size() + 1) / 2);
      present.insert(present.end(), odd.begin(), odd.end());
      break;
    }
  }
  present.resize(std::min(count, present.size()));
  return present;
}

struct RemovalCase {
  const char* name;
  Order order;
  bool all;  // all of them, or half
};

}  // namespace

TEST(ContainerRemoval, AnyOrderOfRemovalsAndAdditionsListsAndFindsWhatTheModelHolds) {
  const RemovalCase cases[] = {
      {"half in insertion order", Order::Insertion, false}, {"all in insertion order", Order::Insertion, true},
      {"half in reverse order", Order::Reverse, false},     {"all in reverse order", Order::Reverse, true},
      {"half in random order", Order::Random, false},       {"all in random order", Order::Random, true},
      {"every other", Order::EveryOther, false},
  };
  for (const RemovalCase& c : cases) {
    for (int n : {7, 9, 64, 2000}) {
      for (KeyKind kind : {KeyKind::Strings, KeyKind::Numbers}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", n = " << n << (kind == KeyKind::Strings ? ", strings" : ", numbers"));
        Driver d(kind, static_cast<uint32_t>(n * 31 + static_cast<int>(c.order)));
        for (int k = 0; k < n; ++k) d.add(k);
        d.check("added");
        const std::vector<int> gone = pick(d.order(), c.order, c.all ? d.order().size() : d.order().size() / 2, d.random());
        for (int k : gone) d.remove(k);
        d.check("removed");
        for (int k : gone) d.add(k);
        d.check("removed ones added again");
        for (int k : gone) d.add(k);  // present: dictionaries take the new value in place
        d.check("added again while present");
        // Additions and removals interleaved: each new key, then a random present one goes.
        for (int i = 0; i < n; ++i) {
          d.add(n + i);
          d.remove(d.order()[std::uniform_int_distribution<size_t>(0, d.order().size() - 1)(d.random())]);
          if (i % 3 == 0) d.remove(n + i);
        }
        d.check("interleaved");
        d.removeAll(pick(d.order(), c.order, d.order().size() / 2, d.random()));
        d.check("removed in bulk");
        d.removeAll(d.order());
        d.check("emptied");
        for (int k = 0; k < 12; ++k) d.add(3 * n + k);
        d.check("filled again");
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(ContainerRemoval, RandomAdditionsRemovalsAndReadsListWhatTheModelHolds) {
  // Sizes wandering across powers of two (where the vectors grow, and where room for holes is
  // made or squeezed), with listings and copies between the changes (each may squeeze).
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Driver d(seed % 2 ? KeyKind::Strings : KeyKind::Numbers, seed);
    std::mt19937& random = d.random();
    const int universe = 64 << (seed % 6);
    std::vector<std::string> listed;
    for (int step = 0; step < 6000; ++step) {
      const int k = std::uniform_int_distribution<int>(0, universe - 1)(random);
      // Leaning to additions, then to removals, in turns, so that sizes rise and fall.
      const bool growing = (step / 1000) % 2 == 0;
      const int what = std::uniform_int_distribution<int>(0, 19)(random);
      if (what < (growing ? 12 : 6)) {
        d.add(k);
      } else if (what < 18) {
        d.remove(k);
      } else if (what == 18) {
        // A reader between the changes: the listing, or a copy that shares the table.
        std::vector<std::string> expected;
        for (int key : d.order()) expected.push_back(nameOf(keyFor(seed % 2 ? KeyKind::Strings : KeyKind::Numbers, key)));
        listed.clear();
        const Id copy = step % 2 ? d.set()->copy() : d.dictionary()->mutableCopy();
        const Listing items = step % 2 ? rt::as<Set>(copy)->objects() : rt::as<Dictionary>(copy)->keys();
        for (const Id& o : items) listed.push_back(nameOf(o));
        ASSERT_EQ(listed, expected) << "step " << step;
      } else if (step % 7 == 0) {
        d.check("between the changes");
        if (::testing::Test::HasFailure()) return;
      }
    }
    d.check("at the end");
  }
}

namespace {

template <class Items> std::string joined(const Items& c) {
  std::string out;
  for (const Id& o : c) out += o->description().utf8() + "|";
  return out;
}

std::string bytesOf(const Ref<Data>& data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "(none)";
}

// A reader of a set and of a dictionary, given an equal pair made apart to compare with; its
// answer as text.
struct Reader {
  const char* name;
  std::function<std::string(const Set&, const Dictionary&, const Set& otherSet, const Dictionary& otherDictionary)> read;
};

const Reader kReaders[] = {
    {"objects and keys", [](auto& s, auto& d, auto&, auto&) { return joined(s.objects()) + joined(d.keys()); }},
    {"values", [](auto&, auto& d, auto&, auto&) { return joined(d.values()); }},
    {"keys and values",
     [](auto&, auto& d, auto&, auto&) {
       const Dictionary::KeysAndValues entries = d.keysAndValues();
       return joined(entries.keys) + joined(entries.values);
     }},
    {"all objects, keys and values",
     [](auto& s, auto& d, auto&, auto&) {
       return (s.allObjects()->description() + d.allKeys()->description() + d.allValues()->description()).utf8();
     }},
    {"enumeration",
     [](auto& s, auto& d, auto&, auto&) {
       std::string out;
       s.enumerateObjects([&](const Id& o, bool&) { out += o->description().utf8(); });
       d.enumerateKeysAndObjects([&](const Id& k, const Id& v, bool&) { out += k->description().utf8() + v->description().utf8(); });
       d.enumerateKeysAndObjects(EnumerationReverse, [&](const Id& k, const Id&, bool&) { out += k->description().utf8(); });
       return out;
     }},
    {"copy", [](auto& s, auto& d, auto&, auto&) { return (s.copy()->description() + d.copy()->description()).utf8(); }},
    {"mutable copy",
     [](auto& s, auto& d, auto&, auto&) { return (s.mutableCopy()->description() + d.mutableCopy()->description()).utf8(); }},
    {"description", [](auto& s, auto& d, auto&, auto&) { return (s.description() + d.description()).utf8(); }},
    {"hash", [](auto& s, auto& d, auto&, auto&) { return std::to_string(s.hash()) + " " + std::to_string(d.hash()); }},
    {"equality",
     [](auto& s, auto& d, auto& os, auto& od) {
       return std::to_string(s.isEqual(&os)) + std::to_string(os.isEqual(&s)) + std::to_string(d.isEqual(&od)) +
              std::to_string(od.isEqual(&d)) + std::to_string(s.isSubsetOfSet(os)) + std::to_string(s.intersectsSet(os));
     }},
    {"sorted and added to",
     [](auto& s, auto& d, auto&, auto&) {
       return (s.sortedByDescription()->description() + s.setByAddingObject(box("new"))->description() +
               d.keysSortedByValueUsingComparator(Array::naturalOrder)->description())
           .utf8();
     }},
    {"keys shared",
     [](auto&, auto& d, auto&, auto&) { return joined(Dictionary::createWithKeysOf(d, d.values().copy())->keys()); }},
    {"property list and JSON",
     [](auto&, auto& d, auto&, auto&) {
       const Id plist = std::const_pointer_cast<Object>(d.self());
       return bytesOf(PropertyListSerialization::dataWithPropertyList(plist, PropertyListBinaryFormat, 0, nullptr)) +
              bytesOf(PropertyListSerialization::dataWithPropertyList(plist, PropertyListXMLFormat, 0, nullptr));
     }},
};

}  // namespace

TEST(ContainerRemoval, EachReaderFirstAfterOneRemovalOrHalfAnswersAsContainersMadeAfresh) {
  // Whichever reader comes first after the removals (and so finds the holes they left), it
  // answers as it does on containers made afresh from what is left; and everything else reads
  // right after it.
  for (const Reader& reader : kReaders) {
    for (int n : {9, 64, 2000}) {
      for (const char* shape : {"the middle one", "the first one", "every other"}) {
        SCOPED_TRACE(::testing::Message() << reader.name << ", " << n << " keys, " << shape << " removed");
        Driver d(KeyKind::Strings, static_cast<uint32_t>(n));
        for (int k = 0; k < n; ++k) d.add(k);
        if (shape[0] == 'e') {
          for (int k = 0; k < n; k += 2) d.remove(k);
        } else {
          d.remove(shape[4] == 'm' ? n / 2 : 0);
        }
        const std::string answer = reader.read(*d.set(), *d.dictionary(), *d.freshSet(), *d.freshDictionary());
        EXPECT_EQ(answer, reader.read(*d.freshSet(), *d.freshDictionary(), *d.freshSet(), *d.freshDictionary()));
        d.check("after the reader");
        d.add(n);
        d.remove(1);
        d.check("changed after the reader");
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

namespace {

// A key that lists the set and the dictionary it is in whenever it is compared (four share a
// hash, so a search compares several): a search after removals must not have the holes
// squeezed out, and the keys moved, under it.
class RemovalListingKey : public Object {
  RT_CLASS(RemovalListingKey, Object)
 public:
  void init(int n) { number = n; }
  int number = 0;
  Weak<Set> set;
  Weak<Dictionary> dictionary;
  mutable size_t listed = 0;
  bool isEqual(const Object* other) const override {
    if (auto s = set.lock()) listed += s->objects().size();
    if (auto d = dictionary.lock()) listed += d->keys().size();
    auto* k = dynamic_cast<const RemovalListingKey*>(other);
    return k && k->number == number;
  }
  size_t hash() const override { return static_cast<size_t>(number / 4); }
};

}  // namespace

RT_IMPLEMENT(RemovalListingKey) {}

TEST(ContainerRemoval, KeysThatListTheirContainerWhileComparedAreFoundAfterRemovals) {
  for (int n : {9, 64, 1000}) {
    SCOPED_TRACE(n);
    auto set = MutableSet::create();
    auto dictionary = MutableDictionary::create();
    std::vector<Ref<RemovalListingKey>> keys;
    for (int i = 0; i < n; ++i) {
      keys.push_back(rt::make<RemovalListingKey>(i));
      keys.back()->set = set;
      keys.back()->dictionary = dictionary;
      set->addObject(keys.back());
      dictionary->setObjectForKey(box(static_cast<int64_t>(i)), keys.back());
    }
    for (int i = 0; i < n; i += 2) {
      set->removeObject(keys[i]);
      dictionary->removeObjectForKey(keys[i]);
    }
    // Each looked up with an equal key made apart, from the last: every search meets holes.
    for (int i = n - 1; i >= 0; --i) {
      auto probe = rt::make<RemovalListingKey>(i);
      const Id member = set->member(probe);
      const Id value = dictionary->objectForKey(probe);
      if (i % 2 == 0) {
        EXPECT_FALSE(member) << i;
        EXPECT_FALSE(value) << i;
      } else {
        EXPECT_EQ(member.get(), keys[i].get()) << i;
        ASSERT_TRUE(value) << i;
        EXPECT_EQ(rt::as<Number>(value)->longLongValue(), i);
      }
    }
    size_t listed = 0;
    for (const auto& k : keys) listed += k->listed;
    EXPECT_GT(listed, 0u) << "the keys were compared";
    EXPECT_EQ(set->count(), static_cast<size_t>(n / 2));
    EXPECT_EQ(dictionary->keys().size(), static_cast<size_t>(n / 2));
  }
}

TEST(ContainerRemoval, AnObjectRemovedFromAContainerStillHeldElsewhereIsLetGoOnlyThere) {
  // A removed member is let go of by the container at once, not when the hole it leaves is
  // squeezed out: what else holds it is then its only owner.
  auto set = MutableSet::create();
  auto dictionary = MutableDictionary::create();
  std::vector<Id> members;
  for (int i = 0; i < 100; ++i) {
    members.push_back(box(String::format("member %d", i)));
    set->addObject(members.back());
    dictionary->setObjectForKey(members.back(), members.back());
  }
  set->removeObject(members[40]);
  dictionary->removeObjectForKey(members[40]);
  EXPECT_EQ(members[40].use_count(), 1);
  EXPECT_EQ(members[41].use_count(), 4);  // ours, the set's, the dictionary's key and value
}

TEST(ContainerRemoval, MembersAReaderKeptOutOfTheIndexAreRemovedAndFoundLikeTheOthers) {
  // A reader fills a set with members whose hash it takes later, kept out of the index until
  // then; removals among them and the others leave every member found, in order.
  for (int n : {6, 40, 300}) {
    SCOPED_TRACE(n);
    std::vector<Id> members;
    std::vector<bool> unindexed;
    for (int i = 0; i < n; ++i) {
      members.push_back(box(String::format("member %d", i)));
      unindexed.push_back(i % 3 != 0);
    }
    auto set = MutableSet::create();
    detail::fillListed(*set, members, &unindexed);
    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
      if (i % 4 == 1 || i % 5 == 0) set->removeObject(members[i]);
      else expected.push_back(nameOf(members[i]));
    }
    auto check = [&] {
      std::vector<std::string> listed;
      for (const Id& o : set->objects()) listed.push_back(nameOf(o));
      EXPECT_EQ(listed, expected);
      for (int i = 0; i < n; ++i) EXPECT_EQ(set->containsObject(box(String::format("member %d", i))), !(i % 4 == 1 || i % 5 == 0)) << i;
    };
    check();
    detail::rehashKeys(*set);
    check();
  }
}

namespace {

// Which of the keys 0..n-1 a case takes out.
struct RemovalShape {
  const char* name;
  bool (*removed)(int k, int n);
};

const RemovalShape kShapes[] = {
    {"the first three", [](int k, int) { return k < 3; }},
    {"the last three", [](int k, int n) { return k >= n - 3; }},
    {"the middle one", [](int k, int n) { return k == n / 2; }},
    {"a run in the middle", [](int k, int n) { return k >= n / 3 && k < 2 * n / 3; }},
    {"every other", [](int k, int) { return k % 2 == 0; }},
    // Scattered as removals in no order leave them (the same keys on every run).
    {"a random tenth", [](int k, int) { return (static_cast<uint32_t>(k) * 2654435761u >> 16) % 10 == 0; }},
    {"a random half", [](int k, int) { return (static_cast<uint32_t>(k) * 2654435761u >> 16) % 2 == 0; }},
};

// A set and a dictionary of the keys 0..n-1 (each key's value its number), some taken out,
// and the model: the keys left in order, and those taken out. The key objects are the
// containers' own.
struct AfterRemovals {
  AfterRemovals(int n, const RemovalShape& shape) {
    for (int k = 0; k < n; ++k) {
      keys.push_back(keyFor(KeyKind::Strings, k));
      set->addObject(keys.back());
      dictionary->setObjectForKey(box(static_cast<int64_t>(k)), keys.back());
    }
    for (int k = 0; k < n; ++k) {
      if (!shape.removed(k, n)) {
        left.push_back(k);
        continue;
      }
      set->removeObject(keys[k]);
      dictionary->removeObjectForKey(keys[k]);
      gone.push_back(k);
    }
  }
  // A set made apart of the keys numbered, equal keys rather than the containers' own.
  static Ref<Set> setOf(const std::vector<int>& numbers) {
    std::vector<Id> members;
    for (int k : numbers) members.push_back(keyFor(KeyKind::Strings, k));
    return Set::create(members);
  }
  static Ref<Dictionary> dictionaryOf(const std::vector<int>& numbers) {
    std::vector<Dictionary::Entry> entries;
    for (int k : numbers) entries.emplace_back(keyFor(KeyKind::Strings, k), box(static_cast<int64_t>(k)));
    return Dictionary::create(entries);
  }
  std::vector<Id> keys;
  Ref<MutableSet> set = MutableSet::create();
  Ref<MutableDictionary> dictionary = MutableDictionary::create();
  std::vector<int> left, gone;
};

std::string numbered(const std::vector<int>& numbers) {
  std::string out;
  for (int k : numbers) out += std::to_string(k) + "|";
  return out;
}

int numberOf(const Id& key) { return key ? std::stoi(nameOf(key).substr(4)) : -1; }

std::string yes(bool b) { return b ? "1" : "0"; }

// A reader that may stop before the end, and what it must answer (or see) by the model.
struct StoppingReader {
  const char* name;
  std::function<std::string(const AfterRemovals&)> read;
  std::function<std::string(const AfterRemovals&)> expected;
};

std::vector<int> firstOf(std::vector<int> v, size_t n) {
  v.resize(std::min(n, v.size()));
  return v;
}

std::vector<int> lastOf(const std::vector<int>& v, size_t n) { return firstOf(std::vector<int>(v.rbegin(), v.rend()), n); }

// The members a set's enumeration saw when stopped after the first, then after the second;
// "/" ends each run.
std::string setEnumerationStopped(const Set& s) {
  std::string out;
  for (size_t after : {1, 2}) {
    std::vector<int> seen;
    s.enumerateObjects([&](const Id& o, bool& stop) {
      seen.push_back(numberOf(o));
      stop = seen.size() == after;
    });
    out += numbered(seen) + "/";
  }
  return out;
}

// The keys, then the values, a dictionary's enumeration saw when stopped after the first entry,
// then after the second.
std::string dictionaryEnumerationStopped(const Dictionary& d, uint32_t options) {
  std::string out;
  for (size_t after : {1, 2}) {
    std::vector<int> keys, values;
    d.enumerateKeysAndObjects(options, [&](const Id& k, const Id& v, bool& stop) {
      keys.push_back(numberOf(k));
      values.push_back(v ? static_cast<int>(rt::as<Number>(v)->longLongValue()) : -1);
      stop = keys.size() == after;
    });
    out += numbered(keys) + numbered(values) + "/";
  }
  return out;
}

const StoppingReader kStoppingReaders[] = {
    {"intersectsSet meeting the first member, only the last, and none",
     [](auto& r) {
       const Ref<Set> first = r.setOf({r.left.front()});
       std::vector<int> goneAndLast = r.gone;
       goneAndLast.push_back(r.left.back());
       const Ref<Set> last = r.setOf(goneAndLast);
       std::vector<int> goneAndStranger = r.gone;
       goneAndStranger.push_back(-1);
       const Ref<Set> none = r.setOf(goneAndStranger);
       return yes(r.set->intersectsSet(*first)) + yes(first->intersectsSet(*r.set)) + yes(r.set->intersectsSet(*last)) +
              yes(last->intersectsSet(*r.set)) + yes(r.set->intersectsSet(*none)) + yes(none->intersectsSet(*r.set));
     },
     [](auto&) { return std::string("111100"); }},
    {"isSubsetOfSet failing at the first member, at the last, and holding",
     [](auto& r) {
       const std::vector<int> butFirst(r.left.begin() + 1, r.left.end());
       const std::vector<int> butLast(r.left.begin(), r.left.end() - 1);
       return yes(r.set->isSubsetOfSet(*r.setOf(butFirst))) + yes(r.set->isSubsetOfSet(*r.setOf(butLast))) +
              yes(r.set->isSubsetOfSet(*r.setOf(r.left))) + yes(r.setOf({r.left.front(), r.left.back()})->isSubsetOfSet(*r.set)) +
              yes(r.setOf({r.left.front(), r.gone.front()})->isSubsetOfSet(*r.set));
     },
     [](auto&) { return std::string("00110"); }},
    {"anyObject, and containsObject of the first, the last and a removed key",
     [](auto& r) {
       auto has = [&](int k) { return yes(r.set->containsObject(keyFor(KeyKind::Strings, k))); };
       return std::to_string(numberOf(r.set->anyObject())) + " " + has(r.left.front()) + has(r.left.back()) + has(r.gone.front());
     },
     [](auto& r) { return std::to_string(r.left.front()) + " 110"; }},
    {"enumerateObjects stopped after the first member and after the second", [](auto& r) { return setEnumerationStopped(*r.set); },
     [](auto& r) { return numbered(firstOf(r.left, 1)) + "/" + numbered(firstOf(r.left, 2)) + "/"; }},
    {"enumerateKeysAndObjects stopped after the first entry and after the second",
     [](auto& r) { return dictionaryEnumerationStopped(*r.dictionary, 0); },
     [](auto& r) {
       return numbered(firstOf(r.left, 1)) + numbered(firstOf(r.left, 1)) + "/" + numbered(firstOf(r.left, 2)) +
              numbered(firstOf(r.left, 2)) + "/";
     }},
    {"enumerateKeysAndObjects from the last stopped after the first entry and after the second",
     [](auto& r) { return dictionaryEnumerationStopped(*r.dictionary, EnumerationReverse); },
     [](auto& r) {
       return numbered(lastOf(r.left, 1)) + numbered(lastOf(r.left, 1)) + "/" + numbered(lastOf(r.left, 2)) +
              numbered(lastOf(r.left, 2)) + "/";
     }},
};

}  // namespace

TEST(ContainerRemoval, ReadersThatStopEarlyAnswerByWhatIsLeftWhereverTheRemovedKeysWere) {
  // Each reader first after the removals, so that it walks past the holes they left: at the
  // front, the back, the middle, a run, and every other.
  for (const StoppingReader& reader : kStoppingReaders) {
    for (const RemovalShape& shape : kShapes) {
      for (int n : {12, 1000}) {
        SCOPED_TRACE(::testing::Message() << reader.name << ", " << n << " keys, " << shape.name << " removed");
        const AfterRemovals r(n, shape);
        EXPECT_EQ(reader.read(r), reader.expected(r));
      }
    }
  }
}

namespace {

// Where each of `keys` stands in the container's table, in order: positions count the holes
// removals left, and rehashKeyAt finds a key only at its own. npos for one not found below
// `bound`.
template <class Container>
std::vector<size_t> positionsOf(Container& container, const std::vector<Id>& keys, size_t bound) {
  std::vector<size_t> at;
  size_t p = 0;
  for (const Id& key : keys) {
    while (p < bound && detail::rehashKeyAt(container, p, key.get()) == detail::KeyAt::Elsewhere) ++p;
    at.push_back(p < bound ? p : detail::KeyTable::npos);
    ++p;
  }
  return at;
}

}  // namespace

TEST(ContainerRemoval, EachReaderAfterRemovalsLeavesEveryKeyWhereItStood) {
  // Several threads may read one container at once while no one changes it: a reader that
  // moved the keys left (squeezing out the holes) would move them under another's search, and
  // under positions a reader filling containers has taken.
  for (const Reader& reader : kReaders) {
    for (const RemovalShape& shape : kShapes) {
      SCOPED_TRACE(::testing::Message() << reader.name << ", " << shape.name << " removed");
      constexpr int n = 200;
      const AfterRemovals r(n, shape);
      std::vector<Id> left;
      for (int k : r.left) left.push_back(r.keys[k]);
      const std::vector<size_t> inSet = positionsOf(*r.set, left, n);
      const std::vector<size_t> inDictionary = positionsOf(*r.dictionary, left, n);
      ASSERT_EQ(std::count(inSet.begin(), inSet.end(), detail::KeyTable::npos), 0);
      ASSERT_EQ(std::count(inDictionary.begin(), inDictionary.end(), detail::KeyTable::npos), 0);
      (void)reader.read(*r.set, *r.dictionary, *r.setOf(r.left), *r.dictionaryOf(r.left));
      size_t movedInSet = 0, movedInDictionary = 0;
      for (size_t i = 0; i < left.size(); ++i) {
        movedInSet += detail::rehashKeyAt(*r.set, inSet[i], left[i].get()) == detail::KeyAt::Elsewhere;
        movedInDictionary += detail::rehashKeyAt(*r.dictionary, inDictionary[i], left[i].get()) == detail::KeyAt::Elsewhere;
      }
      EXPECT_EQ(movedInSet, 0u);
      EXPECT_EQ(movedInDictionary, 0u);
    }
  }
}

// What each way of walking a listing reads, in order, as names: the same listing read the same
// ways must give the same list, whatever holes lie under it.
std::vector<std::string> walksOf(const Listing& keys) {
  std::vector<std::string> out;
  auto note = [&](const std::string& what, const Id& key) { out.push_back(what + " " + nameOf(key)); };
  out.push_back("size " + std::to_string(keys.size()));
  if (keys.empty()) return out;
  for (const Id& key : keys) note("forwards", key);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) note("backwards", *it);
  note("front", keys.front());
  note("back", keys.back());
  for (const Id& key : keys.copy()) note("copied", key);
  // Three steps on and one back, to the end; then from the end to the start by decrements.
  auto it = keys.begin();
  for (int step = 0; it != keys.end(); ++step) {
    note("zigzag", *it);
    if (step % 4 == 3) --it;
    else ++it;
  }
  // From the last element, reached by increments, back to the first by decrements.
  auto last = keys.begin();
  for (auto next = last; ++next != keys.end();) last = next;
  for (size_t left = keys.size();; --last) {
    note("decremented", *last);
    if (--left == 0) break;
  }
  // Two iterators read in turns, one five elements ahead; each compared with the other.
  auto lead = keys.begin(), trail = keys.begin();
  for (int i = 0; i < 5 && lead != keys.end(); ++i) ++lead;
  while (trail != keys.end()) {
    note("trailing", *trail);
    if (lead != keys.end()) note("leading", *lead++);
    ++trail;
    out.push_back(trail == lead ? "met" : "apart");
  }
  return out;
}

TEST(ContainerRemoval, EveryWayOfWalkingAListingWithHolesReadsAsTheSameKeysMadeAfresh) {
  // Forwards, backwards, step by step either way, two iterators in turns, copied, with the
  // values beside the keys, and by four threads walking one listing at once: a listing of a set
  // or dictionary that removals left holes in reads what a listing of the same keys in a
  // container made afresh reads, and that is the keys left.
  for (const RemovalShape& shape : kShapes) {
    for (int n : {12, 1000, 10000}) {
      SCOPED_TRACE(::testing::Message() << n << " keys, " << shape.name << " removed");
      const AfterRemovals r(n, shape);
      const Ref<Set> freshSet = AfterRemovals::setOf(r.left);
      const Ref<Dictionary> freshDictionary = AfterRemovals::dictionaryOf(r.left);
      std::vector<std::string> want;
      for (int k : r.left) want.push_back("forwards key " + std::to_string(k));
      const std::vector<std::string> fresh = walksOf(freshSet->objects());
      const auto forwards = fresh.begin() + 1;  // past the size
      ASSERT_EQ(std::vector<std::string>(forwards, forwards + static_cast<ptrdiff_t>(want.size())), want);
      EXPECT_EQ(walksOf(freshDictionary->keys()), fresh);
      EXPECT_EQ(walksOf(r.set->objects()), fresh);
      EXPECT_EQ(walksOf(r.dictionary->keys()), fresh);
      // Each value beside its key, either way, and the values on their own.
      auto entriesOf = [](const Dictionary& d) {
        const Dictionary::KeysAndValues entries = d.keysAndValues();
        std::string out;
        for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key)
          out += nameOf(*key) + "=" + entries.valueAt(key)->description().utf8() + "|";
        for (auto key = entries.keys.rbegin(); key != entries.keys.rend(); ++key)
          out += nameOf(*key) + "=" + entries.valueAt(key)->description().utf8() + "|";
        for (const Id& value : d.values()) out += value->description().utf8() + ",";
        return out;
      };
      EXPECT_EQ(entriesOf(*r.dictionary), entriesOf(*freshDictionary));
      // Four threads walking one listing at once, each the whole of it several times.
      const Listing shared = r.set->objects();
      std::vector<std::vector<std::string>> read(4);
      std::vector<std::thread> readers;
      for (size_t t = 0; t < read.size(); ++t)
        readers.emplace_back([&, t] {
          for (int round = 0; round < 3; ++round) read[t] = walksOf(shared);
        });
      for (std::thread& reader : readers) reader.join();
      for (const auto& one : read) EXPECT_EQ(one, fresh);
    }
  }
}

TEST(ContainerRemoval, CopiesAfterRemovalsReadAsCopiesOfTheSameKeysMadeAfreshAndKeepThemWhileTheOriginalChanges) {
  // Every way of copying a set or dictionary that removals left holes in: read as the same copy
  // of the keys left in containers made afresh, and still so after the original (or another
  // copy) goes on changing: removals, additions, new values, emptied.
  auto entriesOf = [](const Dictionary& d) {
    std::string out;
    const Dictionary::KeysAndValues entries = d.keysAndValues();
    for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key)
      out += nameOf(*key) + "=" + entries.valueAt(key)->description().utf8() + "|";
    return out;
  };
  auto foundIn = [](const auto& lookUp, const std::vector<int>& numbers) {
    std::string out;
    for (int k : numbers) out += yes(lookUp(keyFor(KeyKind::Strings, k)));
    return out;
  };
  for (const RemovalShape& shape : kShapes) {
    for (int n : {12, 1000}) {
      SCOPED_TRACE(::testing::Message() << n << " keys, " << shape.name << " removed");
      AfterRemovals r(n, shape);
      const Ref<MutableSet> freshSet = MutableSet::create();
      freshSet->unionSet(*AfterRemovals::setOf(r.left));
      const Ref<MutableDictionary> freshDictionary = MutableDictionary::create();
      freshDictionary->addEntriesFromDictionary(*AfterRemovals::dictionaryOf(r.left));
      const std::vector<std::string> fresh = walksOf(rt::as<Set>(freshSet->copy())->objects());
      const std::string freshEntries = entriesOf(*rt::as<Dictionary>(freshDictionary->copy()));
      std::vector<Ref<Set>> sets = {rt::as<Set>(r.set->copy()), rt::as<Set>(r.set->mutableCopy())};
      sets.push_back(MutableSet::create());
      rt::as<MutableSet>(sets.back())->setSet(*r.set);
      std::vector<Ref<Dictionary>> dictionaries = {rt::as<Dictionary>(r.dictionary->copy()),
                                                   rt::as<Dictionary>(r.dictionary->mutableCopy())};
      dictionaries.push_back(MutableDictionary::create());
      rt::as<MutableDictionary>(dictionaries.back())->setDictionary(*r.dictionary);
      auto expectAsFresh = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Ref<Set>& s : sets) {
          EXPECT_EQ(walksOf(s->objects()), fresh);
          EXPECT_EQ(foundIn([&](const Id& k) { return s->containsObject(k); }, r.left), std::string(r.left.size(), '1'));
          EXPECT_EQ(foundIn([&](const Id& k) { return s->containsObject(k); }, r.gone), std::string(r.gone.size(), '0'));
        }
        for (const Ref<Dictionary>& d : dictionaries) {
          EXPECT_EQ(walksOf(d->keys()), fresh);
          EXPECT_EQ(entriesOf(*d), freshEntries);
          EXPECT_EQ(foundIn(
                        [&](const Id& k) {
                          const Id v = d->objectForKey(k);
                          return v && v->isEqual(box(static_cast<int64_t>(numberOf(k))).get());
                        },
                        r.left),
                    std::string(r.left.size(), '1'));
          EXPECT_EQ(foundIn([&](const Id& k) { return d->objectForKey(k) != nullptr; }, r.gone),
                    std::string(r.gone.size(), '0'));
        }
      };
      expectAsFresh("copied");
      // The original goes on: more removed, some back with new values, others added.
      for (size_t i = 0; i < r.left.size(); i += 3) {
        r.set->removeObject(r.keys[r.left[i]]);
        r.dictionary->removeObjectForKey(r.keys[r.left[i]]);
      }
      for (size_t i = 0; i < r.gone.size(); i += 2) {
        r.set->addObject(r.keys[r.gone[i]]);
        r.dictionary->setObjectForKey(box(String("back")), r.keys[r.gone[i]]);
      }
      for (size_t i = 1; i < r.left.size(); i += 3) r.dictionary->setObjectForKey(box(String("new")), r.keys[r.left[i]]);
      for (int k = n; k < n + 40; ++k) {
        r.set->addObject(keyFor(KeyKind::Strings, k));
        r.dictionary->setObjectForKey(box(static_cast<int64_t>(k)), keyFor(KeyKind::Strings, k));
      }
      expectAsFresh("after the original changed");
      // And the original holds what its changes leave, in order, each key with its value.
      std::string changed, changedEntries;
      auto expect = [&](int k, const std::string& value) {
        changed += "key " + std::to_string(k) + "|";
        changedEntries += "key " + std::to_string(k) + "=" + value + "|";
      };
      for (size_t i = 0; i < r.left.size(); ++i)
        if (i % 3 != 0) expect(r.left[i], i % 3 == 1 ? "new" : std::to_string(r.left[i]));
      for (size_t i = 0; i < r.gone.size(); i += 2) expect(r.gone[i], "back");
      for (int k = n; k < n + 40; ++k) expect(k, std::to_string(k));
      EXPECT_EQ(joined(r.set->objects()), changed);
      EXPECT_EQ(entriesOf(*r.dictionary), changedEntries);
      // A mutable copy that changes leaves the others, and the original, as they are.
      const std::string original = joined(r.set->objects()) + entriesOf(*r.dictionary);
      auto changedSet = rt::as<MutableSet>(sets[1]);
      auto changedDictionary = rt::as<MutableDictionary>(dictionaries[1]);
      sets.erase(sets.begin() + 1);
      dictionaries.erase(dictionaries.begin() + 1);
      for (int k : r.left) {
        changedSet->removeObject(keyFor(KeyKind::Strings, k));
        changedDictionary->setObjectForKey(box(String("changed")), keyFor(KeyKind::Strings, k));
      }
      EXPECT_EQ(changedSet->count(), 0u);
      EXPECT_EQ(joined(r.set->objects()) + entriesOf(*r.dictionary), original);
      r.set->removeAllObjects();
      r.dictionary->removeAllObjects();
      expectAsFresh("after a mutable copy changed and the original was emptied");
    }
  }
}
