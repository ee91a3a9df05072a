// Ordinary data linked in any shape is archived and read back whole however deep a walk
// through it goes: lists linked one way and both ways, people who know others, trees whose
// children know their parent, of containers and of model classes. The sanitizer build reads
// graphs of about a thousand objects; the optimised build a hundred thousand.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/HonestArchiveGraphs.h"

namespace deep_graphs {
namespace {

using fd::Id;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kObjects = 1000;
constexpr int kTreeLevels = 4;  // 1,111 nodes
#else
constexpr int kObjects = 100000;
constexpr int kTreeLevels = 6;  // 111,111 nodes
#endif

// A node of a list of a model class: the next, and (linked both ways) the one before.
class DGLink : public rt::Object, public fd::Coding {
  RT_CLASS(DGLink, rt::Object)
 public:
  int64_t value = 0;
  Ref<DGLink> next, previous;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(value, "value");
    c.encodeObject(next, "next");
    c.encodeObject(previous, "previous");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    value = c.decodeInt64("value");
    next = rt::as<DGLink>(c.decodeObjectOfClass(DGLink::classObject(), "next"));
    previous = rt::as<DGLink>(c.decodeObjectOfClass(DGLink::classObject(), "previous"));
    return true;
  }
};
RT_IMPLEMENT(DGLink) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// A person of a model class, knowing others through a mutable array it counts as it decodes.
class DGPerson : public rt::Object, public fd::Coding {
  RT_CLASS(DGPerson, rt::Object)
 public:
  int64_t number = 0;
  Ref<fd::MutableArray> knows;
  size_t knownWhenDecoded = 0;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(number, "number");
    c.encodeObject(knows, "knows");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    number = c.decodeInt64("number");
    knows = rt::as<fd::MutableArray>(c.decodeObjectOfClasses({fd::Array::classObject(), DGPerson::classObject()}, "knows"));
    knownWhenDecoded = knows ? knows->count() : 0;
    return true;
  }
};
RT_IMPLEMENT(DGPerson) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

Ref<DGLink> linkedModelList(int n, bool bothWays) {
  std::vector<Ref<DGLink>> links;
  for (int i = 0; i < n; ++i) {
    links.push_back(rt::make<DGLink>());
    links.back()->value = i;
  }
  for (size_t i = 0; i + 1 < links.size(); ++i) {
    links[i]->next = links[i + 1];
    if (bothWays) links[i + 1]->previous = links[i];
  }
  return links.front();
}

// Lets go of a list from its head, one link at a time, so that no release runs down the list.
void releaseLinks(Ref<DGLink> head) {
  std::vector<Ref<DGLink>> all;
  for (Ref<DGLink> l = head; l; l = l->next) all.push_back(l);
  for (auto& l : all) l->next = l->previous = nullptr;
}

// Whether `read` is the list `written`: values in order, each link's previous the link before.
bool sameList(Ref<DGLink> written, Ref<DGLink> read, bool bothWays) {
  Ref<DGLink> before;
  while (written && read) {
    if (written->value != read->value) return false;
    if (bothWays && read->previous != before) return false;
    before = read;
    written = written->next;
    read = read->next;
  }
  return !written && !read;
}

std::vector<Ref<DGPerson>> modelPeople(int n, int knows) {
  std::mt19937 rng(3);
  std::vector<Ref<DGPerson>> people;
  for (int i = 0; i < n; ++i) {
    people.push_back(rt::make<DGPerson>());
    people.back()->number = i;
  }
  for (auto& p : people) {
    p->knows = fd::MutableArray::create();
    for (int k = 0; k < knows; ++k) p->knows->addObject(people[rng() % people.size()]);
  }
  return people;
}

using testsupport::ArchiveReader;

const std::vector<ArchiveReader>& readers() {
  static const std::vector<ArchiveReader> all = testsupport::bothReaders(
      {fd::Array::classObject(), fd::Dictionary::classObject(), fd::Set::classObject(), fd::StringObject::classObject(),
       fd::Number::classObject(), DGLink::classObject(), DGPerson::classObject()});
  return all;
}

Ref<fd::Data> archived(const Id& root) { return testsupport::archiveExpectingSuccess(root, true); }

}  // namespace

