// Dictionaries and mutable dictionaries: lookups with any key kind on both sides of the
// indexing threshold, duplicates, equality, descriptions, copies.
#include <gtest/gtest.h>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"

using namespace fd;

namespace {

// A dictionary with `n` string keys "k0".."k<n-1>", `n` number keys and two class keys.
Ref<Dictionary> mixed(size_t n) {
  // Entries are gathered in order (each index's string key, then its number key, then the two
  // class keys) and handed over in one call, so for n = 3 the dictionary starts from 8 entries.
  std::vector<Dictionary::Entry> e;
  for (size_t i = 0; i < n; ++i) {
    e.emplace_back(box(String::format("k%llu", static_cast<uint64_t>(i))), box(static_cast<int64_t>(i)));
    // Number keys start at 1000 and map to strings, so they never equal a string key and their
    // values differ in kind from the string keys' values.
    e.emplace_back(box(static_cast<int64_t>(1000 + i)), box(String::format("n%llu", static_cast<uint64_t>(i))));
  }
  // Class objects serve as keys through self(), so keys need not be boxed values.
  e.emplace_back(Array::classObject()->self(), box("array class"));
  e.emplace_back(Set::classObject()->self(), box("set class"));
  return Dictionary::create(std::move(e));
}

}  // namespace

TEST(CollectionsDictionary, LookupsBelowAndAboveTheIndexThreshold) {
  // The sizes run from 4 entries (n = 1) to 1002 (n = 500), so both lookup paths the header names
  // are exercised.
  for (size_t n : {1u, 3u, 4u, 5u, 40u, 500u}) {
    SCOPED_TRACE(n);
    auto d = mixed(n);
    // No two keys merge: for n = 5 that is 5 string keys, 5 number keys and 2 class keys, 12 in
    // all.
    EXPECT_EQ(d->count(), 2 * n + 2);
    for (size_t i = 0; i < n; ++i) {
      String key = String::format("k%llu", static_cast<uint64_t>(i));
      // The same text is asked for as a plain String, a boxed string and a mutable string; each
      // must reach the very same value object, which the pointer checks below compare.
      Id byString = d->objectForKey(key);
      Id byObject = d->objectForKey(Id(box(key)));
      Id byMutable = d->objectForKey(Id(MutableStringObject::create(key)));
      ASSERT_TRUE(byString);
      EXPECT_EQ(byString.get(), byObject.get());
      EXPECT_EQ(byString.get(), byMutable.get());
      EXPECT_EQ(rt::as<Number>(byString)->integerValue(), static_cast<int64_t>(i));
      // number keys match across kinds: 1000 == 1000.0
      Id byNumber = d->objectForKey(Id(box(static_cast<double>(1000 + i))));
      ASSERT_TRUE(byNumber);
      EXPECT_EQ(stringValue(byNumber), String::format("n%llu", static_cast<uint64_t>(i)));
    }
    EXPECT_EQ(stringValue(d->objectForKey(Array::classObject()->self())), "array class");
    EXPECT_EQ(stringValue(d->objectForKey(Set::classObject()->self())), "set class");
    // A class object that was never inserted must miss even though two other class keys are
    // present.
    EXPECT_EQ(d->objectForKey(Dictionary::classObject()->self()), nullptr);
    EXPECT_EQ(d->objectForKey("missing"), nullptr);
    // 1000 + n is one past the last number key, so it must miss.
    EXPECT_EQ(d->objectForKey(Id(box(static_cast<int64_t>(1000 + n)))), nullptr);
    // An empty Id is looked up without throwing and simply finds nothing.
    EXPECT_EQ(d->objectForKey(Id()), nullptr);
  }
}

TEST(CollectionsDictionary, DuplicateKeysKeepTheLastValueInFirstPosition) {
  // The duplicate comes right after the first pair, or after 20 other keys in between.
  for (size_t extra : {0u, 20u}) {
    std::vector<Dictionary::Entry> e{{box("a"), box(1)}, {box("b"), box(2)}};
    for (size_t i = 0; i < extra; ++i) e.emplace_back(box(String::format("x%llu", static_cast<uint64_t>(i))), box(0));
    e.emplace_back(box("a"), box(3));
    auto d = Dictionary::create(std::move(e));
    // The second "a" merges into the first, so 2 + extra keys remain, not 3 + extra.
    EXPECT_EQ(d->count(), 2 + extra);
    EXPECT_TRUE(d->objectForKey("a")->isEqual(box(3)));
    // The key stays in its first slot even though its value is now 3 from the last entry.
    EXPECT_EQ(stringValue(d->keys().copy()[0]), "a");
  }
  // A null value and a null key are each rejected when the dictionary is built.
  EXPECT_THROW(Dictionary::create({{box("a"), nullptr}}), rt::Exception);
  EXPECT_THROW(Dictionary::create({{nullptr, box(1)}}), rt::Exception);
}

