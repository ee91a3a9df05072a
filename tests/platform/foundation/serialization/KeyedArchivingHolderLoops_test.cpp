// Honest graphs whose many members name their holder back through containers: a club's groups,
// a holder's set of lists, values built from what they decode sharing one list that holds their
// owner. Each reads back whole, every member found in what holds it, within the reader's bound of
// work for its size, at the size a program writes and ten times over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"

namespace holder_loops {
namespace {

using fd::Id;

const std::vector<const rt::Class*>& holderClasses();

// Holds one object, read as it decodes.
class HLHolder : public rt::Object, public fd::Coding {
  RT_CLASS(HLHolder, rt::Object)
 public:
  Id held;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(held, "held"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    held = c.decodeObjectOfClasses(holderClasses(), "held");
    return true;
  }
};

RT_IMPLEMENT(HLHolder) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Names its holder.
class HLItem : public rt::Object, public fd::Coding {
  RT_CLASS(HLItem, rt::Object)
 public:
  Id owner;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(owner, "owner"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    owner = c.decodeObjectOfClasses(holderClasses(), "owner");
    return true;
  }
};

RT_IMPLEMENT(HLItem) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Built from what it decodes: names a list, and keeps how many entries it held as it was read.
class HLValue : public rt::Object, public fd::Coding {
  RT_CLASS(HLValue, rt::Object)
 public:
  Id list;
  size_t countRead = 0;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(list, "list"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

RT_IMPLEMENT(HLValue) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto value = rt::make<HLValue>();
    value->list = coder.decodeObjectOfClasses(holderClasses(), "list");
    if (auto array = rt::as<fd::Array>(value->list)) value->countRead = array->count();
    return value;
  });
}

const std::vector<const rt::Class*>& holderClasses() {
  static const std::vector<const rt::Class*> classes = {
      fd::Array::classObject(), fd::Set::classObject(),   fd::Dictionary::classObject(), fd::StringObject::classObject(),
      HLHolder::classObject(),  HLItem::classObject(),    HLValue::classObject()};
  return classes;
}

std::vector<Id> itemsNaming(const Ref<HLHolder>& holder, size_t n) {
  std::vector<Id> items;
  for (size_t i = 0; i < n; ++i) {
    auto item = rt::make<HLItem>();
    item->owner = holder;
    items.push_back(item);
  }
  return items;
}

enum class Shape { SetOfArrays, MutableSetOfArray, KeysListingEachOther, BuiltValuesSharingAList };

struct Case {
  const char* name;
  Shape shape;
  size_t groups;  // arrays, or built values
  size_t each;    // items in each array, or entries of the shared list
  bool tenfold;   // ten times a size named: run where the build is not slowed by sanitizers
};

// The holder and the graph it holds, written as a program would; `groups` of `each`.
Ref<HLHolder> makeGraph(const Case& c) {
  auto holder = rt::make<HLHolder>();
  switch (c.shape) {
    case Shape::SetOfArrays:
    case Shape::MutableSetOfArray: {
      std::vector<Id> arrays;
      for (size_t g = 0; g < c.groups; ++g) arrays.push_back(fd::Array::create(itemsNaming(holder, c.each)));
      holder->held = c.shape == Shape::SetOfArrays ? Id(fd::Set::create(arrays)) : Id(fd::MutableSet::create(arrays));
      break;
    }
    case Shape::KeysListingEachOther: {
      // Two arrays of items, each listing the other too, as the keys of one dictionary.
      auto a = fd::MutableArray::create(), b = fd::MutableArray::create();
      for (const Id& item : itemsNaming(holder, c.each)) a->addObject(item);
      for (const Id& item : itemsNaming(holder, c.each)) b->addObject(item);
      a->addObject(b);
      b->addObject(a);
      holder->held = fd::Dictionary::create({{Id(a), fd::box(rt::String("a"))}, {Id(b), fd::box(rt::String("b"))}});
      break;
    }
    case Shape::BuiltValuesSharingAList: {
      std::vector<Id> entries;
      for (size_t i = 0; i < c.each; ++i) entries.push_back(fd::box(rt::String("entry " + std::to_string(i))));
      entries.push_back(holder);
      Id list = fd::Array::create(entries);
      std::vector<Id> values;
      for (size_t g = 0; g < c.groups; ++g) {
        auto value = rt::make<HLValue>();
        value->list = list;
        values.push_back(value);
      }
      holder->held = fd::Array::create(values);
      break;
    }
  }
  return holder;
}

// The items an array or mutable array lists, and the other arrays it lists.
void itemsOf(const Id& array, std::vector<Ref<HLItem>>& items) {
  if (auto a = rt::as<fd::Array>(array))
    for (const Id& o : a->objects())
      if (auto item = rt::as<HLItem>(o)) items.push_back(item);
}

// Checks that `back` holds what `c` wrote, whole: every item naming the holder, every member and
// key found where it is held, each built value having read the whole list.
void expectWhole(const Case& c, const Ref<HLHolder>& back) {
  std::vector<Ref<HLItem>> items;
  switch (c.shape) {
    case Shape::SetOfArrays:
    case Shape::MutableSetOfArray: {
      auto set = rt::as<fd::Set>(back->held);
      ASSERT_TRUE(set);
      ASSERT_EQ(set->count(), c.groups);
      for (const Id& array : set->objects()) {
        EXPECT_TRUE(set->containsObject(array));
        itemsOf(array, items);
      }
      break;
    }
    case Shape::KeysListingEachOther: {
      auto dict = rt::as<fd::Dictionary>(back->held);
      ASSERT_TRUE(dict);
      ASSERT_EQ(dict->count(), 2u);
      for (const Id& key : dict->keys()) {
        EXPECT_TRUE(dict->objectForKey(key));
        itemsOf(key, items);
      }
      break;
    }
    case Shape::BuiltValuesSharingAList: {
      auto values = rt::as<fd::Array>(back->held);
      ASSERT_TRUE(values);
      ASSERT_EQ(values->count(), c.groups);
      for (const Id& o : values->objects()) {
        auto value = rt::as<HLValue>(o);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->countRead, c.each + 1);
        auto list = rt::as<fd::Array>(value->list);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->objectAtIndex(c.each), Id(back));
      }
      return;
    }
  }
  const size_t expected = c.shape == Shape::KeysListingEachOther ? 2 * c.each : c.groups * c.each;
  ASSERT_EQ(items.size(), expected);
  for (const Ref<HLItem>& item : items) ASSERT_EQ(item->owner, Id(back));
}

