// Equality and hashes of arrays, dictionaries and sets over graphs: loops, shared parts,
// classes that compare equal, and differences deep inside.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/EmptyContainers.h"

using namespace fd;

namespace {

// Each level holds the next one twice: a graph of `depth` arrays that unfolds to 2^depth leaves.
Id doublingChain(int depth, Id bottom) {
  Id level = std::move(bottom);
  for (int i = 0; i < depth; ++i) level = Array::create({level, level});
  return level;
}

// The same tree without sharing: every level holds two copies.
Id copiedChain(int depth, const std::function<Id()>& bottom) {
  if (depth == 0) return bottom();
  return Array::create({copiedChain(depth - 1, bottom), copiedChain(depth - 1, bottom)});
}

Id nested(int depth, Id inner) {
  for (int i = 0; i < depth; ++i) inner = Array::create({inner});
  return inner;
}

// A loop of `length` mutable arrays, each holding `leaf` and then the next one.
Id loop(int length, Id leaf) {
  std::vector<Ref<MutableArray>> arrays;
  for (int i = 0; i < length; ++i) arrays.push_back(MutableArray::create({leaf}));
  for (int i = 0; i < length; ++i) arrays[i]->addObject(arrays[(i + 1) % length]);
  return arrays[0];
}

enum class Hashes { Alike, Apart, Unchecked };

struct Case {
  std::string name;
  std::function<Id()> a, b;
  bool equal;
  Hashes hashes;
};

}  // namespace

