// The archiver writes objects one after another from a list of those still to write: a class's
// encoding only numbers the objects it names. What callers and readers rely on holds however
// the graph is shaped: no encoding runs inside another, the budget holds the graph's height
// (the longest way down, whichever way an object was first met), the delegate sees each object
// once, a failure deep in the graph leaves the archiver whole, and each instance keeps the keys
// it encoded even where instances of one class encode different ones.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Number.h"
#include "tests/support/EmptyContainers.h"

namespace write_order {
namespace {

using fd::Id;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kChain = 2000;
#else
constexpr int kChain = 50000;
#endif

// What the encodings of a graph's classes saw.
struct Probe {
  int active = 0;     // encodings running now
  int mostActive = 0; // the most that ever ran at once
  int encoded = 0;
  std::map<int64_t, unsigned> depthOf;  // by link value: the archiver's depth() while it encoded
};

// A node of a list of a model class, holding the next.
class WOLink : public rt::Object, public fd::Coding {
  RT_CLASS(WOLink, rt::Object)
 public:
  int64_t value = 0;
  Id next;  // the next link, or anything else at the end
  std::shared_ptr<Probe> probe;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    if (probe) {
      probe->mostActive = std::max(probe->mostActive, ++probe->active);
      ++probe->encoded;
      probe->depthOf[value] = c.depth();
    }
    c.encodeInt64(value, "value");
    c.encodeObject(next, "next");
    if (probe) --probe->active;
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    value = c.decodeInt64("value");
    next = c.decodeObjectForKey("next");
    return true;
  }
};
RT_IMPLEMENT(WOLink) { c.protocol("NSCoding"); }

// An object of a class that cannot be archived.
class WOUncoded : public rt::Object {
  RT_CLASS(WOUncoded, rt::Object)
};
RT_IMPLEMENT(WOUncoded) {}

// Encodes integers under keys of its own choosing, in its own order (a key may come twice: the
// last value counts), and the list of its keys under "$keys".
class WOBag : public rt::Object, public fd::Coding {
  RT_CLASS(WOBag, rt::Object)
 public:
  std::vector<std::pair<std::string, int64_t>> entries;
  std::map<std::string, int64_t> read;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    std::vector<Id> keys;
    for (const auto& [key, value] : entries) {
      c.encodeInt64(value, rt::String(key));
      keys.push_back(fd::box(rt::String(key)));
    }
    c.encodeObject(fd::Array::create(std::move(keys)), "$keys");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    auto keys = rt::as<fd::Array>(c.decodeObjectForKey("$keys"));
    if (!keys) return false;
    for (const Id& key : keys->objects()) {
      const rt::String k = rt::as<fd::StringObject>(key)->string();
      if (!c.containsValueForKey(k)) return false;
      read[k.utf8()] = c.decodeInt64(k);
    }
    return true;
  }
};
RT_IMPLEMENT(WOBag) { c.protocol("NSCoding"); }

Ref<WOLink> chain(int n, Id end, const std::shared_ptr<Probe>& probe = nullptr) {
  Id next = std::move(end);
  Ref<WOLink> head;
  for (int i = n; i-- > 0;) {
    head = rt::make<WOLink>();
    head->value = i;
    head->next = next;
    head->probe = probe;
    next = head;
  }
  return head;
}

// Lets go of a list one link at a time, so that no release runs down it.
void release(Id head) {
  while (auto link = rt::as<WOLink>(head)) head = std::exchange(link->next, nullptr);
}

Id str(const char* s) { return fd::box(rt::String(s)); }

Id nestedArrays(Id inner, int depth) {
  for (int i = 0; i < depth; ++i) inner = fd::Array::create({inner});
  return inner;
}

// Reads `data` plainly with a nesting budget; null when refused.
Id readWithBudget(const Ref<fd::Data>& data, unsigned budget, std::string& why) {
  Ref<fd::Error> error;
  auto u = rt::make<fd::KeyedUnarchiver>(data, &error);
  if (!u) {
    why = error ? error->description().utf8() : "not an archive";
    return nullptr;
  }
  u->setMaximumDepth(budget);
  try {
    return u->decodeObjectForKey("root");
  } catch (const rt::Exception& e) {
    why = e.reason().utf8();
    return nullptr;
  }
}

