/*
 * Tests DRThreadSafeArray and DRThreadSafeDictionary in three ways. Threads write to, read, sort
 * and copy one shared container, and a final count shows that no edit was lost. The same edits on
 * a plain platform container and on the thread-safe one must leave the same contents. Enumerations
 * and keysOfEntriesPassingTest must keep working when their block changes the container being
 * walked. The helpers num and str box values, ints unboxes a list of numbers for comparison, and
 * byValue orders numbers for the sorting calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/utility/DRThreadSafeArray.h"
#include "base/utility/DRThreadSafeDictionary.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/IndexSet.h"
#include "platform/foundation/values/Number.h"

namespace base {
namespace {

// Boxes an int as a platform number, the element and value type most tests store; str below boxes
// a C string for use as a dictionary key.
rt::Id num(int i) { return fd::Number::numberWithInt(i); }
rt::Id str(const char* s) { return fd::StringObject::create(s); }

// Each thread adds 5000 numbers, and t*10000+i keeps them distinct across threads (thread 3 adds
// 30000 to 34999), so exactly 4*5000 = 20000 elements must remain after the joins.
TEST(DRThreadSafeArray, SurvivesManyWritersAndReaders) {
  auto array = DRThreadSafeArray::create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5000; ++i) {
        array->addObject(num(t * 10000 + i));
        // Reads and, on thread 3, whole copies are interleaved with the adds, so they run while
        // other threads are writing.
        if (i % 7 == 0) (void)array->lastObject();
        if (t == 3 && i % 11 == 0) (void)array->copy();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(array->count(), 20000u);
}

TEST(DRThreadSafeArray, CopiesEqualityAndAdditions) {
  auto array = DRThreadSafeArray::create({num(1), num(2), num(3)});
  auto copy = rt::as<DRThreadSafeArray>(array->copy());
  ASSERT_TRUE(copy);
  // The copy is a distinct object whose contents are equal, and adding to it leaves the original
  // at three elements.
  EXPECT_NE(copy, array);
  EXPECT_TRUE(copy->isEqual(array.get()));
  copy->addObject(num(4));
  EXPECT_EQ(array->count(), 3u);
  // A plain fd::Array with the same three numbers compares unequal, so equality here also depends
  // on the other side's kind.
  EXPECT_FALSE(array->isEqual(fd::Array::create({num(1), num(2), num(3)}).get()));

  // The pops return and remove 1 and then 3, leaving {2}. Index 5 is out of range, so
  // objectOrNilAtIndex gives null where objectAtIndex would throw.
  EXPECT_TRUE(array->popFirstObject()->isEqual(num(1)));
  EXPECT_TRUE(array->popLastObject()->isEqual(num(3)));
  EXPECT_FALSE(array->objectOrNilAtIndex(5));
  array->removeAllObjects();
  // On an empty array, popLastObject returns null but objectAtIndex throws rt::Exception.
  EXPECT_FALSE(array->popLastObject());
  EXPECT_THROW(array->objectAtIndex(0), rt::Exception);

  // Comparing the same two arrays both ways at once never deadlocks.
  auto x = DRThreadSafeArray::create({num(1)}), y = DRThreadSafeArray::create({num(1)});
  // One thread compares x with y while the main thread compares y with x, 20000 times each. The
  // test can only finish if these crossed calls never wait on each other forever.
  std::thread t([&] { for (int i = 0; i < 20000; ++i) (void)x->isEqual(y.get()); });
  for (int i = 0; i < 20000; ++i) EXPECT_TRUE(y->isEqual(x.get()));
  t.join();
}

// Unboxes numbers into plain ints, so that EXPECT_EQ can compare and print contents as vectors.
std::vector<int> ints(const std::vector<rt::Id>& objects) {
  std::vector<int> out;
  for (const auto& o : objects) out.push_back(rt::as<fd::Number>(o)->intValue());
  return out;
}

// Three-way comparison of two boxed ints. For example, (3, 7) gives Ascending. Calling it with the
// arguments swapped, as at 322 and 406, sorts in descending order.
fd::Ordering byValue(const rt::Id& a, const rt::Id& b) {
  int x = rt::as<fd::Number>(a)->intValue(), y = rt::as<fd::Number>(b)->intValue();
  return x < y ? fd::Ordering::Ascending : x > y ? fd::Ordering::Descending : fd::Ordering::Same;
}

TEST(DRThreadSafeArray, IsAMutableArrayAndDoesWhatThePlatformArrayDoes) {
  auto safe = DRThreadSafeArray::create();
  EXPECT_TRUE(safe->isKindOfClass(fd::MutableArray::classObject()));
  Ref<fd::MutableArray> asPlatform = safe;  // usable wherever a mutable array is
  EXPECT_TRUE(asPlatform);

  // The same edits on a plain mutable array and on the thread-safe one leave the same contents.
  auto plain = fd::MutableArray::create();
  auto three = fd::Array::create({num(7), num(8), num(9)});
  // Applies one edit to the plain array and then the same edit to the safe one, and compares their
  // contents after every step. A divergence is therefore reported at the first edit that caused
  // it.
  auto both = [&](const std::function<void(fd::MutableArray&)>& onPlain,
                  const std::function<void(DRThreadSafeArray&)>& onSafe) {
    onPlain(*plain);
    onSafe(*safe);
    EXPECT_EQ(ints(safe->objects()), ints(plain->objects()));
  };
  // Traced through: [0..5], then insert 10 at 2 and replace index 0 by 11 to get
  // [11,1,10,2,3,4,5]. Adding 7,8,9, swapping 1 and 4, and removing index 3 and the 8 gives
  // [11,3,10,1,4,5,7,9]. Removing range {1,2} gives [11,1,4,5,7,9], and sorting gives
  // [1,4,5,7,9,11]. Dropping indexes 0 and 1 and then 7,8,9 leaves [5,11], the last and first
  // removals empty it, and setArray gives [7,8,9].
  both([](auto& a) { for (int i = 0; i < 6; ++i) a.addObject(num(i)); },
       [](auto& a) { for (int i = 0; i < 6; ++i) a.addObject(num(i)); });
  both([](auto& a) { a.insertObject(num(10), 2); }, [](auto& a) { a.insertObject(num(10), 2); });
  both([](auto& a) { a.replaceObjectAtIndex(0, num(11)); }, [](auto& a) { a.replaceObjectAtIndex(0, num(11)); });
  both([&](auto& a) { a.addObjectsFromArray(*three); }, [&](auto& a) { a.addObjectsFromArray(*three); });
  both([](auto& a) { a.exchangeObjectAtIndex(1, 4); }, [](auto& a) { a.exchangeObjectAtIndex(1, 4); });
  both([](auto& a) { a.removeObjectAtIndex(3); }, [](auto& a) { a.removeObjectAtIndex(3); });
  both([](auto& a) { a.removeObject(num(8)); }, [](auto& a) { a.removeObject(num(8)); });
  both([](auto& a) { a.removeObjectsInRange({1, 2}); }, [](auto& a) { a.removeObjectsInRange({1, 2}); });
  both([](auto& a) { a.sortUsingComparator(byValue); }, [](auto& a) { a.sortUsingComparator(byValue); });
  both([](auto& a) { a.removeObjectsAtIndexes(*fd::IndexSet::indexSetWithIndexesInRange(0, 2)); },
       [](auto& a) { a.removeObjectsAtIndexes(*fd::IndexSet::indexSetWithIndexesInRange(0, 2)); });
  both([&](auto& a) { a.removeObjectsInArray(*three); }, [&](auto& a) { a.removeObjectsInArray(*three); });
  both([](auto& a) { a.removeLastObject(); }, [](auto& a) { a.removeLastObject(); });
  both([](auto& a) { a.removeFirstObject(); }, [](auto& a) { a.removeFirstObject(); });
  both([&](auto& a) { a.setArray(*three); }, [&](auto& a) { a.setArray(*three); });

  // Reading answers as the platform array's would.
  EXPECT_EQ(safe->count(), plain->count());
  // The reads below run on [7,8,9]. Here 9 is at index 2 in both arrays, and an absent 42 gives
  // fd::NotFound.
  EXPECT_EQ(safe->indexOfObject(num(9)), plain->indexOfObject(num(9)));
  EXPECT_EQ(safe->indexOfObject(num(42)), fd::NotFound);
  EXPECT_TRUE(safe->firstObjectCommonWithArray(*fd::Array::create({num(1), num(9)}))->isEqual(num(9)));
  EXPECT_EQ(safe->componentsJoinedByString(",").utf8(), "7,8,9");
  // The range is {location, length}, so {1,2} picks indexes 1 and 2, which hold 8 and 9.
  EXPECT_EQ(ints(safe->subarrayWithRange({1, 2})->objects()), (std::vector<int>{8, 9}));
  EXPECT_EQ(ints(safe->reverseObjects()), (std::vector<int>{9, 8, 7}));
  EXPECT_EQ(ints(safe->arrayByAddingObject(num(1))->objects()), (std::vector<int>{7, 8, 9, 1}));
  EXPECT_EQ(ints(safe->sortedArrayUsingComparator([](auto& a, auto& b) { return byValue(b, a); })->objects()),
            (std::vector<int>{9, 8, 7}));
  EXPECT_EQ(ints(safe->objectsAtIndexes(*fd::IndexSet::indexSetWithIndex(2))->objects()), (std::vector<int>{9}));
  // Of [7,8,9], the odd values 7 and 9 sit at indexes 0 and 2. Searching with EnumerationReverse,
  // the first odd value found from the end is at index 2.
  auto odd = safe->indexesOfObjectsPassingTest(
      [](const rt::Id& o, size_t, bool&) { return rt::as<fd::Number>(o)->intValue() % 2 == 1; });
  EXPECT_EQ(odd->indexes(), (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(safe->indexOfObjectPassingTest(fd::EnumerationReverse,
                                           [](const rt::Id& o, size_t, bool&) { return rt::as<fd::Number>(o)->intValue() % 2; }),
            2u);
  EXPECT_EQ(safe->description(), plain->description());
  // The "@count" key path answers with the count boxed as a number, here 3.
  EXPECT_TRUE(safe->valueForKey("@count")->isEqual(num(3)));
  EXPECT_THROW(safe->objectAtIndex(3), rt::Exception);
  EXPECT_THROW(safe->addObject(nullptr), rt::Exception);

  // Edits the platform array has no single call for.
  safe->insertObjects(*fd::Array::create({num(1), num(2)}), *fd::IndexSet::indexSetWithIndexesInRange(0, 2));
  EXPECT_EQ(ints(safe->objects()), (std::vector<int>{1, 2, 7, 8, 9}));
  // [1,2,7,8,9] has indexes 1 to 3 (2,7,8) replaced by the sub-range {2,1} of [5,6,7], which is
  // just [7], giving [1,7,9].
  safe->replaceObjectsInRange({1, 3}, *fd::Array::create({num(5), num(6), num(7)}), {2, 1});
  EXPECT_EQ(ints(safe->objects()), (std::vector<int>{1, 7, 9}));
  safe->replaceObjectsAtIndexes(*fd::IndexSet::indexSetWithIndex(1), *fd::Array::create({num(4)}));
  // Index 3 equals the count of [1,4,9], so the element is appended rather than replaced.
  safe->setObjectAtIndexedSubscript(num(3), 3);  // at the end: appended
  EXPECT_EQ(ints(safe->objects()), (std::vector<int>{1, 4, 9, 3}));
  safe->addObject(num(4));
  // [1,4,9,3,4] has a 4 at index 1 and at index 4. The range {2,3} covers indexes 2 to 4, so only
  // the second 4 goes.
  safe->removeObject(num(4), {2, 3});  // only within the range
  EXPECT_EQ(ints(safe->objects()), (std::vector<int>{1, 4, 9, 3}));
  safe->sortUsingCompare();
  EXPECT_EQ(ints(safe->objects()), (std::vector<int>{1, 3, 4, 9}));
  safe->appendObjects(fd::Array::create({num(5)}));
  safe->prependObjects(fd::Array::create({num(0)}));
  // [0,1,3,4,9,5] reversed gives [5,9,4,3,1,0].
  safe->reverse();
  EXPECT_EQ(ints(safe->objects()), (std::vector<int>{5, 9, 4, 3, 1, 0}));
  // Adding the array to itself doubles its 6 elements to 12, so the contents appended are those
  // held when the call began.
  safe->addObjectsFromArray(*safe);  // itself as the argument
  EXPECT_EQ(safe->count(), 12u);

  // A file that cannot be read yields null rather than an empty array.
  EXPECT_EQ(DRThreadSafeArray::arrayWithContentsOfFile("/nonexistent/array.plist"), nullptr);
}

// The enumeration block adds to the array it is walking. The block still sees only the three
// elements present at the start, and its three adds take the count to 6.
TEST(DRThreadSafeArray, EnumerationWalksASnapshotThatTheBlockMayChange) {
  auto array = DRThreadSafeArray::create({num(1), num(2), num(3)});
  std::vector<int> seen;
  array->enumerateObjects([&](const rt::Id& o, size_t, bool&) {
    seen.push_back(rt::as<fd::Number>(o)->intValue());
    array->addObject(num(10));  // would deadlock under the array's lock
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(array->count(), 6u);
  int total = 0;
  // objects() is walked while each pass removes an element. The total 1+2+3+10+10+10 = 36 shows
  // all six elements were still visited, and six removals leave the array empty.
  for (const rt::Id& o : array->objects()) {
    total += rt::as<fd::Number>(o)->intValue();
    array->removeLastObject();
  }
  EXPECT_EQ(total, 36);
  EXPECT_TRUE(array->isEmpty());
}

TEST(DRThreadSafeArray, MixedOperationsFromManyThreads) {
  auto array = DRThreadSafeArray::create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each iteration adds one element, inserts one and pops one, a net gain of one. Four threads
      // of 2000 iterations therefore leave 8000 elements.
      for (int i = 0; i < 2000; ++i) {
        array->addObject(num(t));
        array->insertObject(num(t), 0);
        (void)array->popFirstObject();
        if (i % 250 == 0) array->sortUsingComparator(byValue);
        if (i % 500 == 0) (void)array->description();
        if (i % 100 == 0) array->enumerateObjects([](const rt::Id&, size_t, bool&) {});
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(array->count(), 8000u);
}

// Values 1,2,3 are stored under keys a,b,c. objectForKey takes a plain string literal as the key.
TEST(DRThreadSafeDictionary, IsAMutableDictionaryAndDoesWhatThePlatformDictionaryDoes) {
  auto dict = DRThreadSafeDictionary::dictionaryWithObjectsForKeys({num(1), num(2), num(3)},
                                                                   {str("a"), str("b"), str("c")});
  EXPECT_TRUE(dict->isKindOfClass(fd::MutableDictionary::classObject()));
  Ref<fd::MutableDictionary> asPlatform = dict;
  EXPECT_TRUE(asPlatform);
  EXPECT_EQ(dict->count(), 3u);
  EXPECT_TRUE(dict->objectForKey("b")->isEqual(num(2)));
  EXPECT_EQ(ints(dict->values().copy()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(dict->allKeysForObject(num(3))->count(), 1u);
  // The missing key "zz" is answered with the given placeholder, so the result is [3, -1].
  EXPECT_EQ(ints(dict->objectsForKeys({str("c"), str("zz")}, num(-1))->objects()), (std::vector<int>{3, -1}));
  // Sorting the keys by value, descending, orders c(3), b(2), a(1), which join to "cba".
  auto sorted = dict->keysSortedByValueUsingComparator([](auto& a, auto& b) { return byValue(b, a); });
  EXPECT_EQ(sorted->componentsJoinedByString("").utf8(), "cba");
  auto big = dict->keysOfEntriesPassingTest(
      [](const rt::Id&, const rt::Id& o, bool&) { return rt::as<fd::Number>(o)->intValue() > 1; });
  // Only b(2) and c(3) pass value > 1. Of a and q, only a has an entry.
  EXPECT_EQ(big.size(), 2u);
  EXPECT_EQ(dict->entriesForKeys({str("a"), str("q")})->count(), 1u);
  EXPECT_EQ(dict->jsonStringEncoded(), String(R"({"a":1,"b":2,"c":3})"));
  EXPECT_EQ(dict->description(), dict->dictionary()->description());
  EXPECT_TRUE(dict->valueForKey("a")->isEqual(num(1)));

  // Setting null through the subscript removes the key a. setObjectForKey with null throws
  // instead, as checked at 425.
  dict->setObjectForKeyedSubscript(nullptr, str("a"));  // null removes
  EXPECT_FALSE(dict->objectForKey("a"));
  // Removing b leaves only c. Adding the dictionary's own entries to itself keeps the count at 1.
  dict->removeObjectsForKeys(*DRThreadSafeArray::create({str("b")}));
  EXPECT_EQ(dict->count(), 1u);
  dict->addEntriesFromDictionary(*dict);  // itself as the argument
  EXPECT_EQ(dict->count(), 1u);
  // Popping c returns its entry and leaves the dictionary empty.
  auto popped = dict->popEntriesForKeys({str("c")});
  EXPECT_EQ(popped->count(), 1u);
  EXPECT_TRUE(dict->isEmpty());
  EXPECT_THROW(dict->setObjectForKey(nullptr, str("k")), rt::Exception);

  // Enumeration walks a snapshot: the block may change the dictionary.
  dict->setObjectForKey(num(1), str("x"));
  int visits = 0;
  // The walk sees only the single entry x present when it began. The y the block adds raises the
  // count to 2 without being visited.
  dict->enumerateKeysAndObjects([&](const rt::Id&, const rt::Id&, bool&) {
    ++visits;
    dict->setObjectForKey(num(2), str("y"));
  });
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(dict->count(), 2u);

  // With the deep-copy flag set, the value stored under m is no longer of class MutableArray, so
  // the copy holds copies of the values.
  auto deep = DRThreadSafeDictionary::dictionaryWithDictionary(*fd::Dictionary::withStrings({{"m", fd::MutableArray::create()}}), true);
  EXPECT_NE(deep->objectForKey("m")->getClass(), fd::MutableArray::classObject());  // the values' copies
}

TEST(DRThreadSafeDictionary, ATestThatChangesTheDictionaryGetsEveryEntryStillThereAndIsAnsweredExactly) {
  // Each test is given an entry still in the dictionary (its key and value, never null), and the
  // keys returned are exactly those whose test answered yes; what the tests removed is gone and
  // nothing else changes. The reference walks the keys in order, skipping those removed before
  // they are reached.
  struct Case {
    // Each case's test runs twice: on the reference model through drop, and on the real dictionary
    // through remove.
    const char* name;
    uint32_t options;
    // Called with the entry's value; removes what it likes through `remove` and answers.
    std::function<bool(int value, const std::function<void(int)>& remove)> test;
  };
  // Traced for "removes the next one" with n = 5: 0 removes 1 and passes, 1 is skipped, 2 removes
  // 3 and fails, 3 is skipped, and 4 removes 5 (out of range, ignored) and passes. The expected
  // answer is {0,4}, and 0, 2 and 4 remain.
  const Case cases[] = {
      {"removes every entry", 0,
       [](int v, auto& remove) {
         remove(v);
         return true;
       }},
      {"removes every entry, from the last", fd::EnumerationReverse,
       [](int v, auto& remove) {
         remove(v);
         return true;
       }},
      {"removes the even ones", 0,
       [](int v, auto& remove) {
         if (v % 2) return false;
         remove(v);
         return true;
       }},
      {"removes the next one before it is reached", 0,
       [](int v, auto& remove) {
         remove(v + 1);
         return v % 4 == 0;
       }},
      {"removes the first one", 0,
       [](int v, auto& remove) {
         // Every call removes key 0, which is already gone after the first call. The expected keys
         // are the multiples of 3.
         remove(0);
         return v % 3 == 0;
       }},
  };
  for (const Case& c : cases) {
    for (int n : {5, 1000, 100000}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << n << " entries");
      auto dict = DRThreadSafeDictionary::create();
      std::vector<rt::Id> keys;
      for (int i = 0; i < n; ++i) {
        keys.push_back(fd::StringObject::create(rt::String::format("key %d", i)));
        dict->setObjectForKey(num(i), keys.back());
      }
      // present records which entries the reference's removals leave, so it can later be checked
      // against the real dictionary.
      std::vector<bool> present(static_cast<size_t>(n), true);
      std::vector<int> expected;
      const bool reverse = c.options & fd::EnumerationReverse;
      for (int k = 0; k < n; ++k) {
        // Reverse cases walk from n-1 down to 0, so removals reach entries in the opposite order.
        const int v = reverse ? n - 1 - k : k;
        if (!present[static_cast<size_t>(v)]) continue;
        auto drop = [&](int gone) {
          // Removals of v+1 on the last entry point past the end and are ignored. The real remove
          // at 509 ignores them the same way.
          if (gone < n) present[static_cast<size_t>(gone)] = false;
        };
        if (c.test(v, drop)) expected.push_back(v);
      }
      size_t nulls = 0, wrongValues = 0;
      // The walk must pass only live entries. A null key or value counts as a hole, and a key that
      // is not the value's own key counts as a wrong value.
      const std::vector<rt::Id> passed = dict->keysOfEntriesPassingTest(c.options, [&](const rt::Id& key, const rt::Id& o, bool&) {
        if (!key || !o) {
          ++nulls;
          return false;
        }
        const int v = rt::as<fd::Number>(o)->intValue();
        if (!key->isEqual(keys[static_cast<size_t>(v)].get())) ++wrongValues;
        auto remove = [&](int gone) {
          if (gone < n) dict->removeObjectForKey(keys[static_cast<size_t>(gone)]);
        };
        const bool yes = c.test(v, remove);
        (void)o->description();  // still held after its entry went
        return yes;
      });
      EXPECT_EQ(nulls, 0u);
      EXPECT_EQ(wrongValues, 0u);
      std::vector<int> got;
      for (const rt::Id& key : passed) {
        ASSERT_TRUE(key);
        // Keys read "key N", and substr(4) drops the "key " prefix to recover N.
        got.push_back(std::stoi(key->description().utf8().substr(4)));
      }
      EXPECT_EQ(got, expected);
      size_t left = 0;
      // Every key's presence in the dictionary must match the model, and count and keys() must
      // both equal the number left.
      for (int i = 0; i < n; ++i) {
        const rt::Id value = dict->objectForKey(keys[static_cast<size_t>(i)]);
        left += present[static_cast<size_t>(i)] ? 1 : 0;
        ASSERT_EQ(value != nullptr, present[static_cast<size_t>(i)]) << i;
        if (value) {
          ASSERT_EQ(rt::as<fd::Number>(value)->intValue(), i);
        }
      }
      EXPECT_EQ(dict->count(), left);
      EXPECT_EQ(dict->keys().size(), left);
    }
  }
}

TEST(DRThreadSafeDictionary, ATestThatStopsAfterRemovalsIsGivenTheEntriesLeftInOrderAndAnsweredWithThoseItPassed) {
  // The walk passes over the holes removals left, from either end, and ends where the test
  // stops it: at the first entry left, or at the second.
  struct Shape {
    const char* name;
    // Picks which of the n keys are removed before the walk, given the key's index k.
    bool (*removed)(int k, int n);
  };
  const Shape shapes[] = {
      {"the first three", [](int k, int) { return k < 3; }},
      {"the last three", [](int k, int n) { return k >= n - 3; }},
      {"a run in the middle", [](int k, int n) { return k >= n / 3 && k < 2 * n / 3; }},
      {"every other", [](int k, int) { return k % 2 == 0; }},
  };
  for (const Shape& shape : shapes) {
    for (int n : {12, 1000}) {
      for (uint32_t options : {0u, static_cast<uint32_t>(fd::EnumerationReverse)}) {
        for (size_t stopAt : {1u, 2u}) {
          SCOPED_TRACE(::testing::Message() << shape.name << " of " << n << " removed"
                                            << (options ? ", from the last" : "") << ", stopped at " << stopAt);
          auto dict = DRThreadSafeDictionary::create();
          for (int i = 0; i < n; ++i) dict->setObjectForKey(num(i), fd::StringObject::create(rt::String::format("key %d", i)));
          std::vector<int> expected;  // the entries left, in the walk's order, as far as it goes
          for (int i = 0; i < n; ++i) {
            if (shape.removed(i, n)) dict->removeObjectForKey(fd::StringObject::create(rt::String::format("key %d", i)));
            else expected.push_back(i);
          }
          // For example, with n = 12, the first three removed, EnumerationReverse and stopAt 2,
          // the remaining keys 3..11 reversed and cut to two give {11,10}.
          if (options) std::reverse(expected.begin(), expected.end());
          expected.resize(stopAt);
          std::vector<int> tested;
          const std::vector<rt::Id> passed = dict->keysOfEntriesPassingTest(options, [&](const rt::Id& key, const rt::Id& o, bool& stop) {
            if (!key || !o) {
              ADD_FAILURE() << "given a hole";
              return false;
            }
            const int v = rt::as<fd::Number>(o)->intValue();
            EXPECT_EQ(key->description().utf8(), "key " + std::to_string(v));
            tested.push_back(v);
            // The test sets stop on its stopAt-th call. Both the entries tested and the keys
            // returned must then match expected exactly.
            stop = tested.size() == stopAt;
            return true;
          });
          EXPECT_EQ(tested, expected);
          std::vector<int> got;
          for (const rt::Id& key : passed) got.push_back(std::stoi(key->description().utf8().substr(4)));
          EXPECT_EQ(got, expected);
        }
      }
    }
  }
}

TEST(DRThreadSafeDictionary, SurvivesManyWritersAndKeepsItsRules) {
  auto dict = DRThreadSafeDictionary::create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Keys are t*10000+i, distinct across threads, so 4*2000 = 8000 entries result. The read
        // may ask for a key not yet written.
        dict->setObjectForKey(num(i), num(t * 10000 + i));
        (void)dict->objectForKey(num(t * 10000 + i / 2));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(dict->count(), 8000u);

  auto copy = rt::as<DRThreadSafeDictionary>(dict->copy());
  EXPECT_TRUE(copy->isEqual(dict.get()));
  // Key 0 was written by thread 0 at i = 0 with value 0. A second pop finds nothing, and popping
  // from the copy leaves the original at 8000 entries.
  EXPECT_TRUE(copy->popObjectForKey(num(0))->isEqual(num(0)));
  EXPECT_FALSE(copy->popObjectForKey(num(0)));
  EXPECT_EQ(dict->count(), 8000u);
  EXPECT_FALSE(copy->isEqual(dict.get()));
  // Like the array, the dictionary does not compare equal to a plain dictionary with the same
  // entries.
  EXPECT_FALSE(dict->isEqual(dict->dictionary().get()));
}

TEST(DRThreadSafeDictionary, CopiesTakenWhileOthersWriteHoldWhatTheyWereTakenWithAndChangeAlone) {
  // Two threads add and remove keys (each key's value the key itself, keys below 100 never
  // removed) while two others take copies, mutable or not, check each as a moment of the
  // original, and take the keys below 100 out of it: whatever a copy shares with the original or
  // with other copies, and whoever lets go of what they share first, a copy holds the entries of
  // one moment, and what a copy does reaches nothing else.
  auto dict = DRThreadSafeDictionary::create();
  // Keys 0 to 99 are anchors: no writer ever removes them, so every copy must contain all 100.
  for (int k = 0; k < 100; ++k) dict->setObjectForKey(num(k), num(k));
  std::atomic<bool> wrong{false};
  std::atomic<int> writing{2};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      // Thread 0 handles the even keys 100 to 398, and thread 1 the odd keys 101 to 399. Even
      // rounds set them and odd rounds remove them, so after round 999 all of them are removed.
      for (int round = 0; round < 1000; ++round)
        for (int k = 100 + t; k < 400; k += 2) {
          if (round % 2 == 0) dict->setObjectForKey(num(k), num(k));
          else dict->removeObjectForKey(num(k));
        }
      --writing;
    });
  // Copies are taken and changed for as long as the writers write.
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      // Each copier takes at least 300 copies and keeps going while any writer is still running.
      for (int i = 0; i < 300 || writing > 0; ++i) {
        const rt::Id copy = t == 0 ? dict->copy() : dict->mutableCopy();
        const auto* d = rt::as<const fd::Dictionary>(copy.get());
        const auto entries = d->keysAndValues();
        size_t anchors = 0;
        for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
          // Every value was stored equal to its key, so a mismatch would mean a copy mixing
          // entries that never belonged together.
          if (!(*key)->isEqual(entries.valueAt(key))) wrong = true;
          if (rt::as<const fd::Number>(key->get())->intValue() < 100) ++anchors;
        }
        if (anchors != 100 || entries.size() != d->count()) wrong = true;
        // Only a copy that converts to a mutable dictionary is changed. The final loop then checks
        // that removing its anchors never reached the original.
        if (auto* m = rt::as<fd::MutableDictionary>(copy.get())) {
          for (int k = 0; k < 100; ++k) m->removeObjectForKey(num(k));
          m->setObjectForKey(num(-1), num(0));
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(wrong);
  for (int k = 0; k < 100; ++k) EXPECT_TRUE(dict->objectForKey(num(k))->isEqual(num(k))) << k;
}

}  // namespace
}  // namespace base
