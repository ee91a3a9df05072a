// Reading sets and dictionaries whose members or keys are containers: equal chains that share
// their levels, and many distinct small arrays, read at once by the plain and the secure reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "tests/support/CraftedContainerArchives.h"
#include "tests/support/CraftedWorkArchives.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/FlatChainArchives.h"

namespace {

using testsupport::HeldIn;

struct Reader {
  const char* name;
  std::function<rt::Id(const Ref<fd::Data>&)> read;
};

const Reader kReaders[] = {
    {"plain", [](const Ref<fd::Data>& data) { return fd::KeyedUnarchiver::unarchiveObjectWithData(data); }},
    {"secure",
     [](const Ref<fd::Data>& data) {
       Ref<fd::Error> error;
       rt::Id back = fd::KeyedUnarchiver::unarchivedObjectOfClasses(
           {fd::Set::classObject(), fd::Dictionary::classObject(), fd::Array::classObject(),
            fd::StringObject::classObject(), fd::Number::classObject()},
           data, &error);
       EXPECT_TRUE(back) << (error ? error->description().utf8() : "");
       return back;
     }},
};

}  // namespace

// Forty levels: compared pair by pair each time met, the two chains would take 2^40 steps.
TEST(KeyedArchivingHeldContainers, EqualChainsSharingTheirLevelsReadAsOneMemberAtOnce) {
  for (HeldIn holder : testsupport::kEveryHolder) {
    const Ref<fd::Data> data = testsupport::equalChainsArchive(holder, 40);
    ASSERT_TRUE(data);
    EXPECT_LT(data->length(), 4000u);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(testsupport::nameOf(holder) + ", " + reader.name);
      rt::Id back = reader.read(data);
      ASSERT_TRUE(back);
      EXPECT_EQ(testsupport::heldCount(back), 1u);
    }
  }
}

// Containers hashed by their count alone would put every one of these arrays in one bucket.
TEST(KeyedArchivingHeldContainers, ManyDistinctArraysOfOneCountReadAtOnce) {
  constexpr int kArrays = 8000;
  const std::pair<testsupport::ArrayShape, HeldIn> cases[] = {
      {testsupport::ArrayShape::OneElement, HeldIn::Set},
      {testsupport::ArrayShape::Nested, HeldIn::MutableDictionary},
      {testsupport::ArrayShape::MiddleOfFive, HeldIn::MutableSet},
      {testsupport::ArrayShape::SixDeep, HeldIn::Dictionary},
  };
  for (const auto& [shape, holder] : cases) {
    const Ref<fd::Data> data = testsupport::distinctArraysArchive(holder, shape, kArrays);
    ASSERT_TRUE(data);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(testsupport::nameOf(shape) + " as " + testsupport::nameOf(holder) + ", " + reader.name);
      rt::Id back = reader.read(data);
      ASSERT_TRUE(back);
      EXPECT_EQ(testsupport::heldCount(back), static_cast<size_t>(kArrays));
      EXPECT_TRUE(testsupport::holds(back, testsupport::distinctArray(shape, kArrays / 2)));
      EXPECT_FALSE(testsupport::holds(back, testsupport::distinctArray(shape, kArrays)));
    }
  }
}