Ref<fd::Data> archiveWithBudget(const Id& root, unsigned budget, std::string& why) {
  auto archiver = rt::make<fd::KeyedArchiver>(false);
  archiver->setMaximumDepth(budget);
  try {
    archiver->encodeObject(root, "root");
    return archiver->encodedData();
  } catch (const rt::Exception& e) {
    why = e.reason().utf8();
    return nullptr;
  }
}

}  // namespace

TEST(KeyedArchivingWriteOrder, ClassesAreEncodedOneAfterAnotherNeverInsideEachOther) {
  auto probe = std::make_shared<Probe>();
  Ref<WOLink> list = chain(kChain, str("end"), probe);
  Ref<fd::Error> error;
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(list, false, &error);
  ASSERT_TRUE(data) << (error ? error->description().utf8() : "");
  EXPECT_EQ(probe->mostActive, 1);
  EXPECT_EQ(probe->encoded, kChain);
  // depth() counts the objects that lead to the one encoded, itself included.
  size_t wrongDepths = 0;
  for (const auto& [value, depth] : probe->depthOf) wrongDepths += depth != static_cast<unsigned>(value + 1);
  EXPECT_EQ(wrongDepths, 0u);

  std::string why;
  Id back = readWithBudget(data, fd::archive::kMaxDepth, why);
  ASSERT_TRUE(back) << why;
  int64_t expected = 0;
  Id at = back;
  for (auto link = rt::as<WOLink>(at); link; link = rt::as<WOLink>(at), ++expected) {
    ASSERT_EQ(link->value, expected);
    at = link->next;
  }
  EXPECT_EQ(expected, kChain);
  ASSERT_TRUE(rt::as<fd::StringObject>(at));
  EXPECT_EQ(rt::as<fd::StringObject>(at)->string(), rt::String("end"));
  release(back);
  release(list);
}