TEST(CollectionsDictionary, MutableEditingAcrossTheThreshold) {
  auto m = MutableDictionary::create();
  // setObjectForKey takes the value first and the key second.
  for (int i = 0; i < 30; ++i) m->setObjectForKey(box(i), String::format("k%d", i));
  for (int i = 0; i < 30; i += 2) m->removeObjectForKey(String::format("k%d", i));
  // Removing the 15 even keys of 30 leaves the 15 odd ones.
  EXPECT_EQ(m->count(), 15u);
  for (int i = 0; i < 30; ++i) {
    Id v = m->objectForKey(String::format("k%d", i));
    if (i % 2) {
      ASSERT_TRUE(v);
      EXPECT_EQ(rt::as<Number>(v)->intValue(), i);
    } else {
      EXPECT_EQ(v, nullptr);
    }
  }
  m->setObjectForKey(box("new"), Id(box("k1")));
  // Setting an existing key replaces its value, so the count stays 15.
  EXPECT_EQ(m->count(), 15u);
  EXPECT_EQ(stringValue(m->objectForKey("k1")), "new");
  // The odd keys are removed through boxed strings, which match the plain String keys used when
  // inserting.
  for (int i = 1; i < 30; i += 2) m->removeObjectForKey(Id(box(String::format("k%d", i))));
  EXPECT_TRUE(m->isEmpty());
  try {
    m->setObjectForKey(nullptr, "k");
    FAIL() << "expected an exception";
  } catch (const rt::Exception& e) {
    EXPECT_EQ(e.name(), rt::InvalidArgumentException);
  }
  // An empty Id as key throws as well.
  EXPECT_THROW(m->setObjectForKey(box(1), Id()), rt::Exception);
}

TEST(CollectionsDictionary, MutableStringKeysAreCopied) {
  auto key = MutableStringObject::create("name");
  auto m = MutableDictionary::create();
  m->setObjectForKey(box(1), Id(key));
  // Mutating the key after insertion must not move the entry: the dictionary keeps its own copy of
  // the text "name".
  key->appendString("-changed");
  EXPECT_TRUE(m->objectForKey("name"));
  EXPECT_EQ(m->objectForKey("name-changed"), nullptr);
  EXPECT_FALSE(m->keys().copy()[0]->isKindOfClass(MutableStringObject::classObject()));
}

TEST(CollectionsDictionary, MergingAndKeyQueries) {
  auto m = MutableDictionary::create({{box("a"), box(1)}, {box("b"), box(2)}});
  // Merging overwrites b with 20 and appends c; existing keys keep their places, giving a,b,c.
  m->addEntriesFromDictionary(*Dictionary::withStrings({{"b", box(20)}, {"c", box(1)}}));
  EXPECT_EQ(m->allKeys()->componentsJoinedByString(","), "a,b,c");
  EXPECT_EQ(m->allValues()->componentsJoinedByString(","), "1,20,1");
  EXPECT_EQ(m->allKeysForObject(box(1))->componentsJoinedByString(","), "a,c");
  auto byValue = m->keysSortedByValueUsingComparator(
      [](const Id& a, const Id& b) { return rt::as<Number>(b)->compare(*rt::as<Number>(a)); });
  EXPECT_EQ(byValue->componentsJoinedByString(","), "b,a,c");
  std::vector<String> walked;
  m->enumerateKeysAndObjects([&](const Id& k, const Id&, bool& stop) {
    walked.push_back(k->description());
    // Setting stop after the second key ends the walk, so c is never visited.
    stop = walked.size() == 2;
  });
  EXPECT_EQ(walked, (std::vector<String>{"a", "b"}));
  // "zzz" is absent and ignored; only a goes, leaving 2 of 3.
  m->removeObjectsForKeys(*Array::create({box("a"), box("zzz")}));
  EXPECT_EQ(m->count(), 2u);
  m->setDictionary(*Dictionary::withStrings({{"only", box(0)}}));
  EXPECT_EQ(m->allKeys()->componentsJoinedByString(","), "only");
  m->removeAllObjects();
  EXPECT_EQ(m->count(), 0u);
}

TEST(CollectionsDictionary, EqualityCopiesAndMutability) {
  auto a = Dictionary::withStrings({{"x", box(1)}, {"y", box("two")}});
  // Keys in reverse order and x boxed as 1.0 must still compare and hash equal to the first
  // dictionary.
  auto b = MutableDictionary::create({{box("y"), box("two")}, {box("x"), box(1.0)}});
  EXPECT_TRUE(a->isEqual(b));  // order and number kind do not matter
  EXPECT_TRUE(b->isEqual(a));
  EXPECT_EQ(a->hash(), b->hash());
  // These fail on a missing entry, a differing value, and a differing key.
  EXPECT_FALSE(a->isEqual(Dictionary::withStrings({{"x", box(1)}})));
  EXPECT_FALSE(a->isEqual(Dictionary::withStrings({{"x", box(1)}, {"y", box("three")}})));
  EXPECT_FALSE(a->isEqual(Dictionary::withStrings({{"x", box(1)}, {"z", box("two")}})));

  // Copying an immutable dictionary returns the same object.
  EXPECT_EQ(a->copy().get(), a.get());
  // Copying the mutable one yields a separate immutable Dictionary that a later change to b leaves
  // at 2 entries.
  Id frozen = b->copy();
  EXPECT_TRUE(frozen->isMemberOfClass(Dictionary::classObject()));
  b->setObjectForKey(box(3), "z");
  EXPECT_EQ(rt::as<Dictionary>(frozen)->count(), 2u);
  Id thawed = a->mutableCopy();
  EXPECT_TRUE(thawed->isKindOfClass(MutableDictionary::classObject()));
  rt::as<MutableDictionary>(thawed)->removeObjectForKey("x");
  EXPECT_EQ(a->count(), 2u);
  EXPECT_FALSE(a->isKindOfClass(MutableDictionary::classObject()));
  EXPECT_EQ(MutableDictionary::classObject()->superclass(), Dictionary::classObject());
}