namespace {

// What a reader gave: the object, or why it refused.
struct Outcome {
  rt::Id object;
  std::string refusal;
};

struct AnyReader {
  const char* name;
  Outcome (*read)(const Ref<fd::Data>&);
};

const AnyReader kAnyReaders[] = {
    {"plain",
     [](const Ref<fd::Data>& data) {
       try {
         return Outcome{fd::KeyedUnarchiver::unarchiveObjectWithData(data), ""};
       } catch (const rt::Exception& e) {
         return Outcome{nullptr, e.reason().utf8()};
       }
     }},
    {"secure",
     [](const Ref<fd::Data>& data) {
       Ref<fd::Error> error;
       rt::Id back = fd::KeyedUnarchiver::unarchivedObjectOfClasses(
           {fd::Set::classObject(), fd::Dictionary::classObject(), fd::Array::classObject(),
            fd::StringObject::classObject(), fd::Number::classObject(), fd::Data::classObject()},
           data, &error);
       return Outcome{back, error ? error->description().utf8() : ""};
     }},
};

// How many containers the longest path from `object` down its first elements passes.
size_t firstElementDepth(rt::Id object) {
  size_t depth = 0;
  while (auto array = rt::as<fd::Array>(object)) {
    ++depth;
    object = array->count() ? array->objectAtIndex(0) : nullptr;
  }
  return depth;
}

// Levels of a chain from its top down, so that letting them go runs no release down it.
std::vector<rt::Id> levelsOf(rt::Id top) {
  std::vector<rt::Id> levels;
  while (top) {
    levels.push_back(top);
    auto array = rt::as<fd::Array>(top);
    top = array && array->count() ? array->objectAtIndex(0) : nullptr;
  }
  return levels;
}

void releaseFromTheTop(std::vector<rt::Id>& levels) {
  std::reverse(levels.begin(), levels.end());
  testsupport::releaseTopDown(levels);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDeepChain = 3000;
#else
constexpr int kDeepChain = 100000;
#endif

}  // namespace

// A chain of containers is written and read with stacks of the walks' own, however deep, and
// compares and hashes as deep as it is.
TEST(KeyedArchivingHeldContainers, ChainsOfContainersAreWrittenAndReadAsDeepAsTheyAre) {
  for (int levels : {999, 1001, kDeepChain}) {
    SCOPED_TRACE(levels);
    std::vector<rt::Id> chain = testsupport::chainLevels(levels, fd::box(rt::String("end")));
    Ref<fd::Error> error;
    Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(chain.back(), true, &error);
    ASSERT_TRUE(data) << (error ? error->description().utf8() : "");
    for (const AnyReader& reader : kAnyReaders) {
      SCOPED_TRACE(reader.name);
      Outcome back = reader.read(data);
      ASSERT_TRUE(back.object) << back.refusal;
      EXPECT_EQ(firstElementDepth(back.object), static_cast<size_t>(levels));
      EXPECT_TRUE(back.object->isEqual(chain.back().get()));
      EXPECT_EQ(back.object->hash(), chain.back()->hash());
      std::vector<rt::Id> read = levelsOf(back.object);
      back.object = nullptr;
      releaseFromTheTop(read);
    }
    testsupport::releaseTopDown(chain);
  }
}

// Lists of every level, innermost first, read each level one step below the top; the graph
// they make is as deep as it is, and compares and hashes so.
TEST(KeyedArchivingHeldContainers, GraphsListedFlatReadBackAsDeepAsTheyAre) {
  struct Case {
    std::string name;
    Ref<fd::Data> data;
    size_t members;
  };
  const Case cases[] = {
      {"a chain of 999 listed flat, 1001 deep", testsupport::flatChainArchive(999), 999},
      {"a chain of 3000 listed flat", testsupport::flatChainArchive(3000), 3000},
      {"two equal chains of 3000 in one set, listed flat", testsupport::twinChainsInOneSetArchive(3000), 1},
      {"every level of two equal chains of 3000 in one set", testsupport::everyLevelInOneSetArchive(3000), 3000},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.data);
    for (const AnyReader& reader : kAnyReaders) {
      SCOPED_TRACE(c.name + ", " + reader.name);
      Outcome back = reader.read(c.data);
      ASSERT_TRUE(back.object) << back.refusal;
      if (auto set = rt::as<fd::Set>(back.object)) {
        EXPECT_EQ(set->count(), c.members);
      } else {
        auto list = rt::as<fd::Array>(back.object);
        ASSERT_TRUE(list);
        if (auto set = rt::as<fd::Set>(list->lastObject())) {
          EXPECT_EQ(set->count(), c.members);
        } else {
          EXPECT_EQ(list->count(), c.members);
          EXPECT_EQ(1 + firstElementDepth(list->lastObject()), c.members + 1);
        }
      }
    }
  }
}

// Loops with chains leading into and out of them read back whole: the walks that compare and
// hash go round a loop on stacks of their own.
TEST(KeyedArchivingHeldContainers, LoopsWithChainsIntoAndOutOfThemReadBackWhole) {
  struct Case {
    int intoLoop, outOfLoop;
  };
  for (const Case& c : {Case{0, 900}, Case{300, 300}, Case{600, 600}, Case{0, 1100}, Case{1100, 1100}}) {
    // The top holds a chain whose bottom holds the top again, and a chain of strings.
    auto top = fd::MutableArray::create();
    std::vector<rt::Id> into = testsupport::chainLevels(c.intoLoop, top);
    std::vector<rt::Id> out = testsupport::chainLevels(c.outOfLoop, fd::box(rt::String("end")));
    top->addObject(into.empty() ? rt::Id(top) : into.back());
    top->addObject(out.back());
    Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(top, true, nullptr);
    ASSERT_TRUE(data);
    top->removeAllObjects();
    testsupport::releaseTopDown(into);
    testsupport::releaseTopDown(out);
    for (const AnyReader& reader : kAnyReaders) {
      SCOPED_TRACE(std::to_string(c.intoLoop) + " into the loop, " + std::to_string(c.outOfLoop) + " out, " +
                   reader.name);
      Outcome back = reader.read(data);
      auto array = rt::as<fd::MutableArray>(back.object);
      ASSERT_TRUE(array) << back.refusal;
      EXPECT_EQ(array->count(), 2u);
      EXPECT_EQ(firstElementDepth(array->lastObject()), static_cast<size_t>(c.outOfLoop));
      array->removeAllObjects();
    }
  }
}