TEST(ContainerEquality, GraphsCompareByValueAndEqualOnesHashAlike) {
  const std::vector<Case> cases = {
      {"a loop of one against a loop of two", [] { return loop(1, box(1)); }, [] { return loop(2, box(1.0)); }, true,
       Hashes::Alike},
      {"a loop of two against a loop of three", [] { return loop(2, box("x")); }, [] { return loop(3, box("x")); },
       true, Hashes::Alike},
      {"loops with different leaves", [] { return loop(1, box(1)); }, [] { return loop(2, box(2)); }, false,
       Hashes::Apart},
      {"shared levels against copied ones", [] { return doublingChain(8, box("z")); },
       [] { return copiedChain(8, [] { return box("z"); }); }, true, Hashes::Alike},
      {"doubling chains sixty levels deep", [] { return doublingChain(60, box("z")); },
       [] { return doublingChain(60, box("z")); }, true, Hashes::Alike},
      {"doubling chains differing at the bottom", [] { return doublingChain(60, box("y")); },
       [] { return doublingChain(60, box("z")); }, false, Hashes::Unchecked},
      {"mutable against immutable, nested",
       [] {
         return Array::create({MutableArray::create({box(1), box("x")}),
                               Dictionary::create({{box("k"), Set::create({box(1), Array::create({box(2)})})}})});
       },
       [] {
         auto d = MutableDictionary::create();
         d->setObjectForKey(MutableSet::create({MutableArray::create({box(2.0)}), box(true)}), box("k"));
         return MutableArray::create({Array::create({box(1.0), box("x")}), d});
       },
       true, Hashes::Alike},
      {"differing in a nested array", [] { return nested(1, Array::create({box(1)})); },
       [] { return nested(1, Array::create({box(2)})); }, false, Hashes::Apart},
      {"differing in the middle of five",
       [] { return Array::create({box("a"), box("b"), box(1), box("d"), box("e")}); },
       [] { return Array::create({box("a"), box("b"), box(2), box("d"), box("e")}); }, false, Hashes::Apart},
      {"in another order", [] { return Array::create({box(1), box(2)}); },
       [] { return Array::create({box(2), box(1)}); }, false, Hashes::Apart},
      {"differing twelve levels down", [] { return nested(12, box(1)); }, [] { return nested(12, box(2)); }, false,
       Hashes::Apart},
      {"loops holding equal deep lists", [] { return loop(1, nested(12, box(1))); },
       [] { return loop(3, nested(12, box(1.0))); }, true, Hashes::Alike},
      {"loops holding deep lists differing twelve levels down", [] { return loop(2, nested(12, box(1))); },
       [] { return loop(2, nested(12, box(2))); }, false, Hashes::Apart},
      {"sets differing in a nested member", [] { return Set::create({nested(2, box(1)), nested(2, box(2))}); },
       [] { return Set::create({nested(2, box(1)), nested(2, box(3))}); }, false, Hashes::Apart},
      {"sets in another order", [] { return Set::create({nested(1, box(1)), nested(1, box(2))}); },
       [] { return MutableSet::create({nested(1, box(2)), nested(1, box(1))}); }, true, Hashes::Alike},
      {"dictionaries differing in a nested value",
       [] { return Dictionary::create({{box("k"), nested(2, box(1))}}); },
       [] { return Dictionary::create({{box("k"), nested(2, box(2))}}); }, false, Hashes::Apart},
      {"dictionaries with keys and values swapped", [] { return Dictionary::create({{box("a"), box("b")}}); },
       [] { return Dictionary::create({{box("b"), box("a")}}); }, false, Hashes::Apart},
      {"dictionaries keyed by arrays, in another order",
       [] {
         return Dictionary::create({{nested(1, box(1)), box("one")}, {nested(1, box(2)), box("two")}});
       },
       [] {
         return Dictionary::create({{nested(1, box(2)), box("two")}, {nested(1, box(1.0)), box("one")}});
       },
       true, Hashes::Alike},
      {"an array against a set of the same", [] { return Array::create({box(1)}); },
       [] { return Set::create({box(1)}); }, false, Hashes::Unchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Id a = c.a(), b = c.b();
    EXPECT_EQ(a->isEqual(b), c.equal);
    EXPECT_EQ(b->isEqual(a), c.equal);
    EXPECT_TRUE(a->isEqual(a));
    if (c.hashes == Hashes::Alike) {
      EXPECT_EQ(a->hash(), b->hash());
    } else if (c.hashes == Hashes::Apart) {
      EXPECT_NE(a->hash(), b->hash());
    }
    testsupport::emptyMutableContainers(a);
    testsupport::emptyMutableContainers(b);
  }
}

namespace {

// Equal to another by its number, with one hash for all: it makes containers that differ only
// in such leaves meet in a set's search.
class EqTestToken : public Object {
  RT_CLASS(EqTestToken, Object)
 public:
  void init(int n) { number = n; }
  int number = 0;
  bool isEqual(const Object* other) const override {
    auto* t = dynamic_cast<const EqTestToken*>(other);
    return t && t->number == number;
  }
  size_t hash() const override { return 7; }
};

}  // namespace

RT_IMPLEMENT(EqTestToken) {}

// P = [X, p] and Q = [Y, q] with X = [P] and Y = [Q]: comparing P with Q takes X and Y as
// equal while P and Q are open, and then finds p unlike q. A set searching for P's match
// tries Q first and goes on to P's copy; X and Y met afterwards must not pass for equal.
TEST(ContainerEquality, AnEqualityThatRestedOnAFailedPairIsNotKept) {
  auto cycle = [](int token, Ref<MutableArray>& inner) {
    auto outer = MutableArray::create();
    inner = MutableArray::create({outer});
    outer->addObject(inner);
    outer->addObject(rt::make<EqTestToken>(token));
    return outer;
  };
  Ref<MutableArray> x, y;
  auto p = cycle(1, x);
  auto q = cycle(2, y);
  auto pCopy = Array::create({x, rt::make<EqTestToken>(1)});
  auto qCopy = Array::create({y, rt::make<EqTestToken>(2)});
  ASSERT_EQ(p->hash(), q->hash());  // so that the search below does compare them
  auto mine = Set::create({p, qCopy});
  auto theirs = Set::create({q, pCopy});
  ASSERT_EQ(mine->count(), 2u);
  ASSERT_EQ(theirs->count(), 2u);
  EXPECT_TRUE(mine->isEqual(theirs));

  // The search asks a member of one set whether it equals a member of the other: Y about X
  // one way round, X about Y the other, which is what these arrays ask next.
  auto first = Array::create({mine, y});
  auto second = Array::create({theirs, x});
  EXPECT_FALSE(first->isEqual(second));
  EXPECT_FALSE(second->isEqual(first));
  EXPECT_TRUE(first->isEqual(Array::create({theirs, y})));
  p->removeAllObjects();
  q->removeAllObjects();
}

namespace {

// A model whose equality and hash come from its properties, one of them a list that holds it.
class EqTaggedModel : public Object {
  RT_CLASS(EqTaggedModel, Object)
 public:
  void init(String n) {
    name = std::move(n);
    tags = MutableArray::create();
  }
  String name;
  Ref<MutableArray> tags;
  using Object::isEqual;
  bool isEqual(const Object* other) const override {
    auto* m = dynamic_cast<const EqTaggedModel*>(other);
    return m && m->name == name && tags->isEqual(m->tags.get());
  }
  size_t hash() const override { return name.hash() * 31 + tags->hash(); }
};

// Hashes as the container that holds it, and is equal to another held in an equal one.
class EqHolderHashed : public Object {
  RT_CLASS(EqHolderHashed, Object)
 public:
  const Object* holder = nullptr;
  using Object::isEqual;
  bool isEqual(const Object* other) const override {
    auto* h = dynamic_cast<const EqHolderHashed*>(other);
    return h && h->holder->isEqual(holder);
  }
  size_t hash() const override { return holder->hash(); }
};

Ref<EqTaggedModel> taggedModel(const char* name) {
  auto m = rt::make<EqTaggedModel>(String(name));
  m->tags->addObject(m);
  m->tags->addObject(box("x"));
  return m;
}

Ref<MutableArray> holderHashedIn() {
  auto element = rt::make<EqHolderHashed>();
  auto holder = MutableArray::create({element, box("x")});
  element->holder = holder.get();
  return holder;
}

}  // namespace

RT_IMPLEMENT(EqTaggedModel) {}
RT_IMPLEMENT(EqHolderHashed) {}

// An element's hash that reads the container holding it ends, and equal things hash alike
// whether asked alone, as members or keys, or inside another container.
TEST(ContainerEquality, HashingEndsWhateverAnElementsHashReads) {
  auto m1 = taggedModel("a"), m2 = taggedModel("a"), other = taggedModel("b");
  EXPECT_TRUE(m1->isEqual(m2));
  EXPECT_FALSE(m1->isEqual(other));
  EXPECT_EQ(m1->hash(), m2->hash());
  EXPECT_EQ(m1->tags->hash(), m2->tags->hash());
  EXPECT_EQ(Array::create({m1, m1->tags})->hash(), Array::create({m2, m2->tags})->hash());
  auto models = Set::create({m1, other});
  EXPECT_EQ(models->count(), 2u);
  EXPECT_TRUE(models->containsObject(m2));
  auto byTags = Dictionary::create({{m1->tags, box("one")}});
  EXPECT_TRUE(byTags->objectForKey(m2->tags));

  auto h1 = holderHashedIn(), h2 = holderHashedIn();
  EXPECT_TRUE(h1->isEqual(h2));
  EXPECT_EQ(h1->hash(), h2->hash());
  EXPECT_EQ(h1->objectAtIndex(0)->hash(), h2->objectAtIndex(0)->hash());
  EXPECT_TRUE(Set::create({h1})->containsObject(h2));
  for (const auto& m : {m1, m2, other}) m->tags->removeAllObjects();
  h1->removeAllObjects();
  h2->removeAllObjects();
}

// An immutable container of values keeps its hash: a lookup by it, or by containers holding
// it, costs no walk of what it holds after the first. One that reaches anything that can
// change is hashed afresh each time.
TEST(ContainerEquality, ImmutableContainersOfValuesAreNotWalkedAgainOnEachLookup) {
  constexpr int kStrings = 100000, kLookups = 1000, kHolders = 4000;
  std::vector<Id> strings;
  for (int i = 0; i < kStrings; ++i) strings.push_back(box(String::format("s%d", i)));
  auto key = Array::create(strings);
  auto shared = Array::create(std::move(strings));
  {
    detail::ContainerWorkLimit limit(UINT64_MAX);
    auto table = Dictionary::create({{key, box("v")}});
    for (int i = 0; i < kLookups; ++i) ASSERT_TRUE(table->objectForKey(key));
    std::vector<Id> holders;
    for (int i = 0; i < kHolders; ++i) holders.push_back(Array::create({shared, box(i)}));
    auto set = Set::create(holders);
    for (const Id& h : holders) ASSERT_TRUE(set->containsObject(h));
    // Each large array walked once (the key, and the array the holders share), each holder a
    // few steps each time.
    EXPECT_GE(limit.used(), 2u * kStrings);
    EXPECT_LT(limit.used(), 4u * kStrings + 20u * kHolders);
  }

  auto inner = MutableArray::create({box(1)});
  auto outer = Array::create({inner});
  const size_t before = outer->hash();
  inner->addObject(box(2));
  EXPECT_EQ(outer->hash(), Array::create({Array::create({box(1), box(2)})})->hash());
  EXPECT_NE(outer->hash(), before);
  auto text = MutableStringObject::create(String("a"));
  auto holdingText = Array::create({text});
  const size_t textBefore = holdingText->hash();
  text->appendString("b");
  EXPECT_EQ(holdingText->hash(), Array::create({box("ab")})->hash());
  EXPECT_NE(holdingText->hash(), textBefore);
}
