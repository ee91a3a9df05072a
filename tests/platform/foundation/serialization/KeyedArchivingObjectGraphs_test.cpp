// Graphs of model objects read back whole: classes that copy, count or keep the containers
// they decode see each container whole, however the loops run through mutable and immutable
// containers; a loop through a class that stands for another object is refused naming its
// classes; random graphs of containers and such classes agree with a reference walked from
// what was written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/GraphBisimulation.h"
#include "tests/support/ObjectGraphWalk.h"
#include "tests/support/RandomObjectGraphs.h"

namespace object_graphs {
namespace {

using fd::Id;

Id str(const std::string& s) { return fd::box(rt::String(s)); }

// ---- classes that read what they decode

class OGPerson;

// Holds a mutable array of its members and copies it while decoding, as model code does.
class OGGroup : public rt::Object, public fd::Coding {
  RT_CLASS(OGGroup, rt::Object)
 public:
  Ref<fd::MutableArray> members;
  size_t membersWhenDecoded = 0;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(members, "members"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

// Keeps the immutable array of its groups.
class OGPerson : public rt::Object, public fd::Coding {
  RT_CLASS(OGPerson, rt::Object)
 public:
  Ref<fd::Array> groups;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(groups, "groups"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    groups = rt::as<fd::Array>(c.decodeObjectOfClasses({fd::Array::classObject(), OGGroup::classObject()}, "groups"));
    return true;
  }
};

bool OGGroup::initWithCoder(fd::KeyedUnarchiver& c) {
  auto decoded = rt::as<fd::Array>(c.decodeObjectOfClasses({fd::Array::classObject(), OGPerson::classObject()}, "members"));
  membersWhenDecoded = decoded ? decoded->count() : 0;
  members = decoded ? rt::as<fd::MutableArray>(decoded->mutableCopy()) : nullptr;
  return true;
}

RT_IMPLEMENT(OGGroup) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(OGPerson) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// What the classes below may hold.
const std::vector<const rt::Class*>& heldClasses();

// Holds one object, numbered so that a copy can be told apart from another of equal contents;
// the kinds below read it as they decode it.
class OGHolder : public rt::Object, public fd::Coding {
  RT_CLASS(OGHolder, rt::Object)
 public:
  int64_t serial = 0;
  Id held;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(serial, "serial");
    c.encodeObject(held, "held");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    serial = c.decodeInt64("serial");
    held = c.decodeObjectOfClasses(heldClasses(), "held");
    read();
    return true;
  }
  virtual void read() {}
};

// Keeps a copy of the container it holds, taken while decoding.
class OGCopier : public OGHolder {
  RT_CLASS(OGCopier, OGHolder)
 public:
  Id copy;
  void read() override {
    if (rt::as<fd::Array>(held) || rt::as<fd::Set>(held) || rt::as<fd::Dictionary>(held)) copy = held->copy();
  }
};

// Counts the container it holds while decoding (-1: not a container).
class OGCounter : public OGHolder {
  RT_CLASS(OGCounter, OGHolder)
 public:
  int64_t count = -1;
  void read() override;
};

int64_t countOf(const Id& o) {
  if (auto a = rt::as<fd::Array>(o)) return static_cast<int64_t>(a->count());
  if (auto s = rt::as<fd::Set>(o)) return static_cast<int64_t>(s->count());
  if (auto d = rt::as<fd::Dictionary>(o)) return static_cast<int64_t>(d->count());
  return -1;
}

void OGCounter::read() { count = countOf(held); }

RT_IMPLEMENT(OGHolder) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(OGCopier) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(OGCounter) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

const std::vector<const rt::Class*>& heldClasses() {
  static const std::vector<const rt::Class*> classes = {fd::Array::classObject(),        fd::Set::classObject(),
                                                        fd::Dictionary::classObject(),   fd::StringObject::classObject(),
                                                        fd::Number::classObject(),       OGHolder::classObject()};
  return classes;
}

// Built from what it decodes, as a value is: it cannot exist before its decoding ends.
class OGFrozen : public rt::Object, public fd::Coding {
  RT_CLASS(OGFrozen, rt::Object)
 public:
  Id held;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(held, "held"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

RT_IMPLEMENT(OGFrozen) {
  c.protocol("NSCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto frozen = rt::make<OGFrozen>();
    frozen->held = coder.decodeObjectForKey("held");
    return frozen;
  });
}

// Gives up on decoding (a value it cannot take), giving nil in its place.
class OGRefuser : public OGHolder {
  RT_CLASS(OGRefuser, OGHolder)
 public:
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    OGHolder::initWithCoder(c);
    return false;
  }
};

RT_IMPLEMENT(OGRefuser) { c.protocol("NSCoding"); }

using testsupport::ArchiveReader;
using testsupport::bothReaders;

Ref<fd::Data> archived(const Id& root) { return testsupport::archiveExpectingSuccess(root, false); }

// Everything reachable from `root` through containers and holders, each once.
std::vector<Id> reachable(const Id& root) {
  return testsupport::reachableObjects(root, [](const Id& o, std::vector<Id>& held) {
    if (auto h = rt::as<OGHolder>(o)) {
      held.push_back(h->held);
      if (auto c = rt::as<OGCopier>(o)) held.push_back(c->copy);
    } else if (auto g = rt::as<OGGroup>(o)) {
      held.push_back(g->members);
    } else if (auto p = rt::as<OGPerson>(o)) {
      held.push_back(p->groups);
    } else if (auto f = rt::as<OGFrozen>(o)) {
      held.push_back(f->held);
    }
    return true;
  });
}

// Breaks every loop among what `roots` reach, so that it can go.
void breakLoops(const std::vector<Id>& roots) {
  std::vector<Id> all;
  for (const Id& r : roots)
    for (const Id& o : reachable(r)) all.push_back(o);
  for (const Id& o : all) {
    if (auto h = rt::as<OGHolder>(o)) {
      h->held = nullptr;
      if (auto c = rt::as<OGCopier>(o)) c->copy = nullptr;
    } else if (auto g = rt::as<OGGroup>(o)) {
      g->members = nullptr;
    } else if (auto p = rt::as<OGPerson>(o)) {
      p->groups = nullptr;
    } else if (auto f = rt::as<OGFrozen>(o)) {
      f->held = nullptr;
    }
  }
  for (const Id& o : all) testsupport::emptyMutableContainers(o);
}

}  // namespace

// 5 groups of 12 members among 20 people: each group counts and copies its members while it
// decodes, each person keeps the immutable array of its groups; the root is an immutable array
// of the groups. Every group sees its 12 members, and each person is one object everywhere.
TEST(KeyedArchivingObjectGraphs, GroupsCopyingTheirMembersWhileDecodingSeeThemAll) {
  std::mt19937 rng(5);
  std::vector<Ref<OGPerson>> people;
  for (int i = 0; i < 20; ++i) people.push_back(rt::make<OGPerson>());
  std::vector<Ref<OGGroup>> groups;
  std::map<OGPerson*, std::vector<Id>> groupsOf;
  for (int g = 0; g < 5; ++g) {
    auto group = rt::make<OGGroup>();
    group->members = fd::MutableArray::create();
    std::vector<size_t> order(people.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (int m = 0; m < 12; ++m) {
      group->members->addObject(people[order[static_cast<size_t>(m)]]);
      groupsOf[people[order[static_cast<size_t>(m)]].get()].push_back(group);
    }
    groups.push_back(group);
  }
  for (auto& p : people) p->groups = fd::Array::create(groupsOf[p.get()]);
  const Id root = fd::Array::create(std::vector<Id>(groups.begin(), groups.end()));
  const Ref<fd::Data> data = archived(root);
  ASSERT_TRUE(data);
  for (const ArchiveReader& reader : bothReaders({fd::Array::classObject(), OGGroup::classObject()})) {
    SCOPED_TRACE(reader.name);
    testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
    auto read = rt::as<fd::Array>(back.object);
    ASSERT_TRUE(read) << back.refusal;
    ASSERT_EQ(read->count(), 5u);
    std::unordered_set<const rt::Object*> readPeople;
    for (size_t g = 0; g < 5; ++g) {
      auto group = rt::as<OGGroup>(read->objectAtIndex(g));
      ASSERT_TRUE(group);
      EXPECT_EQ(group->membersWhenDecoded, 12u) << "group " << g;
      ASSERT_TRUE(group->members);
      ASSERT_EQ(group->members->count(), 12u);
      for (size_t m = 0; m < 12; ++m) {
        auto person = rt::as<OGPerson>(group->members->objectAtIndex(m));
        ASSERT_TRUE(person);
        readPeople.insert(person.get());
        ASSERT_TRUE(person->groups);
        EXPECT_EQ(person->groups->count(), rt::as<OGPerson>(groups[g]->members->objectAtIndex(m))->groups->count());
        EXPECT_NE(person->groups->indexOfObjectIdenticalTo(group), fd::NotFound);
      }
    }
    std::unordered_set<const rt::Object*> originalPeople;
    for (auto& g : groups)
      for (const Id& m : g->members->objects()) originalPeople.insert(m.get());
    EXPECT_EQ(readPeople.size(), originalPeople.size());
    breakLoops({back.object});
  }
  breakLoops({root});
}

namespace {

// A mutable array of `n` copiers, each holding the array; they go into `copiers` too.
Ref<fd::MutableArray> arrayOfCopiersOfIt(int n, std::vector<Ref<OGCopier>>& copiers) {
  auto ma = fd::MutableArray::create();
  for (int i = 0; i < n; ++i) {
    auto c = rt::make<OGCopier>();
    c->serial = i;
    c->held = ma;
    ma->addObject(c);
    copiers.push_back(c);
  }
  return ma;
}

}  // namespace

// Classes copying a mutable array that holds them: the root array holding one, and one array
// holding two that both copy it. No order of decoding one object after another gives both
// the whole array; each class decodes after the containers of its loop are built.
TEST(KeyedArchivingObjectGraphs, ClassesCopyingAnArrayThatHoldsThemGetItWhole) {
  struct Case {
    const char* name;
    std::function<Id(std::vector<Ref<OGCopier>>&)> make;  // the root; the copiers into the list
  };
  const Case cases[] = {
      {"MA = [R], R copies MA",
       [](std::vector<Ref<OGCopier>>& copiers) { return Id(arrayOfCopiersOfIt(1, copiers)); }},
      {"MA = [A, B], both copy MA, root MA",
       [](std::vector<Ref<OGCopier>>& copiers) { return Id(arrayOfCopiersOfIt(2, copiers)); }},
      {"MA = [A, B], both copy MA, root A",
       [](std::vector<Ref<OGCopier>>& copiers) {
         arrayOfCopiersOfIt(2, copiers);
         return Id(copiers[0]);
       }},
      {"A = [MA], MA = [R, x], R copies MA: through an immutable array",
       [](std::vector<Ref<OGCopier>>& copiers) {
         auto ma = arrayOfCopiersOfIt(1, copiers);
         ma->addObject(str("x"));
         Id a = fd::Array::create({ma});
         return Id(fd::Array::create({a, copiers[0]}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Ref<OGCopier>> copiers;
    const Id root = c.make(copiers);
    const Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : bothReaders(heldClasses())) {
      SCOPED_TRACE(reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      ASSERT_TRUE(back.object) << back.refusal;
      size_t seen = 0;
      for (const Id& o : reachable(back.object)) {
        auto copier = rt::as<OGCopier>(o);
        if (!copier) continue;
        ++seen;
        const size_t expected = static_cast<size_t>(countOf(copiers[0]->held));
        auto copy = rt::as<fd::Array>(copier->copy);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->count(), expected);
        EXPECT_NE(copy->indexOfObjectIdenticalTo(copier), fd::NotFound);
        EXPECT_TRUE(copy->isEqual(copier->held.get()));
      }
      EXPECT_EQ(seen, copiers.size());
      breakLoops({back.object});
    }
    breakLoops({root});
  }
}

namespace {

// Stands a fresh object in for every holder decoded.
struct Substitutes : fd::KeyedUnarchiverDelegate {
  Id didDecodeObject(fd::KeyedUnarchiver&, const Id& object) override {
    if (rt::as<OGHolder>(object)) return rt::make<OGHolder>();
    return object;
  }
};

}  // namespace

// Where a loop cannot be read whole, the read is refused naming the loop's classes: a class
// built from what it decodes (which cannot exist before its loop's containers hold it, so it
// would read them short, directly or through a container that holds them), a
// delegate standing another object in for one already held, a class giving nil after it was
// held. Outside loops each reads as it did.
TEST(KeyedArchivingObjectGraphs, LoopsThroughObjectsStandingForOthersAreRefusedNamingTheirClasses) {
  struct Case {
    const char* name;
    std::function<Id()> make;
    bool substitute;
    const char* classes;  // in the refusal; null: read
  };
  const Case cases[] = {
      {"MA = [F], F built from MA",
       [] {
         auto ma = fd::MutableArray::create();
         auto f = rt::make<OGFrozen>();
         f->held = ma;
         ma->addObject(f);
         return Id(ma);
       },
       false, "NSMutableArray, OGFrozen"},
      {"A = [F], F built from A",
       [] {
         auto ma = fd::MutableArray::create();
         auto f = rt::make<OGFrozen>();
         f->held = ma;
         Id a = fd::Array::create({f});
         ma->addObject(a);
         return a;
       },
       false, "NSArray, NSMutableArray, OGFrozen"},
      // F would read MA short through A: MA is being filled with F when F decodes.
      {"MA = [F], F built from A, A = [MA]",
       [] {
         auto ma = fd::MutableArray::create();
         auto f = rt::make<OGFrozen>();
         f->held = fd::Array::create({ma});
         ma->addObject(f);
         return Id(ma);
       },
       false, "NSArray, NSMutableArray, OGFrozen"},
      {"F built from an array of strings", [] {
         auto f = rt::make<OGFrozen>();
         f->held = fd::Array::create({str("a")});
         return Id(f);
       },
       false, nullptr},
      {"MA = [H], H holds MA, H stood in for",
       [] {
         auto ma = fd::MutableArray::create();
         auto h = rt::make<OGHolder>();
         h->held = ma;
         ma->addObject(h);
         return Id(ma);
       },
       true, "NSMutableArray, OGHolder"},
      {"H holding a string, stood in for",
       [] {
         auto h = rt::make<OGHolder>();
         h->held = str("s");
         return Id(fd::Array::create({h}));
       },
       true, nullptr},
      {"MA = [R], R holds MA and gives nil",
       [] {
         auto ma = fd::MutableArray::create();
         auto r = rt::make<OGRefuser>();
         r->held = ma;
         ma->addObject(r);
         return Id(fd::Array::create({ma}));
       },
       false, "NSMutableArray, OGRefuser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Id root = c.make();
    const Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (bool secure : {false, true}) {
      SCOPED_TRACE(secure ? "secure policy" : "raising policy");
      Ref<fd::Error> error;
      auto u = rt::make<fd::KeyedUnarchiver>(data, &error);
      ASSERT_TRUE(u);
      if (secure) u->setDecodingFailurePolicy(fd::DecodingFailurePolicy::SetErrorAndReturn);
      auto substitutes = std::make_shared<Substitutes>();
      if (c.substitute) u->setDelegate(substitutes);
      Id back;
      std::string refusal;
      try {
        back = u->decodeObjectForKey("root");
        if (u->error()) refusal = u->error()->description().utf8();
      } catch (const rt::Exception& e) {
        refusal = e.reason().utf8();
      }
      if (!c.classes) {
        EXPECT_TRUE(back) << refusal;
      } else {
        EXPECT_TRUE(!back || !refusal.empty());
        EXPECT_NE(refusal.find("cannot be read whole"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(c.classes), std::string::npos) << refusal;
      }
      if (back) breakLoops({back});
    }
    breakLoops({root});
  }
}

// Distinct mutable values of equal contents are distinct in the archive, so that reading
// builds no more than the archive holds: all read back, whole and apart.
TEST(KeyedArchivingObjectGraphs, DistinctMutableValuesOfEqualContentsReadBackWithinTheBound) {
  struct Case {
    const char* name;
    std::function<Id()> make;
    size_t count;
  };
  const Case cases[] = {
      {"1,000 mutable strings of 2,000 equal characters",
       [] {
         std::vector<Id> strings;
         for (int i = 0; i < 1000; ++i) strings.push_back(fd::MutableStringObject::create(rt::String(std::string(2000, 'm'))));
         return Id(fd::Array::create(std::move(strings)));
       },
       1000},
      {"100 mutable data of 64 KB of equal bytes",
       [] {
         const std::string bytes(65536, 'd');
         std::vector<Id> data;
         for (int i = 0; i < 100; ++i) data.push_back(fd::MutableData::create(bytes.data(), bytes.size()));
         return Id(fd::Array::create(std::move(data)));
       },
       100},
      {"1,000 URLs of 2,000 equal characters",
       [] {
         const std::string path = "http://example.com/" + std::string(2000, 'u');
         std::vector<Id> urls;
         for (int i = 0; i < 1000; ++i) urls.push_back(fd::URL::URLWithString(rt::String(path)));
         return Id(fd::Array::create(std::move(urls)));
       },
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Id root = c.make();
    const Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : bothReaders({fd::Array::classObject(), fd::StringObject::classObject(), fd::Data::classObject(),
                                         fd::URL::classObject()})) {
      SCOPED_TRACE(reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto array = rt::as<fd::Array>(back.object);
      ASSERT_TRUE(array) << back.refusal;
      ASSERT_EQ(array->count(), c.count);
      EXPECT_TRUE(array->isEqual(root.get()));
      std::unordered_set<const rt::Object*> distinct;
      for (const Id& o : array->objects()) distinct.insert(o.get());
      EXPECT_EQ(distinct.size(), c.count);
    }
  }
}

namespace {

// Whether what holder `read` (made by a read) took while decoding agrees with what `written`
// held: a copier's copy relates to it, a counter's count is its count.
bool readAgrees(const Id& read, const Id& written, const std::unordered_set<const rt::Object*>& readHolders,
                const testsupport::GraphBisimulation& relation) {
  if (!readHolders.count(read.get())) return true;
  const Id& held = rt::as<OGHolder>(written)->held;
  if (auto c = rt::as<OGCopier>(read); c && relation.isContainer(held) && !relation.same(c->copy, held)) return false;
  if (auto c = rt::as<OGCounter>(read); c && c->count != countOf(held)) return false;
  return true;
}

// The reference a read is checked against, from what was written: the largest relation in
// which related arrays relate element by element, related sets (dictionaries) relate each
// member (entry) of either to one of the other, strings relate when equal, and holders relate
// when they are the same object written (their numbers) holding related objects, a copier's
// copy relating to what the written one held and a counter's count being its count. Equality
// of containers is the same relation with holders related only to themselves (a holder
// equals itself alone).
testsupport::GraphBisimulation reference(const std::vector<Id>& roots, bool holdersByIdentity,
                                         std::unordered_set<const rt::Object*> readHolders = {}) {
  testsupport::GraphBisimulation::Objects holders;
  holders.held = [](const Id& o, std::vector<Id>& parts, std::vector<Id>& reached) {
    auto h = rt::as<OGHolder>(o);
    if (!h) return false;
    parts.push_back(h->held);
    if (auto c = rt::as<OGCopier>(o)) reached.push_back(c->copy);
    return true;
  };
  holders.alike = [holdersByIdentity](const Id& a, const Id& b) {
    if (holdersByIdentity) return a == b;
    return a->getClass() == b->getClass() && rt::as<OGHolder>(a)->serial == rt::as<OGHolder>(b)->serial;
  };
  holders.agree = [readHolders = std::move(readHolders)](const Id& a, const Id& b,
                                                         const testsupport::GraphBisimulation& relation) {
    return readAgrees(a, b, readHolders, relation) && readAgrees(b, a, readHolders, relation);
  };
  return testsupport::GraphBisimulation(roots, std::move(holders));
}

// A random graph of up to 10 objects, containers and holders (keepers, copiers and counters,
// numbered from `serials`), each holder given something to hold.
Id randomObjectGraph(std::mt19937& rng, std::vector<Id>& loose, int64_t& serials) {
  testsupport::RandomGraphShape shape;
  shape.most = 10;
  shape.wordOdds = 4;
  shape.ownKinds = 3;
  shape.makeOwn = [&serials](int kind) {
    Ref<OGHolder> h = kind == 0   ? rt::make<OGHolder>()
                      : kind == 1 ? Ref<OGHolder>(rt::make<OGCopier>())
                                  : Ref<OGHolder>(rt::make<OGCounter>());
    h->serial = ++serials;
    return Id(h);
  };
  shape.fillOwn = [](const Id& own, const std::function<Id()>& anything) { rt::as<OGHolder>(own)->held = anything(); };
  return testsupport::randomGraph(rng, loose, shape);
}

// The graph from `root`, object by object, for a failure's message.
std::string describe(const Id& root) {
  std::vector<Id> all = reachable(root);
  std::unordered_map<const rt::Object*, size_t> at;
  for (size_t i = 0; i < all.size(); ++i) at[all[i].get()] = i;
  auto name = [&](const Id& o) -> std::string {
    if (!o) return "nil";
    auto it = at.find(o.get());
    if (auto s = rt::as<fd::StringObject>(o)) return "'" + s->string().utf8() + "'";
    return it == at.end() ? "?" : "#" + std::to_string(it->second);
  };
  std::string out;
  for (size_t i = 0; i < all.size(); ++i) {
    const Id& o = all[i];
    if (rt::as<fd::StringObject>(o)) continue;
    out += "#" + std::to_string(i) + " " + o->className().utf8() + ":";
    if (auto a = rt::as<fd::Array>(o)) for (const Id& e : a->objects()) out += " " + name(e);
    if (auto st = rt::as<fd::Set>(o)) for (const Id& e : st->objects()) out += " " + name(e);
    if (auto d = rt::as<fd::Dictionary>(o)) for (const Id& k : d->keys()) out += " " + name(k) + "=" + name(d->objectForKey(k));
    if (auto h = rt::as<OGHolder>(o)) {
      out += " serial " + std::to_string(h->serial) + " holds " + name(h->held);
      if (auto c = rt::as<OGCopier>(o)) out += " copy " + name(c->copy);
      if (auto c = rt::as<OGCounter>(o)) out += " count " + std::to_string(c->count);
    }
    out += "; ";
  }
  return out;
}

// Makes the sets and dictionaries of a graph built by hand hash their members again once the
// graph is complete: a member filled in after it was added was hashed as it was then.
void settle(const Id& root) { testsupport::rehashSetsAndDictionaries(reachable(root)); }

}  // namespace

// Random graphs of containers and holders that keep, copy or count what they decode, round
// tripped by both readers: the copy relates to what was written as the reference says (each
// holder one object, every copy and count taken while decoding whole), every two containers
// compare as the reference relates them, and related ones hash alike. Graphs whose sets came
// to hold two alike members are not written; where a read's sets do, equality is not checked.
TEST(KeyedArchivingObjectGraphs, RandomObjectGraphsReadBackAsWritten) {
  std::mt19937 rng(20261213);
  int written = 0, checked = 0, refused = 0, short_ = 0;
  int64_t serials = 0;
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kRounds = 1500;
#else
  constexpr int kRounds = 6000;
#endif
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Id> loose;
    Id root = randomObjectGraph(rng, loose, serials);
    settle(root);
    // A set that took in a container before it changed may hold two members alike (or one
    // twice): such a set is not what any set made of them would be.
    if (reference({root}, true).anyTwins()) {
      breakLoops(loose);
      continue;
    }
    ++written;
    Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (const ArchiveReader& reader : bothReaders(heldClasses())) {
      std::vector<Id> made;
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes, &made);
      if (!back.object) {
        ++refused;
        ADD_FAILURE() << reader.name << " round " << round << " refused: " << back.refusal;
        breakLoops(made);
        continue;
      }
      std::unordered_set<const rt::Object*> readHolders;
      for (const Id& o : reachable(back.object))
        if (rt::as<OGHolder>(o)) readHolders.insert(o.get());
      // Each holder written is one object read.
      std::map<int64_t, std::unordered_set<const rt::Object*>> bySerial;
      for (const Id& o : reachable(back.object))
        if (auto h = rt::as<OGHolder>(o)) bySerial[h->serial].insert(o.get());
      for (const auto& [serial, objects] : bySerial) ASSERT_EQ(objects.size(), 1u) << "round " << round;
      const testsupport::GraphBisimulation model = reference({root, back.object}, false, readHolders);
      if (!model.same(root, back.object)) ++short_;
      ASSERT_TRUE(model.same(root, back.object))
          << reader.name << " round " << round << ": " << describe(root) << " / " << describe(back.object);
      const testsupport::GraphBisimulation equality = reference({root, back.object}, true);
      if (!equality.anyTwins()) {
        ++checked;
        std::vector<Id> all;
        for (const Id& r : {root, back.object})
          for (const Id& o : reachable(r))
            if (equality.isContainer(o)) all.push_back(o);
        for (const Id& a : all)
          for (const Id& b : all) {
            const bool same = equality.same(a, b);
            ASSERT_EQ(a->isEqual(b.get()), same) << reader.name << " round " << round;
            if (same) {
              ASSERT_EQ(a->hash(), b->hash()) << reader.name << " round " << round;
            }
          }
      }
      breakLoops(made);
    }
    breakLoops(loose);
  }
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(short_, 0);
  EXPECT_GT(written, kRounds / 2);
  EXPECT_GT(checked, written);
}

}  // namespace object_graphs