// Members that reach loops and differ only deeper inside them than a hash looks hash alike,
// so each would be compared with every earlier one: past a bound proportional to the archive
// the read is refused at once. A few dozen such members stay read.
TEST(KeyedArchivingHeldContainers, MembersReachingLoopsThatDifferDeepInsideAreReadOrRefusedAtOnce) {
  using testsupport::HeldIn;
  using testsupport::LoopOf;
  using testsupport::LoopShape;
  struct Case {
    std::string name;
    HeldIn holder;
    int members;
    LoopShape shape;
    const char* refusal;  // null: read
  };
  const Case cases[] = {
      {"40 loops of 8 arrays in a set", HeldIn::Set, 40, {}, nullptr},
      {"40 loops of 8 arrays as mutable dictionary keys", HeldIn::MutableDictionary, 40, {}, nullptr},
      {"40 members reaching one loop through 5 arrays", HeldIn::Set, 40, {LoopOf::Arrays, 8, false, 5}, nullptr},
      {"400 loops of 8 arrays in a set", HeldIn::Set, 400, {}, "steps"},
      {"400 loops of 8 arrays as dictionary keys", HeldIn::Dictionary, 400, {}, "steps"},
      {"400 loops of 5 arrays in a mutable set", HeldIn::MutableSet, 400, {LoopOf::Arrays, 5}, "steps"},
      {"400 loops of 8 sets in a set", HeldIn::Set, 400, {LoopOf::Sets, 8}, "steps"},
      {"400 loops of 8 dictionaries in a set", HeldIn::Set, 400, {LoopOf::Dictionaries, 8}, "steps"},
      {"400 members reaching one loop through 5 arrays", HeldIn::Set, 400, {LoopOf::Arrays, 8, false, 5}, "steps"},
      {"40 loops of 8, each holding the member before", HeldIn::Set, 40, {LoopOf::Arrays, 8, true}, nullptr},
      // Each member reaches every one before it: compared with each, past the bound on steps.
      {"500 loops of 8, each holding the member before", HeldIn::Set, 500, {LoopOf::Arrays, 8, true}, "steps"},
  };
  for (const Case& c : cases) {
    const Ref<fd::Data> data = testsupport::loopMembersArchive(c.holder, c.members, c.shape);
    ASSERT_TRUE(data);
    for (const AnyReader& reader : kAnyReaders) {
      SCOPED_TRACE(c.name + ", " + reader.name);
      Outcome back = reader.read(data);
      EXPECT_EQ(back.object == nullptr, c.refusal != nullptr) << back.refusal;
      if (!c.refusal) {
        EXPECT_EQ(testsupport::heldCount(back.object), static_cast<size_t>(c.members));
      } else {
        EXPECT_NE(back.refusal.find(c.refusal), std::string::npos) << back.refusal;
      }
      if (back.object) testsupport::emptyMutableContainers(back.object);
    }
  }
}

// P = {Q, "z"}, Q = {S, "y"}, S = {M1, M2}, M1 = [Q], M2 = [P], all mutable: S is made while
// P and Q are still empty, when M1 and M2 look alike; complete, they differ.
TEST(KeyedArchivingHeldContainers, ASetMadeBeforeWhatItsMembersReachIsCompleteKeepsEveryMember) {
  auto p = fd::MutableSet::create(), q = fd::MutableSet::create(), s = fd::MutableSet::create();
  auto m1 = fd::MutableArray::create({q}), m2 = fd::MutableArray::create({p});
  q->addObject(s);
  q->addObject(fd::box(rt::String("y")));
  p->addObject(q);
  p->addObject(fd::box(rt::String("z")));
  s->addObject(m1);
  s->addObject(m2);
  ASSERT_EQ(s->count(), 2u);
  const Ref<fd::Data> data = testsupport::archived(p);
  for (const AnyReader& reader : kAnyReaders) {
    SCOPED_TRACE(reader.name);
    Outcome back = reader.read(data);
    auto readP = rt::as<fd::Set>(back.object);
    ASSERT_TRUE(readP) << back.refusal;
    EXPECT_EQ(readP->count(), 2u);
    EXPECT_TRUE(readP->containsObject(fd::box(rt::String("z"))));
    Ref<fd::Set> readQ, readS;
    for (const rt::Id& m : readP->objects())
      if (auto set = rt::as<fd::Set>(m)) readQ = set;
    ASSERT_TRUE(readQ);
    for (const rt::Id& m : readQ->objects())
      if (auto set = rt::as<fd::Set>(m)) readS = set;
    ASSERT_TRUE(readS);
    EXPECT_EQ(readS->count(), 2u);
    // Every member is found where it is: the sets were hashed again once complete.
    for (const auto& set : {readP, readQ, readS})
      for (const rt::Id& m : set->objects()) EXPECT_TRUE(set->containsObject(m));
    testsupport::emptyMutableContainers(back.object);
  }
  for (const auto& set : {p, q, s}) set->removeAllObjects();
  m1->removeAllObjects();
  m2->removeAllObjects();
}