// Breaks the loops a graph holds (items name the holder; arrays list each other).
void breakUp(const Ref<HLHolder>& holder) {
  if (auto dict = rt::as<fd::Dictionary>(holder->held))
    for (const Id& key : dict->keys())
      if (auto array = rt::as<fd::MutableArray>(key)) array->removeAllObjects();
  holder->held = nullptr;
}

}  // namespace

// Each at the size named and ten times larger (the larger ones in builds without sanitizers, which
// run them in seconds), plainly and securely.
TEST(KeyedArchivingHolderLoops, MembersNamingTheirHolderReadWholeWithinTheBound) {
  const Case cases[] = {
      {"a set of one array of 500 items", Shape::SetOfArrays, 1, 500, false},
      {"a set of one array of 2,000 items", Shape::SetOfArrays, 1, 2000, false},
      {"a set of one array of 20,000 items", Shape::SetOfArrays, 1, 20000, true},
      {"a set of 10 arrays of 1,000 items", Shape::SetOfArrays, 10, 1000, false},
      {"a set of 10 arrays of 10,000 items", Shape::SetOfArrays, 10, 10000, true},
      {"a set of 30 arrays of 300 items", Shape::SetOfArrays, 30, 300, false},
      {"a set of 300 arrays of 300 items", Shape::SetOfArrays, 300, 300, true},
      {"a mutable set of one array of 2,000 items", Shape::MutableSetOfArray, 1, 2000, false},
      {"a mutable set of one array of 20,000 items", Shape::MutableSetOfArray, 1, 20000, true},
      {"keys listing each other, 1,000 items each", Shape::KeysListingEachOther, 2, 1000, false},
      {"keys listing each other, 10,000 items each", Shape::KeysListingEachOther, 2, 10000, true},
      {"100 built values sharing a list of 10,000", Shape::BuiltValuesSharingAList, 100, 10000, false},
      {"1,000 built values sharing a list of 1,000", Shape::BuiltValuesSharingAList, 1000, 1000, false},
      {"1,000 built values sharing a list of 10,000", Shape::BuiltValuesSharingAList, 1000, 10000, true},
      {"10,000 built values sharing a list of 1,000", Shape::BuiltValuesSharingAList, 10000, 1000, true},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    if (c.tenfold) continue;
#endif
    Ref<HLHolder> holder = makeGraph(c);
    const Ref<fd::Data> data = testsupport::archiveExpectingSuccess(holder, false);
    breakUp(holder);
    ASSERT_TRUE(data) << c.name;
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(holderClasses())) {
      SCOPED_TRACE(std::string(c.name) + ", " + reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto readHolder = rt::as<HLHolder>(back.object);
      ASSERT_TRUE(readHolder) << back.refusal;
      expectWhole(c, readHolder);
      breakUp(readHolder);
    }
  }
}

}  // namespace holder_loops
