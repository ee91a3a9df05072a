// A copy kept, then one change to the set or dictionary it was taken from (or to a mutable copy
// of it): the changed container's storage is no larger than that of a container of the same keys
// filled one by one after the same change, whatever room it was made with or removals left it,
// and the changed container and the copies list and find the keys the changes leave, in the
// order they were added.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"

using namespace fd;

namespace {

Id keyFor(int k) { return box(String::format("key %d", k)); }
Id valueFor(int k) { return box(static_cast<int64_t>(k)); }

// The keys 0 to filled - 1 added one by one, then `removed` taken out in that order.
struct Shape {
  const char* name;
  int filled;
  size_t capacity;  // asked for when the dictionary is made; none when 0
  std::vector<int> removed;
};

std::vector<int> range(int from, int to) {
  std::vector<int> out(static_cast<size_t>(to - from));
  std::iota(out.begin(), out.end(), from);
  return out;
}
std::vector<int> newestFirst(int filled, int count) {
  std::vector<int> out = range(filled - count, filled);
  std::reverse(out.begin(), out.end());
  return out;
}
std::vector<int> atRandom(int filled, int count) {
  std::vector<int> out = range(0, filled);
  std::shuffle(out.begin(), out.end(), std::mt19937(17));
  out.resize(static_cast<size_t>(count));
  return out;
}
std::vector<int> joined(std::vector<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A mutable set or dictionary (each key's value its number), one or the other.
struct Container {
  Ref<MutableSet> set;
  Ref<MutableDictionary> dictionary;

  static Container made(bool isSet, size_t capacity = 0) {
    Container c;
    if (isSet) c.set = MutableSet::create();
    else c.dictionary = capacity ? MutableDictionary::dictionaryWithCapacity(capacity) : MutableDictionary::create();
    return c;
  }
  static Container of(const Id& container) {
    return {rt::as<MutableSet>(container), rt::as<MutableDictionary>(container)};
  }
  void add(int k) {
    if (set) set->addObject(keyFor(k));
    else dictionary->setObjectForKey(valueFor(k), keyFor(k));
  }
  void remove(int k) {
    if (set) set->removeObject(keyFor(k));
    else dictionary->removeObjectForKey(keyFor(k));
  }
  Id copy() const { return set ? set->copy() : dictionary->copy(); }
  Id mutableCopy() const { return set ? set->mutableCopy() : dictionary->mutableCopy(); }
  size_t storage() const { return set ? detail::storageBytes(*set) : detail::storageBytes(*dictionary); }
};

// What a set or dictionary lists, each entry "key k" or "key k=k", in its order.
std::string listed(const Id& container) {
  std::string out;
  if (auto s = rt::as<Set>(container)) {
    for (const Id& key : s->objects()) out += key->description().utf8() + "|";
  } else if (auto d = rt::as<Dictionary>(container)) {
    const Dictionary::KeysAndValues entries = d->keysAndValues();
    for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key)
      out += (*key)->description().utf8() + "=" + entries.valueAt(key)->description().utf8() + "|";
  }
  return out;
}
std::string listedFor(bool isSet, const std::vector<int>& keys) {
  std::string out;
  for (int k : keys) out += "key " + std::to_string(k) + (isSet ? "" : "=" + std::to_string(k)) + "|";
  return out;
}
// For each key, whether the container finds it (with its value): '1' or '0'.
std::string found(const Id& container, const std::vector<int>& keys) {
  std::string out;
  for (int k : keys) {
    bool in = false;
    if (auto s = rt::as<Set>(container)) {
      in = s->containsObject(keyFor(k));
    } else if (auto d = rt::as<Dictionary>(container)) {
      const Id value = d->objectForKey(keyFor(k));
      in = value && value->isEqual(valueFor(k).get());
    }
    out += in ? '1' : '0';
  }
  return out;
}

}  // namespace

TEST(ContainerCopyThenChange, TheChangedContainerHoldsNoMoreThanItsKeysFilledOneByOneAndListsThemInOrder) {
  const std::vector<Shape> shapes = {
      {"5 filled one by one", 5, 0, {}},
      {"9 filled one by one", 9, 0, {}},
      {"17 filled one by one", 17, 0, {}},
      {"10 in a dictionary made with capacity 64", 10, 64, {}},
      {"17 left from 34, the newest removed", 34, 0, newestFirst(34, 17)},
      {"1000, 2% removed at random", 1000, 0, atRandom(1000, 20)},
      {"1000, 5% removed at random", 1000, 0, atRandom(1000, 50)},
      {"1000, 12% removed at random", 1000, 0, atRandom(1000, 120)},
      {"1000, 13% removed at random", 1000, 0, atRandom(1000, 130)},
      {"1000, 30% removed at random", 1000, 0, atRandom(1000, 300)},
      {"1000, 49% removed at random", 1000, 0, atRandom(1000, 490)},
      {"1000, a run of 100 removed", 1000, 0, range(400, 500)},
      {"1000, the oldest 100 and three runs removed", 1000, 0,
       joined({range(0, 100), range(300, 310), range(600, 640), range(900, 901)})},
      {"2000, 90% removed oldest first", 2000, 0, range(0, 1800)},
      {"2000, 90% removed newest first", 2000, 0, newestFirst(2000, 1800)},
      {"2000, 90% removed at random", 2000, 0, atRandom(2000, 1800)},
  };
  constexpr int kAdded = 5000;
  for (const Shape& shape : shapes) {
    std::vector<int> left = range(0, shape.filled);
    for (int k : shape.removed) left.erase(std::find(left.begin(), left.end(), k));
    std::vector<int> everyKey = range(0, shape.filled);
    everyKey.push_back(kAdded);
    for (bool isSet : {true, false}) {
      for (bool adding : {true, false}) {
        for (bool changeTheMutableCopy : {false, true}) {
          SCOPED_TRACE(::testing::Message() << shape.name << (isSet ? ", a set" : ", a dictionary")
                                            << (adding ? ", a key added" : ", a key removed") << " to "
                                            << (changeTheMutableCopy ? "a mutable copy" : "the original"));
          Container original = Container::made(isSet, shape.capacity);
          for (int k = 0; k < shape.filled; ++k) original.add(k);
          for (int k : shape.removed) original.remove(k);
          const Id copy = original.copy();
          const Id mutableCopy = original.mutableCopy();
          Container changed = changeTheMutableCopy ? Container::of(mutableCopy) : original;
          std::vector<int> after = left;
          const int removed = left[left.size() / 2];
          Container twin = Container::made(isSet);
          for (int k : left) twin.add(k);
          if (adding) {
            changed.add(kAdded);
            twin.add(kAdded);
            after.push_back(kAdded);
          } else {
            changed.remove(removed);
            twin.remove(removed);
            after.erase(std::find(after.begin(), after.end(), removed));
          }
          EXPECT_LE(changed.storage(), twin.storage());
          const Id changedObject = changed.set ? Id(changed.set) : Id(changed.dictionary);
          EXPECT_EQ(listed(changedObject), listedFor(isSet, after));
          std::string want;
          for (int k : everyKey) want += std::find(after.begin(), after.end(), k) != after.end() ? '1' : '0';
          EXPECT_EQ(found(changedObject, everyKey), want);
          // What was copied before the change is as it was, the original too when a copy changed.
          std::string before;
          for (int k : everyKey) before += std::find(left.begin(), left.end(), k) != left.end() ? '1' : '0';
          std::vector<Id> unchanged = {copy};
          if (changeTheMutableCopy) unchanged.push_back(original.set ? Id(original.set) : Id(original.dictionary));
          else unchanged.push_back(mutableCopy);
          for (const Id& c : unchanged) {
            EXPECT_EQ(listed(c), listedFor(isSet, left));
            EXPECT_EQ(found(c, everyKey), before);
          }
        }
      }
    }
  }
}