namespace {

// What the data shapes describe: data alike but for their last bytes in a set, each in an
// array in a set, or in arrays as a dictionary's keys.
rt::Id alikeDataValue(testsupport::WorkShape shape, int n, size_t length) {
  using testsupport::WorkShape;
  std::vector<rt::Id> members;
  for (int i = 0; i < n; ++i) {
    rt::Id data = testsupport::alikeData(i, length);
    members.push_back(shape == WorkShape::DataAlike ? data : rt::Id(fd::Array::create({data})));
  }
  if (shape != WorkShape::DataAlikeArrayKeys) return fd::Set::create(std::move(members));
  std::vector<fd::Dictionary::Entry> entries;
  for (rt::Id& key : members) entries.emplace_back(std::move(key), fd::box(rt::String("v")));
  return fd::Dictionary::create(std::move(entries));
}

}  // namespace

// Shapes that would make a reader work far past their size: data of one format (alike in
// their first 80 bytes) in sets or as keys, arrays naming one long list of references, arrays
// sharing one long string or data. Data read back whole and equal to what the archive holds,
// however many; a long string or data is hashed once however many arrays hold it; many arrays
// naming one list are refused by the bound on what a read builds.
TEST(KeyedArchivingHeldContainers, ShapesThatWorkAReaderPastItsSizeAreReadOrRefused) {
  using testsupport::WorkShape;
  struct Case {
    WorkShape shape;
    int n;
    size_t length;
    const char* refusal;  // null: read
  };
  const Case cases[] = {
      {WorkShape::DataAlikeInArrays, 20000, 100, nullptr},
      {WorkShape::DataAlike, 20000, 100, nullptr},
      {WorkShape::DataAlike, 60, 60000, nullptr},
      {WorkShape::DataAlikeArrayKeys, 20000, 100, nullptr},
      {WorkShape::SharedList, 2, 5000, nullptr},
      {WorkShape::SharedList, 2000, 14000, "builds more than"},
      {WorkShape::LongStringInArrays, 3000, 100000, nullptr},
      {WorkShape::LongStringArrayKeys, 3000, 100000, nullptr},
      {WorkShape::LongDataInArrays, 3000, 200000, nullptr},
      {WorkShape::LongDataArrayKeys, 3000, 200000, nullptr},
  };
  for (const Case& c : cases) {
    const Ref<fd::Data> data = testsupport::workArchive(c.shape, c.n, c.length);
    ASSERT_TRUE(data);
    const bool alike = c.shape == WorkShape::DataAlike || c.shape == WorkShape::DataAlikeInArrays ||
                       c.shape == WorkShape::DataAlikeArrayKeys;
    const rt::Id expected = alike ? alikeDataValue(c.shape, c.n, c.length) : nullptr;
    for (const AnyReader& reader : kAnyReaders) {
      SCOPED_TRACE(std::string(testsupport::nameOf(c.shape)) + ", " + std::to_string(c.n) + ", " + reader.name);
      Outcome back = reader.read(data);
      EXPECT_EQ(back.object == nullptr, c.refusal != nullptr) << back.refusal;
      if (c.refusal) {
        EXPECT_NE(back.refusal.find(c.refusal), std::string::npos) << back.refusal;
        continue;
      }
      if (!back.object) continue;
      if (c.shape == WorkShape::SharedList) {
        auto list = rt::as<fd::Array>(back.object);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), static_cast<size_t>(c.n));
        EXPECT_EQ(rt::as<fd::Array>(list->objectAtIndex(1))->count(), c.length);
      } else {
        EXPECT_EQ(testsupport::heldCount(back.object), static_cast<size_t>(c.n));
      }
      if (expected) {
        EXPECT_TRUE(back.object->isEqual(expected.get()));
        EXPECT_EQ(back.object->hash(), expected->hash());
      }
    }
  }
}