TEST(CollectionsDictionary, Descriptions) {
  EXPECT_EQ(Dictionary::create()->description(), "{\n}");
  auto d = Dictionary::withStrings({{"name", box("Kestrel Street")},
                                    {"count", box(3)},
                                    {"user_id", box(7)},
                                    {"list", Array::create({box(1), box(2)})},
                                    {"inner", Dictionary::withStrings({{"k", Null::null()}})}});
  // Only "user_id" gets quotes as a key; string values are quoted; nested containers start after
  // extra spaces and indent their contents four more; Null prints as "<null>".
  EXPECT_EQ(d->description(),
            "{\n"
            "    name = \"Kestrel Street\";\n"
            "    count = 3;\n"
            "    \"user_id\" = 7;\n"
            "    list =     (\n"
            "        1,\n"
            "        2\n"
            "    );\n"
            "    inner =     {\n"
            "        k = \"<null>\";\n"
            "    };\n"
            "}");
  // The strings-file form quotes every key and value, escapes inner quotes with a backslash,
  // writes the number 1 as "1", and ends each pair with ";\n".
  EXPECT_EQ(Dictionary::withStrings({{"Dismiss", box("Fermer")}, {"say \"hi\"", box(1)}})->descriptionInStringsFileFormat(),
            "\"Dismiss\" = \"Fermer\";\n\"say \\\"hi\\\"\" = \"1\";\n");
}

TEST(CollectionsDictionary, SharingAModelsKeys) {
  for (size_t n : {2u, 20u}) {  // both sides of the index threshold
    SCOPED_TRACE(n);
    std::vector<Dictionary::Entry> e;
    std::vector<Id> values;
    for (size_t i = 0; i < n; ++i) {
      e.emplace_back(box(String::format("k%llu", static_cast<uint64_t>(i))), box(static_cast<int64_t>(i)));
      values.push_back(box(static_cast<int64_t>(100 + i)));
    }
    auto model = Dictionary::create(std::move(e));
    // Keys come from the model in its order and are paired with values by position.
    auto d = MutableDictionary::createWithKeysOf(*model, values);
    EXPECT_EQ(d->count(), n);
    // The first key is the model's own key object, not an equal copy.
    EXPECT_EQ(d->keys().copy()[0].get(), model->keys().copy()[0].get());
    // "k1" is the second key, so it takes values[1], 100 + 1 = 101.
    EXPECT_EQ(rt::as<Number>(d->objectForKey("k1"))->integerValue(), 101);

    // Changing the copy leaves the model whole.
    d->removeObjectForKey(String("k0"));
    d->setObjectForKey(box(7), "extra");
    EXPECT_EQ(model->count(), n);
    EXPECT_FALSE(model->objectForKey("extra"));
    EXPECT_EQ(rt::as<Number>(model->objectForKey("k0"))->integerValue(), 0);
    EXPECT_FALSE(d->objectForKey("k0"));
    EXPECT_EQ(rt::as<Number>(d->objectForKey("extra"))->integerValue(), 7);

    auto immutable = Dictionary::createWithKeysOf(*model, values);
    EXPECT_FALSE(immutable->isKindOfClass(MutableDictionary::classObject()));
    auto copy = rt::as<MutableDictionary>(immutable->mutableCopy());
    copy->removeAllObjects();
    EXPECT_EQ(immutable->count(), n);
    // The last key k<n-1> keeps its paired value: for n = 20 that is 119.
    EXPECT_EQ(rt::as<Number>(immutable->objectForKey(String::format("k%llu", static_cast<uint64_t>(n - 1))))->integerValue(),
              static_cast<int64_t>(100 + n - 1));
  }
  auto model = Dictionary::withStrings({{"a", box(1)}, {"b", box(2)}});
  // One value for two keys throws, and so does a null among the values.
  EXPECT_THROW(Dictionary::createWithKeysOf(*model, {box(1)}), rt::Exception);
  EXPECT_THROW(Dictionary::createWithKeysOf(*model, {box(1), nullptr}), rt::Exception);
}
