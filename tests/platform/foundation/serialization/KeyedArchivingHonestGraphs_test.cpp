// Honest graphs written by the archiver read back whole and equal by every reader: graphs that
// hold themselves through sets and dictionaries, trees with parent links, people who know each
// other, many arrays of shared values; a random round trip checked against bisimulation; and
// archives that name one value from many objects, read at the cost of the archive or refused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/GraphBisimulation.h"
#include "tests/support/HonestArchiveGraphs.h"
#include "tests/support/ObjectGraphWalk.h"
#include "tests/support/RandomObjectGraphs.h"
#include "tests/support/SharedValueArchives.h"

namespace honest_graphs {
namespace {

using fd::Id;

// The sanitizer build reads the large graphs at a tenth to a fifth of their size, to keep its
// shards short on a busy machine; the optimised build reads them whole.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTreeLevels = 5, kManyArrays = 10000, kLargeDictionary = 20000;
#else
constexpr int kTreeLevels = 6, kManyArrays = 50000, kLargeDictionary = 100000;
#endif

Id str(const std::string& s) { return fd::box(rt::String(s)); }

using testsupport::ArchiveReader;
using Outcome = testsupport::ReadOutcome;

const std::vector<ArchiveReader>& readers() {
  static const std::vector<ArchiveReader> all = testsupport::bothReaders(
      {fd::Set::classObject(), fd::Dictionary::classObject(), fd::Array::classObject(), fd::StringObject::classObject(),
       fd::Number::classObject(), fd::Data::classObject()});
  return all;
}

Ref<fd::Data> archived(const Id& root) { return testsupport::archiveExpectingSuccess(root, true); }

// Every container reachable from `root`, each once.
std::vector<Id> containersOf(const Id& root) { return testsupport::reachableObjects(root); }

// Whether every member and key of every set and dictionary reachable from `root` is found
// where it stands.
bool everyMemberFound(const Id& root) {
  for (const Id& c : containersOf(root)) {
    if (auto s = rt::as<fd::Set>(c)) {
      for (const Id& m : s->objects())
        if (!s->containsObject(m)) return false;
    } else if (auto d = rt::as<fd::Dictionary>(c)) {
      for (const Id& k : d->keys())
        if (!d->objectForKey(k)) return false;
    }
  }
  return true;
}

std::string dump(const Id& root) {
  std::vector<Id> all = containersOf(root);
  std::unordered_map<const rt::Object*, size_t> at;
  for (size_t i = 0; i < all.size(); ++i) at[all[i].get()] = i;
  auto name = [&](const Id& o) {
    auto it = at.find(o.get());
    return it == at.end() ? o->description().utf8() : "#" + std::to_string(it->second);
  };
  std::string out;
  for (size_t i = 0; i < all.size(); ++i) {
    out += "#" + std::to_string(i) + " " + all[i]->className().utf8() + ":";
    if (auto a = rt::as<fd::Array>(all[i])) for (const Id& e : a->objects()) out += " " + name(e);
    if (auto st = rt::as<fd::Set>(all[i])) for (const Id& e : st->objects()) out += " " + name(e);
    if (auto d = rt::as<fd::Dictionary>(all[i])) for (const Id& k : d->keys()) out += " " + name(k) + "=" + name(d->objectForKey(k));
    out += "; ";
  }
  return out;
}

// Makes the sets and dictionaries of a graph built by hand hash their members again once the
// graph is complete: a member filled in after it was added was hashed as it was then.
void settle(const Id& root) { testsupport::rehashSetsAndDictionaries(containersOf(root)); }

// Reads `data` with every reader and checks the copy against `original` both ways, by hash and
// as a set's member.
void expectReadBackEqual(const Id& original, const Ref<fd::Data>& data) {
  ASSERT_TRUE(data);
  for (const ArchiveReader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    Outcome back = testsupport::readArchive(data, reader.classes);
    ASSERT_TRUE(back.object) << back.refusal;
    EXPECT_TRUE(back.object->isEqual(original.get()));
    EXPECT_TRUE(original->isEqual(back.object.get()));
    EXPECT_EQ(back.object->hash(), original->hash());
    EXPECT_TRUE(fd::Set::create({original})->containsObject(back.object));
    EXPECT_TRUE(everyMemberFound(back.object));
    testsupport::emptyMutableContainers(back.object);
  }
}

}  // namespace

// A set or dictionary that reaches back to the mutable array holding it is filled again once
// the read is complete; the walk that hashes its members meets it on the way.
TEST(KeyedArchivingHonestGraphs, ContainersReachingBackToTheirHolderReadBackEqual) {
  struct Case {
    const char* name;
    std::function<Id(const Ref<fd::MutableArray>&)> make;  // what the array holds, given it
  };
  const Case cases[] = {
      {"MA = [S], S = {MA}", [](const Ref<fd::MutableArray>& ma) { return Id(fd::Set::create({ma})); }},
      {"MA = [D], D = {MA: v}",
       [](const Ref<fd::MutableArray>& ma) { return Id(fd::Dictionary::create({{ma, str("v")}})); }},
      {"MA = [S, x], S = {MA, y}",
       [](const Ref<fd::MutableArray>& ma) {
         ma->addObject(str("x"));
         return Id(fd::Set::create({ma, str("y")}));
       }},
      {"MA = [MS], MS = {MA}",
       [](const Ref<fd::MutableArray>& ma) { return Id(fd::MutableSet::create({ma})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ma = fd::MutableArray::create();
    Id held = c.make(ma);
    ma->insertObject(held, 0);
    settle(ma);
    expectReadBackEqual(ma, archived(ma));
    ma->removeAllObjects();
  }
}

// Immutable containers holding mutable ones that reach back to them: the immutable one is made
// from its members, so the mutable one is made first and filled after.
TEST(KeyedArchivingHonestGraphs, ImmutableContainersHoldingMutableOnesThatReachBackReadBackEqual) {
  struct Case {
    const char* name;
    std::function<Id(std::vector<Id>&)> make;  // the root; the mutable containers into the list
  };
  const Case cases[] = {
      {"A = [MD], MD = {parent: A}",
       [](std::vector<Id>& mutables) {
         auto md = fd::MutableDictionary::create();
         mutables.push_back(md);
         Id a = fd::Array::create({md});
         md->setObjectForKey(a, str("parent"));
         return a;
       }},
      {"S = {MA}, MA = [S]",
       [](std::vector<Id>& mutables) {
         auto ma = fd::MutableArray::create();
         mutables.push_back(ma);
         Id s = fd::Set::create({ma});
         ma->addObject(s);
         return s;
       }},
      {"D = {MA: v}, MA = [D]",
       [](std::vector<Id>& mutables) {
         auto ma = fd::MutableArray::create();
         mutables.push_back(ma);
         Id d = fd::Dictionary::create({{ma, str("v")}});
         ma->addObject(d);
         return d;
       }},
      {"MR = [A], A = [B, x], B = {MS: MS}, MS = {A, MR}",
       [](std::vector<Id>& mutables) {
         auto mr = fd::MutableArray::create();
         auto ms = fd::MutableSet::create();
         mutables.push_back(mr);
         mutables.push_back(ms);
         Id b = fd::Dictionary::create({{ms, ms}});
         Id a = fd::Array::create({b, str("x")});
         ms->addObject(a);
         ms->addObject(mr);
         mr->addObject(a);
         return Id(mr);
       }},
      {"A = [MA, MB], MA = [A, MB], MB = {A}",
       [](std::vector<Id>& mutables) {
         auto ma = fd::MutableArray::create();
         auto mb = fd::MutableSet::create();
         mutables.push_back(ma);
         mutables.push_back(mb);
         Id a = fd::Array::create({ma, mb});
         ma->addObject(a);
         ma->addObject(mb);
         mb->addObject(a);
         return a;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Id> mutables;
    Id root = c.make(mutables);
    settle(root);
    expectReadBackEqual(root, archived(root));
    for (const Id& m : mutables) testsupport::emptyMutableContainers(m);
  }
}

namespace {

// An archive listing `objects` (after the null marker) with object 1 the root; each object is
// a class name and the numbers of the objects it holds.
Ref<fd::Data> craftedArchive(const std::vector<std::pair<const char*, std::vector<uint64_t>>>& objects) {
  std::vector<Id> list{str("$null")};
  for (const auto& [name, items] : objects) {
    std::vector<Id> refs;
    for (uint64_t item : items) refs.push_back(fd::PropertyListUID::create(item));
    list.push_back(fd::Dictionary::create({{str("$class"), str(name)}, {str("items"), fd::Array::create(refs)}}));
  }
  Id plist = fd::Dictionary::create({{str("$format"), str("kd.keyed-archive")},
                                     {str("$version"), fd::Number::numberWithInt(1)},
                                     {str("$top"), fd::Dictionary::create({{str("root"), fd::PropertyListUID::create(1)}})},
                                     {str("$objects"), fd::Array::create(list)}});
  return fd::PropertyListSerialization::dataWithPropertyList(plist, fd::PropertyListBinaryFormat, 0, nullptr);
}

}  // namespace

// Loops through immutable containers alone cannot come from objects: refused, whether a
// mutable container holds them or not.
TEST(KeyedArchivingHonestGraphs, LoopsThroughImmutableContainersAloneAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<uint64_t>>> objects;
  };
  const Case cases[] = {
      {"A = [A]", {{"NSArray", {1}}}},
      {"A = [B], B = {A}", {{"NSArray", {2}}, {"NSSet", {1}}}},
      {"MA = [A], A = [B], B = [A]", {{"NSMutableArray", {2}}, {"NSArray", {3}}, {"NSArray", {2}}}},
      {"A = [MA, B], MA = [A], B = [A]", {{"NSArray", {2, 3}}, {"NSMutableArray", {1}}, {"NSArray", {1}}}},
      {"A = [MA], MA = [B], B = [C], C = [B, A]",
       {{"NSArray", {2}}, {"NSMutableArray", {3}}, {"NSArray", {4}}, {"NSArray", {3, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<fd::Data> data = craftedArchive(c.objects);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : readers()) {
      SCOPED_TRACE(reader.name);
      Outcome back = testsupport::readArchive(data, reader.classes);
      EXPECT_FALSE(back.object);
      EXPECT_NE(back.refusal.find("cycle through immutable values"), std::string::npos) << back.refusal;
    }
  }
}

namespace {

// Decodes a mutable array, then changes it: what was hashed before it changed is stale.
class HonestGraphsGrower : public rt::Object, public fd::Coding {
  RT_CLASS(HonestGraphsGrower, rt::Object)
 public:
  Ref<fd::MutableArray> list;
  Id early;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeObject(early, "early");
    c.encodeObject(list, "list");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    early = c.decodeObjectForKey("early");
    list = rt::as<fd::MutableArray>(c.decodeObjectForKey("list"));
    if (list) list->addObject(str("grown"));
    return true;
  }
};

RT_IMPLEMENT(HonestGraphsGrower) { c.protocol("NSCoding"); }

}  // namespace

// The grower's array is hashed inside a set first, then grows while the grower is decoded; the
// set read after it holds the grown array and an equal one, and keeps one of them.
TEST(KeyedArchivingHonestGraphs, AClassChangingWhatItDecodedLeavesNoStaleHashBehind) {
  auto list = fd::MutableArray::create({str("a")});
  auto grower = rt::make<HonestGraphsGrower>();
  grower->list = list;
  grower->early = fd::Set::create({fd::Array::create({list})});
  // Archived as it will be read: the array grown, beside an equal array in one set.
  auto grownElsewhere = fd::Array::create({str("a"), str("grown")});
  auto root = fd::MutableArray::create({grower, fd::MutableSet::create({list, grownElsewhere})});
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(root, false, nullptr);
  ASSERT_TRUE(data);
  list->removeAllObjects();
  Id back = fd::KeyedUnarchiver::unarchiveObjectWithData(data);
  auto array = rt::as<fd::Array>(back);
  ASSERT_TRUE(array);
  auto set = rt::as<fd::Set>(array->objectAtIndex(1));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->count(), 1u);
  EXPECT_TRUE(set->containsObject(grownElsewhere));
}

namespace {

// Bisimilarity of containers (see the header): what a read gives back is checked against it.
using Bisimulation = testsupport::GraphBisimulation;

// A random graph of up to 9 containers.
Id randomGraph(std::mt19937& rng, std::vector<Id>& mutables) { return testsupport::randomGraph(rng, mutables, {}); }

}  // namespace

// Random graphs round-tripped: every two containers of the original and the copy compare as
// bisimulation relates them, related ones hash alike, and the copy is found in a set holding
// the original. Graphs where a set or dictionary came to hold two related members (filled
// before they became alike) are left out: their equality is not bisimilarity. Every graph can
// exist as objects (each loop passes through a mutable container), so none is refused.
TEST(KeyedArchivingHonestGraphs, RandomRoundTripsAgreeWithBisimulation) {
  std::mt19937 rng(20240611);
  int checked = 0, refused = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<Id> mutables;
    Id root = randomGraph(rng, mutables);
    settle(root);
    Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : readers()) {
      std::vector<Id> made;
      Outcome back = testsupport::readArchive(data, reader.classes, &made);
      if (!back.object) {
        ++refused;
        ADD_FAILURE() << reader.name << " round " << round << " refused: " << back.refusal << "; " << dump(root);
        continue;
      }
      Bisimulation model({root, back.object});
      if (!model.anyTwins()) {
        ++checked;
        std::vector<Id> all = containersOf(root);
        for (const Id& c : containersOf(back.object)) all.push_back(c);
        for (const Id& a : all)
          for (const Id& b : all) {
            const bool same = model.same(a, b);
            ASSERT_EQ(a->isEqual(b.get()), same) << reader.name << " round " << round << ": " << a->description().utf8()
                                                 << " / " << b->description().utf8();
            if (same) {
              ASSERT_EQ(a->hash(), b->hash()) << reader.name << " round " << round;
            }
          }
        ASSERT_TRUE(model.same(root, back.object)) << reader.name << " round " << round << ": "
                                                   << dump(root) << " / " << dump(back.object);
        ASSERT_TRUE(fd::Set::create({root})->containsObject(back.object)) << reader.name << " round " << round;
        ASSERT_TRUE(everyMemberFound(back.object)) << reader.name << " round " << round;
      }
      for (const Id& m : made) testsupport::emptyMutableContainers(m);
    }
    for (const Id& m : mutables) testsupport::emptyMutableContainers(m);
  }
  EXPECT_GT(checked, 2000);
  EXPECT_EQ(refused, 0);
}

// Loops of ordinary data are not deep: a walk round them keeps its own stack.
TEST(KeyedArchivingHonestGraphs, TreesWithParentLinksAndPeopleWhoKnowEachOtherReadBackEqual) {
  struct Case {
    std::string name;
    Id root;
  };
  std::vector<Case> cases;
  {
    auto parent = fd::MutableDictionary::create();
    auto children = fd::MutableArray::create();
    for (int i = 0; i < 1000; ++i)
      children->addObject(fd::MutableDictionary::create({{str("parent"), parent}, {str("n"), fd::Number::numberWithInt(i)}}));
    parent->setObjectForKey(children, str("children"));
    cases.push_back({"1,000 children holding their parent", parent});
  }
  int nodes = 0;
  cases.push_back({"a binary tree 11 levels deep with parent links", testsupport::treeWithParents(11, 2, nodes)});
  {
    std::mt19937 rng(7);
    std::vector<Ref<fd::MutableDictionary>> people;
    for (int i = 0; i < 500; ++i)
      people.push_back(fd::MutableDictionary::create({{str("name"), str("p" + std::to_string(i))}}));
    for (auto& p : people) {
      auto knows = fd::MutableArray::create();
      for (int k = 0; k < 10; ++k) knows->addObject(people[rng() % people.size()]);
      p->setObjectForKey(knows, str("knows"));
    }
    cases.push_back({"500 people each knowing ten others", fd::MutableArray::create(std::vector<Id>(people.begin(), people.end()))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectReadBackEqual(c.root, archived(c.root));
    testsupport::emptyMutableContainers(c.root);
  }
}

// 111,111 nodes in the optimised build (11,111 in the sanitizer build).
TEST(KeyedArchivingHonestGraphs, ALargeTreeWithParentLinksReadsBackEqual) {
  int nodes = 0;
  Id tree = testsupport::treeWithParents(kTreeLevels, 10, nodes);
  EXPECT_EQ(nodes, kTreeLevels == 6 ? 111111 : 11111);
  expectReadBackEqual(tree, archived(tree));
  testsupport::emptyMutableContainers(tree);
}

// Shared values are hashed and compared once however many containers hold them: none of these
// is refused by the bound on work. (The sanitizer build reads 10,000 arrays for 50,000.)
void readManyArraysOfSharedValues(bool numbers);

TEST(KeyedArchivingHonestGraphs, ManyArraysOfSharedNumbersReadBackEqual) { readManyArraysOfSharedValues(true); }

TEST(KeyedArchivingHonestGraphs, ManyArraysOfSharedWordsAndBooleansReadBackEqual) { readManyArraysOfSharedValues(false); }

void readManyArraysOfSharedValues(bool ofNumbersOnly) {
  std::mt19937 rng(11);
  std::vector<Id> numbers, words;
  for (int i = 0; i < 100; ++i) numbers.push_back(fd::Number::numberWithInt(i * 7919));
  for (int i = 0; i < 1000; ++i) words.push_back(str("word" + std::to_string(i)));
  const std::vector<Id> booleans = {fd::Number::numberWithBool(true), fd::Number::numberWithBool(false)};
  auto arrays = [&](int count, int length, const std::vector<Id>& values) {
    std::vector<Id> out;
    std::unordered_set<std::string> seen;
    while (static_cast<int>(out.size()) < count) {
      std::vector<Id> elements;
      std::string key;
      for (int i = 0; i < length; ++i) {
        const size_t v = rng() % values.size();
        elements.push_back(values[v]);
        key += std::to_string(v) + ",";
      }
      if (seen.insert(key).second) out.push_back(fd::Array::create(std::move(elements)));
    }
    return out;
  };
  auto keyed = [](const std::vector<Id>& keys) {
    std::vector<fd::Dictionary::Entry> entries;
    for (const Id& k : keys) entries.emplace_back(k, str("v"));
    return Id(fd::Dictionary::create(std::move(entries)));
  };
  struct Case {
    std::string name;
    Id root;
    size_t count;
  };
  std::vector<Case> cases;
  const auto many = static_cast<size_t>(kManyArrays);
  if (ofNumbersOnly) {
    const std::vector<Id> ofNumbers = arrays(kManyArrays, 20, numbers);
    cases.push_back({"a set of 50,000 arrays of shared numbers", fd::Set::create(ofNumbers), many});
    cases.push_back({"50,000 arrays of shared numbers as keys", keyed(ofNumbers), many});
  } else {
    cases.push_back({"a set of 50,000 arrays of shared words", fd::Set::create(arrays(kManyArrays, 20, words)), many});
    cases.push_back({"a set of 1,000 arrays of 100 booleans", fd::Set::create(arrays(1000, 100, booleans)), 1000});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<fd::Data> data = archived(c.root);
    for (const ArchiveReader& reader : readers()) {
      SCOPED_TRACE(reader.name);
      Outcome back = testsupport::readArchive(data, reader.classes);
      ASSERT_TRUE(back.object) << back.refusal;
      EXPECT_EQ(back.object->isEqual(c.root.get()), true);
      auto set = rt::as<fd::Set>(back.object);
      auto dict = rt::as<fd::Dictionary>(back.object);
      EXPECT_EQ(set ? set->count() : dict->count(), c.count);
    }
  }
}

// A mutable array holding itself beside mutable sets nested 200 deep, and a dictionary of
// 100,000 keys (20,000 in the sanitizer build).
TEST(KeyedArchivingHonestGraphs, NestedMutableSetsBesideALoopAndALargeDictionaryReadBackEqual) {
  auto self = fd::MutableArray::create();
  Id nested = str("bottom");
  for (int i = 0; i < 200; ++i) nested = fd::MutableSet::create({nested, fd::Number::numberWithInt(i)});
  self->addObject(self);
  self->addObject(nested);
  settle(self);
  expectReadBackEqual(self, archived(self));
  self->removeAllObjects();

  std::vector<fd::Dictionary::Entry> entries;
  for (int i = 0; i < kLargeDictionary; ++i) entries.emplace_back(str("key" + std::to_string(i)), fd::Number::numberWithInt(i));
  Id large = fd::Dictionary::create(std::move(entries));
  expectReadBackEqual(large, archived(large));
}

// Two loops of mutable arrays compared pair by pair meet as many pairs as the least common
// multiple of their lengths before a pair comes round again.
TEST(KeyedArchivingHonestGraphs, LoopsOfCoprimeLengthsCompareWithoutRunningTheStackOut) {
  auto ring = [](int length, const char* mark) {
    std::vector<Ref<fd::MutableArray>> arrays;
    for (int i = 0; i < length; ++i) arrays.push_back(fd::MutableArray::create());
    for (int i = 0; i < length; ++i) arrays[static_cast<size_t>(i)]->addObject(arrays[static_cast<size_t>((i + 1) % length)]);
    if (mark) arrays[static_cast<size_t>(length / 2)]->addObject(str(mark));
    return arrays;
  };
  struct Case {
    int a, b;
    bool marked;  // one array of the second loop holds a string: never equal
  };
  for (const Case& c : {Case{250, 251, false}, Case{100000, 100000, false}, Case{250, 251, true}, Case{3000, 3001, true}}) {
    SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b) + (c.marked ? ", marked" : ""));
    auto a = ring(c.a, nullptr), b = ring(c.b, c.marked ? "mark" : nullptr);
    EXPECT_EQ(a[0]->isEqual(b[0].get()), !c.marked);
    EXPECT_EQ(b[0]->isEqual(a[0].get()), !c.marked);
    for (auto& x : a) x->removeAllObjects();
    for (auto& x : b) x->removeAllObjects();
  }
}

// One value of the list named from many objects is made once when it is immutable; what else
// a read builds stays within a multiple of the archive, refused at once past it.
TEST(KeyedArchivingHonestGraphs, ValuesNamedFromManyObjectsAreSharedOrRefusedAtOnce) {
  using testsupport::SharedValue;
  struct Case {
    SharedValue shape;
    int n;
    size_t size;
    bool read;
  };
  const Case cases[] = {
      {SharedValue::List, 2, 100000, true},        {SharedValue::List, 1000, 100000, false},
      {SharedValue::String, 1000, 1 << 20, true},  {SharedValue::MutableString, 3, 1 << 20, true},
      {SharedValue::MutableString, 1000, 1 << 20, false}, {SharedValue::Data, 1000, 1 << 20, true},
      {SharedValue::MutableData, 1000, 1 << 20, false},
  };
  for (const Case& c : cases) {
    const Ref<fd::Data> data = testsupport::sharedValueArchive(c.shape, c.n, c.size);
    for (const ArchiveReader& reader : readers()) {
      SCOPED_TRACE(std::string(testsupport::nameOf(c.shape)) + " x" + std::to_string(c.n) + ", " + reader.name);
      Outcome back = testsupport::readArchive(data, reader.classes);
      ASSERT_EQ(back.object != nullptr, c.read) << back.refusal;
      if (!c.read) {
        EXPECT_NE(back.refusal.find("builds more than"), std::string::npos) << back.refusal;
        continue;
      }
      auto array = rt::as<fd::Array>(back.object);
      ASSERT_TRUE(array);
      ASSERT_EQ(array->count(), static_cast<size_t>(c.n));
      const bool immutable = c.shape == SharedValue::String || c.shape == SharedValue::Data;
      EXPECT_EQ(array->objectAtIndex(0) == array->objectAtIndex(1), immutable);
      EXPECT_TRUE(array->objectAtIndex(0)->isEqual(array->objectAtIndex(c.n - 1).get()));
    }
  }
}

}  // namespace honest_graphs