// Containers linked in every shape: the walks that write, read, compare and hash them keep
// stacks of their own.
TEST(KeyedArchivingDeepGraphs, ContainersLinkedInAnyShapeReadBackEqual) {
  struct Case {
    std::string name;
    std::function<Id()> make;
  };
  const Case cases[] = {
      {"a list linked one way", [] { return Id(testsupport::linkedList(kObjects, false)); }},
      {"a list linked both ways", [] { return Id(testsupport::linkedList(kObjects, true)); }},
      {"people knowing ten others", [] { return Id(testsupport::peopleWhoKnowOthers(kObjects, 10)); }},
      {"a tree with parent links",
       [] {
         int nodes = 0;
         return Id(testsupport::treeWithParents(kTreeLevels, 10, nodes));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Id root = c.make();
    const Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : readers()) {
      SCOPED_TRACE(reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      ASSERT_TRUE(back.object) << back.refusal;
      EXPECT_TRUE(back.object->isEqual(root.get()));
      EXPECT_TRUE(root->isEqual(back.object.get()));
      EXPECT_EQ(back.object->hash(), root->hash());
      testsupport::emptyMutableContainers(back.object);
    }
    testsupport::emptyMutableContainers(root);
  }
}

// Model objects linked one way, both ways, and people of a model class knowing ten others:
// a class decoding the next object inside its own decoding runs on a stack with room for it.
TEST(KeyedArchivingDeepGraphs, ModelObjectsLinkedInAnyShapeReadBackWhole) {
  for (bool bothWays : {false, true}) {
    SCOPED_TRACE(bothWays ? "linked both ways" : "linked one way");
    Ref<DGLink> list = linkedModelList(kObjects, bothWays);
    const Ref<fd::Data> data = archived(list);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : readers()) {
      SCOPED_TRACE(reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto read = rt::as<DGLink>(back.object);
      ASSERT_TRUE(read) << back.refusal;
      EXPECT_TRUE(sameList(list, read, bothWays));
      releaseLinks(read);
    }
    releaseLinks(list);
  }
  std::vector<Ref<DGPerson>> people = modelPeople(kObjects, 10);
  const Ref<fd::Data> data = archived(fd::Array::create(std::vector<Id>(people.begin(), people.end())));
  ASSERT_TRUE(data);
  for (const ArchiveReader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
    auto read = rt::as<fd::Array>(back.object);
    ASSERT_TRUE(read) << back.refusal;
    ASSERT_EQ(read->count(), people.size());
    std::unordered_map<const rt::Object*, int64_t> numberOf;
    for (const Id& p : read->objects()) numberOf[p.get()] = rt::as<DGPerson>(p)->number;
    EXPECT_EQ(numberOf.size(), people.size());  // each person one object
    size_t wrong = 0;
    for (size_t i = 0; i < people.size(); ++i) {
      auto person = rt::as<DGPerson>(read->objectAtIndex(i));
      if (person->number != people[i]->number || person->knownWhenDecoded != 10 || person->knows->count() != 10) {
        ++wrong;
        continue;
      }
      for (size_t k = 0; k < 10; ++k)
        if (numberOf[person->knows->objectAtIndex(k).get()] != rt::as<DGPerson>(people[i]->knows->objectAtIndex(k))->number)
          ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    for (const Id& p : read->objects()) rt::as<DGPerson>(p)->knows->removeAllObjects();
  }
  for (auto& p : people) p->knows->removeAllObjects();
}

// A chain of classes each coding the next nests as deep as it is long; past the budget it is
// refused with a clear error, by the archiver and by the reader (a budget lowered here to keep
// the test small: by default ten million, and a million classes one inside another).
TEST(KeyedArchivingDeepGraphs, AChainOfClassesPastTheBudgetIsRefused) {
  Ref<DGLink> list = linkedModelList(3000, false);
  auto archiver = rt::make<fd::KeyedArchiver>(true);
  archiver->setMaximumDepth(2000);
  try {
    archiver->encodeObject(list, "root");
    ADD_FAILURE() << "archived past the budget";
  } catch (const rt::Exception& e) {
    EXPECT_TRUE(e.reason().contains("deeply")) << e.reason().utf8();
  }
  const Ref<fd::Data> data = archived(list);
  ASSERT_TRUE(data);
  for (unsigned budget : {2000u, 4000u}) {
    Ref<fd::Error> error;
    auto u = fd::KeyedUnarchiver::createForReadingFromData(data, &error);
    ASSERT_TRUE(u);
    u->setMaximumDepth(budget);
    Id back = u->decodeObjectOfClass(DGLink::classObject(), "root");
    EXPECT_EQ(back != nullptr, budget == 4000u);
    if (!back) {
      ASSERT_TRUE(u->error());
      EXPECT_TRUE(u->error()->description().contains("more than 2000 deep")) << u->error()->description().utf8();
    }
    releaseLinks(rt::as<DGLink>(back));
  }
  releaseLinks(list);
}

}  // namespace deep_graphs