// For each graph: written and read back with a budget of its height, refused by the archiver
// and by the reader with one less.
TEST(KeyedArchivingWriteOrder, TheBudgetHoldsTheGraphsHeightHoweverItIsReached) {
  struct Case {
    const char* name;
    std::function<Id(std::vector<Ref<fd::MutableArray>>&)> make;
    unsigned height;
  };
  const Case cases[] = {
      {"arrays 50 deep", [](auto&) { return nestedArrays(str("leaf"), 50); }, 51},
      {"classes 50 deep", [](auto&) -> Id { return chain(50, nullptr); }, 50},
      // The shallow array is met first near the top; its height counts again below the deep one.
      {"met first near the top, deepest through a longer way",
       [](auto&) -> Id {
         Id shallow = nestedArrays(str("leaf"), 10);
         return fd::Array::create({shallow, nestedArrays(shallow, 30)});
       },
       42},
      {"a class met first near the top, deepest through a chain of classes",
       [](auto&) -> Id {
         Ref<WOLink> tail = chain(20, nullptr);
         return fd::Array::create({tail, chain(15, tail)});
       },
       36},
      // Reached again while its own are measured, the way back counts nothing.
      {"a loop of three mutable arrays",
       [](std::vector<Ref<fd::MutableArray>>& loose) -> Id {
         auto first = fd::MutableArray::create(), second = fd::MutableArray::create(),
              third = fd::MutableArray::create();
         first->addObject(second);
         second->addObject(third);
         third->addObject(first);
         third->addObject(str("leaf"));
         loose = {first, second, third};
         return first;
       },
       4},
  };
  for (const Case& c : cases) {
    std::vector<Ref<fd::MutableArray>> loose;
    Id root = c.make(loose);
    std::string why;
    Ref<fd::Data> within = archiveWithBudget(root, c.height, why);
    ASSERT_TRUE(within) << c.name << ": " << why;
    Id back = readWithBudget(within, c.height, why);
    EXPECT_TRUE(back) << c.name << ": " << why;
    testsupport::emptyMutableContainers(back);
    release(back);

    why.clear();
    EXPECT_FALSE(archiveWithBudget(root, c.height - 1, why)) << c.name;
    EXPECT_NE(why.find("nested too deeply"), std::string::npos) << c.name << ": " << why;
    Ref<fd::Data> unbounded = archiveWithBudget(root, std::numeric_limits<unsigned>::max(), why);
    ASSERT_TRUE(unbounded) << c.name;
    why.clear();
    Id refused = readWithBudget(unbounded, c.height - 1, why);
    EXPECT_FALSE(refused) << c.name << ": the reader takes what the archiver refuses";
    testsupport::emptyMutableContainers(refused);
    for (const auto& a : loose) a->removeAllObjects();
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// A reader decodes a chain of classes one inside the other and holds it to a million: the
// archiver writes what it reads and refuses one class more, though the graph is far within the
// height budget.
TEST(KeyedArchivingWriteOrder, AChainOfMoreClassesThanAReaderNestsIsRefused) {
  for (unsigned links : {fd::archive::kMaxClassNesting, fd::archive::kMaxClassNesting + 1}) {
    Ref<WOLink> list = chain(static_cast<int>(links), nullptr);
    std::string why;
    const bool written = archiveWithBudget(list, fd::archive::kMaxDepth, why) != nullptr;
    EXPECT_EQ(written, links == fd::archive::kMaxClassNesting) << links << ": " << why;
    if (!written) {
      EXPECT_NE(why.find("nested too deeply"), std::string::npos) << why;
    }
    release(list);
  }
}
#endif

namespace {

// Counts what it is asked and told about, by object, and stands a string in for one object.
class WOCounter : public rt::Object, public fd::KeyedArchiverDelegate {
  RT_CLASS(WOCounter, rt::Object)
 public:
  Id replaced;
  std::unordered_map<const rt::Object*, int> asked, encoded;
  Id willEncodeObject(fd::KeyedArchiver&, const Id& object) override {
    ++asked[object.get()];
    return object == replaced ? str("stand-in") : object;
  }
  void didEncodeObject(fd::KeyedArchiver&, const Id& object) override { ++encoded[object.get()]; }
};
RT_IMPLEMENT(WOCounter) {}

}  // namespace

TEST(KeyedArchivingWriteOrder, TheDelegateSeesEachObjectOnceWhereverItIsNamed) {
  // Links named from several places: each chain's head from the root array and from the last
  // link of the chain after it; one chain's last link replaced, named by its chain and by the
  // root.
  std::vector<Ref<WOLink>> heads;
  Id previousTail;
  for (int i = 0; i < 6; ++i) {
    Ref<WOLink> head = chain(8, previousTail);
    heads.push_back(head);
    previousTail = head;
  }
  std::vector<Id> members(heads.begin(), heads.end());
  Ref<WOLink> replaced = heads[2];
  for (int i = 0; i < 7; ++i) replaced = rt::as<WOLink>(replaced->next);
  members.push_back(replaced);
  Id root = fd::Array::create(members);

  auto counter = rt::make<WOCounter>();
  counter->replaced = replaced;
  auto archiver = rt::make<fd::KeyedArchiver>(false);
  archiver->setDelegate(counter);
  archiver->encodeObject(root, "root");
  Ref<fd::Data> data = archiver->encodedData();

  // Every object the graph holds: the root and 6 chains of 8 links (values are integers under
  // keys; the first chain ends in nil).
  std::unordered_set<const rt::Object*> all{root.get()};
  for (const auto& head : heads)
    for (auto link = head; link; link = rt::as<WOLink>(link->next)) all.insert(link.get());
  EXPECT_EQ(counter->asked.size(), all.size());
  size_t askedOtherThanOnce = 0;
  for (const auto& [object, times] : counter->asked) askedOtherThanOnce += times != 1 || !all.count(object);
  EXPECT_EQ(askedOtherThanOnce, 0u);
  // Encoded once each, the replaced link not at all and its stand-in once.
  size_t encodedOtherThanOnce = 0;
  for (const auto& [object, times] : counter->encoded) encodedOtherThanOnce += times != 1;
  EXPECT_EQ(encodedOtherThanOnce, 0u);
  EXPECT_EQ(counter->encoded.size(), all.size());
  EXPECT_FALSE(counter->encoded.count(replaced.get()));

  std::string why;
  auto back = rt::as<fd::Array>(readWithBudget(data, fd::archive::kMaxDepth, why));
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(back->count(), members.size());
  auto standIn = rt::as<fd::StringObject>(back->objectAtIndex(members.size() - 1));
  ASSERT_TRUE(standIn);
  EXPECT_EQ(standIn->string(), rt::String("stand-in"));
  // The chain that named the replaced link names the same stand-in.
  Id at = back->objectAtIndex(2);
  for (int i = 0; i < 7 && rt::as<WOLink>(at); ++i) at = rt::as<WOLink>(at)->next;
  EXPECT_EQ(at.get(), standIn.get());
  // Heads named twice come back as one object each.
  at = back->objectAtIndex(3);
  for (int i = 0; i < 8 && rt::as<WOLink>(at); ++i) at = rt::as<WOLink>(at)->next;
  EXPECT_EQ(at.get(), back->objectAtIndex(2).get());
  for (const Id& head : back->objects()) release(head);
  for (const auto& head : heads) release(head);
}

TEST(KeyedArchivingWriteOrder, AFailureDeepInTheGraphLeavesTheArchiverWhole) {
  // The object that cannot be archived is met at the end of a long chain, while other members
  // of the root are still waiting to be written.
  Ref<WOLink> bad = chain(kChain, rt::make<WOUncoded>());
  Id root = fd::Array::create({str("first"), bad, chain(30, str("after")), nestedArrays(str("deep"), 40)});

  Ref<fd::Error> error;
  EXPECT_FALSE(fd::KeyedArchiver::archivedDataWithRootObject(root, false, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), fd::CoderInvalidValueError);
  EXPECT_TRUE(error->description().contains("WOUncoded")) << error->description().utf8();

  auto archiver = rt::make<fd::KeyedArchiver>(false);
  EXPECT_THROW(archiver->encodeObject(root, "refused"), rt::Exception);
  // Other top-level objects encode after it, and the archive reads back without the refused key.
  archiver->encodeObject(fd::Array::create({str("kept"), nestedArrays(str("deep"), 5)}), "root");
  archiver->encodeObject(str("also"), "other");
  Ref<fd::Data> data = archiver->encodedData();
  ASSERT_TRUE(data);
  Ref<fd::Error> readError;
  auto u = rt::make<fd::KeyedUnarchiver>(data, &readError);
  ASSERT_TRUE(u);
  EXPECT_FALSE(u->containsValueForKey("refused"));
  auto back = rt::as<fd::Array>(u->decodeObjectForKey("root"));
  ASSERT_TRUE(back && back->count() == 2u);
  EXPECT_EQ(rt::as<fd::StringObject>(back->objectAtIndex(0))->string(), rt::String("kept"));
  EXPECT_EQ(rt::as<fd::StringObject>(u->decodeObjectForKey("other"))->string(), rt::String("also"));
  release(bad);
}

TEST(KeyedArchivingWriteOrder, InstancesOfOneClassKeepTheKeysEachEncoded) {
  // Instances of one class encoding the same keys, other orders, fewer, others, a key twice
  // (the last value counts), and many keys: each reads back what it encoded.
  std::vector<std::vector<std::pair<std::string, int64_t>>> bags = {
      {{"a", 1}, {"b", 2}},
      {{"a", 3}, {"b", 4}},
      {{"b", 5}, {"a", 6}},
      {{"a", 7}},
      {{"a", 8}, {"c", 9}},
      {{"a", 10}, {"b", 11}, {"a", 12}},
      {{"$dollar", 13}, {"a", 14}},
      {},
  };
  for (int many : {40, 300}) {
    std::vector<std::pair<std::string, int64_t>> bag;
    for (int i = 0; i < many; ++i) bag.emplace_back("k" + std::to_string(i), i);
    for (int i = 0; i < many; i += 7) bag.emplace_back("k" + std::to_string(i), -i);  // again, later
    bags.push_back(std::move(bag));
  }
  std::vector<Id> written;
  for (const auto& entries : bags) {
    auto bag = rt::make<WOBag>();
    bag->entries = entries;
    written.push_back(bag);
  }
  Ref<fd::Error> error;
  Ref<fd::Data> data = fd::KeyedArchiver::archivedDataWithRootObject(fd::Array::create(written), false, &error);
  ASSERT_TRUE(data) << (error ? error->description().utf8() : "");
  std::string why;
  auto back = rt::as<fd::Array>(readWithBudget(data, fd::archive::kMaxDepth, why));
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(back->count(), bags.size());
  for (size_t i = 0; i < bags.size(); ++i) {
    std::map<std::string, int64_t> expected;
    for (const auto& [key, value] : bags[i]) expected[key] = value;
    auto bag = rt::as<WOBag>(back->objectAtIndex(i));
    ASSERT_TRUE(bag) << i;
    EXPECT_EQ(bag->read, expected) << i;
  }
}

}  // namespace write_order
