// Loops that run through a class made from what it decodes (one that exists only once its
// decoding returns) and through a class of the ordinary kind read back whole, each object one
// object: the ordinary class is handed over as it is and finished once the built one exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/ObjectGraphWalk.h"

namespace built_class_loops {
namespace {

using fd::Id;

const std::vector<const rt::Class*>& loopClasses();

// Built from what it decodes, as a value is.
class BLValue : public rt::Object, public fd::Coding {
  RT_CLASS(BLValue, rt::Object)
 public:
  Id peer;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(peer, "peer"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

RT_IMPLEMENT(BLValue) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto value = rt::make<BLValue>();
    value->peer = coder.decodeObjectOfClasses(loopClasses(), "peer");
    return value;
  });
}

// Holds one object; a copier keeps a copy of the array it holds, taken while it decodes, and
// names one object more.
class BLPeer : public rt::Object, public fd::Coding {
  RT_CLASS(BLPeer, rt::Object)
 public:
  Id held;
  Id next;
  Ref<fd::Array> copy;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeObject(held, "held");
    c.encodeObject(next, "next");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    held = c.decodeObjectOfClasses(loopClasses(), "held");
    if (auto array = rt::as<fd::Array>(held)) copy = rt::as<fd::Array>(array->copy());
    next = c.decodeObjectOfClasses(loopClasses(), "next");
    return true;
  }
};

RT_IMPLEMENT(BLPeer) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

const std::vector<const rt::Class*>& loopClasses() {
  static const std::vector<const rt::Class*> classes = {fd::Array::classObject(), fd::Set::classObject(),
                                                        BLValue::classObject(), BLPeer::classObject()};
  return classes;
}

Ref<fd::Data> archived(const Id& root) { return testsupport::archiveExpectingSuccess(root, false); }

// A document holding a link to a page that names the document back. The link is built from its
// values: its decoder reads the page's title as its label, so it must be handed the page
// finished; the page needs only the document, which exists while it decodes.
class BLPage;

class BLDoc : public rt::Object, public fd::Coding {
  RT_CLASS(BLDoc, rt::Object)
 public:
  Id link;
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(link, "link"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

class BLLink : public rt::Object, public fd::Coding {
  RT_CLASS(BLLink, rt::Object)
 public:
  Id target;
  rt::String label;  // the target's title when the link was read
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(target, "target"); }
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

class BLPage : public rt::Object, public fd::Coding {
  RT_CLASS(BLPage, rt::Object)
 public:
  rt::String title;
  Id doc;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeObject(doc, "doc");
    c.encodeObject(fd::box(title), "title");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

const std::vector<const rt::Class*>& docClasses() {
  static const std::vector<const rt::Class*> classes = {fd::Array::classObject(), fd::StringObject::classObject(),
                                                        BLDoc::classObject(), BLLink::classObject(),
                                                        BLPage::classObject()};
  return classes;
}

bool BLDoc::initWithCoder(fd::KeyedUnarchiver& c) {
  link = c.decodeObjectOfClasses(docClasses(), "link");
  return true;
}

bool BLPage::initWithCoder(fd::KeyedUnarchiver& c) {
  doc = c.decodeObjectOfClasses(docClasses(), "doc");
  auto text = rt::as<fd::StringObject>(c.decodeObjectOfClasses(docClasses(), "title"));
  if (text) title = text->string();
  return true;
}

RT_IMPLEMENT(BLDoc) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

RT_IMPLEMENT(BLPage) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

RT_IMPLEMENT(BLLink) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto link = rt::make<BLLink>();
    link->target = coder.decodeObjectOfClasses(docClasses(), "target");
    if (auto page = rt::as<BLPage>(link->target)) link->label = page->title;
    return link;
  });
}


// ---- one graph of every kind of object a program's model holds: classes decoding their fields
// in order or in reverse, classes built from their fields, items hashed by their tag and naming
// their owner, and containers of every kind, mutable ones holding themselves.

const std::vector<const rt::Class*>& mixedClasses();

struct MixedLog {
  std::vector<const rt::Object*> decoding;  // the classes decoding, innermost last
  int unfinishedSeen = 0;                   // unfinished objects ordinary classes met, ancestors aside
};

MixedLog*& mixedLog() {
  thread_local MixedLog* log = nullptr;
  return log;
}

class MXItem;

// Decodes its fields, in order or in reverse, then looks at what they hold through containers.
class MXNode : public rt::Object, public fd::Coding {
  RT_CLASS(MXNode, rt::Object)
 public:
  std::vector<Id> fields;
  bool reversed = false;
  bool finished = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeBool(reversed, "reversed");
    c.encodeInt64(static_cast<int64_t>(fields.size()), "count");
    for (size_t i = 0; i < fields.size(); ++i) c.encodeObject(fields[i], "f" + std::to_string(i));
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    decodeFields(c, false);
    return true;
  }
  void decodeFields(fd::KeyedUnarchiver& c, bool built);
};

class MXBuilt : public MXNode {
  RT_CLASS(MXBuilt, MXNode)
 public:
  bool initWithCoder(fd::KeyedUnarchiver&) override { return false; }
};

// Equal, and hashed, by its tag; decodes its tag, its owner and its name, in that order.
class MXItem : public rt::Object, public fd::Coding {
  RT_CLASS(MXItem, rt::Object)
 public:
  int64_t tag = 0;
  Id owner;
  rt::String name;
  bool finished = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeInt64(tag, "tag");
    c.encodeObject(owner, "owner");
    c.encodeObject(fd::box(name), "name");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    tag = c.decodeInt64("tag");
    owner = c.decodeObjectOfClasses(mixedClasses(), "owner");
    if (auto text = rt::as<fd::StringObject>(c.decodeObjectOfClasses(mixedClasses(), "name"))) name = text->string();
    finished = true;
    return true;
  }
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* i = dynamic_cast<const MXItem*>(other);
    return i && i->tag == tag;
  }
  size_t hash() const override { return std::hash<int64_t>()(tag); }
};

bool mixedFinished(const Id& o) {
  if (auto n = rt::as<MXNode>(o)) return n->finished;
  if (auto i = rt::as<MXItem>(o)) return i->finished;
  return true;
}

void MXNode::decodeFields(fd::KeyedUnarchiver& c, bool built) {
  MixedLog* log = mixedLog();
  if (log) log->decoding.push_back(this);
  reversed = c.decodeBool("reversed");
  fields.assign(static_cast<size_t>(c.decodeInt64("count")), nullptr);
  for (size_t k = 0; k < fields.size(); ++k) {
    const size_t i = reversed ? fields.size() - 1 - k : k;
    fields[i] = c.decodeObjectOfClasses(mixedClasses(), "f" + std::to_string(i));
  }
  // An ordinary class meets nothing unfinished through its fields and their containers but the
  // classes decoding further up; a built one may meet besides those that need it.
  if (log && !built) {
    std::vector<Id> pending(fields.begin(), fields.end());
    std::unordered_set<const rt::Object*> seen;
    while (!pending.empty()) {
      Id o = std::move(pending.back());
      pending.pop_back();
      if (!o || !seen.insert(o.get()).second) continue;
      if (rt::as<MXNode>(o) || rt::as<MXItem>(o)) {
        if (!mixedFinished(o) && std::find(log->decoding.begin(), log->decoding.end(), o.get()) == log->decoding.end())
          ++log->unfinishedSeen;
        continue;
      }
      // Each listing read once: two calls may be two copies (a thread-safe container's).
      auto add = [&](const auto& listed) {
        for (const Id& member : listed) pending.push_back(member);
      };
      if (auto a = rt::as<fd::Array>(o)) add(a->objects());
      else if (auto set = rt::as<fd::Set>(o)) add(set->objects());
      else if (auto d = rt::as<fd::Dictionary>(o)) {
        add(d->keys());
        for (const Id& v : d->values()) pending.push_back(v);
      }
    }
  }
  finished = true;
  if (log) log->decoding.pop_back();
}

RT_IMPLEMENT(MXNode) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

RT_IMPLEMENT(MXBuilt) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto built = rt::make<MXBuilt>();  // handed out only once it is returned
    built->decodeFields(coder, true);
    return built;
  });
}

RT_IMPLEMENT(MXItem) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

const std::vector<const rt::Class*>& mixedClasses() {
  static const std::vector<const rt::Class*> classes = {
      fd::Array::classObject(), fd::Set::classObject(), fd::Dictionary::classObject(), fd::StringObject::classObject(),
      MXNode::classObject(),    MXItem::classObject()};
  return classes;
}

// The graph, object by object: its kind and its fields (indexes; -1 for nil).
enum class MX { Built, P, RevP, Item, Arr, Set, DictK, MArr, MDict, MDictK, Str };
struct MixedObject {
  MX kind;
  std::vector<int> fields;
};

// Made as the graph says: classes and mutable containers first, then immutable containers from
// them (each from those made before), then the classes' fields and the mutable containers'
// contents. A dictionary keyed by its fields maps each to a string; one holding them holds
// each under a key "k0", "k1"...
std::vector<Id> makeMixedGraph(const std::vector<MixedObject>& graph) {
  std::vector<Id> made(graph.size());
  for (size_t i = 0; i < graph.size(); ++i) {
    switch (graph[i].kind) {
      case MX::Built: made[i] = rt::make<MXBuilt>(); break;
      case MX::P:
      case MX::RevP: {
        auto node = rt::make<MXNode>();
        node->reversed = graph[i].kind == MX::RevP;
        made[i] = node;
        break;
      }
      case MX::Item: {
        auto item = rt::make<MXItem>();
        item->tag = static_cast<int64_t>(i);
        item->name = rt::String::format("item %d", static_cast<int>(i));
        made[i] = item;
        break;
      }
      case MX::MArr: made[i] = fd::MutableArray::create(); break;
      case MX::MDict:
      case MX::MDictK: made[i] = fd::MutableDictionary::create(); break;
      case MX::Str: made[i] = fd::box(rt::String("s")); break;
      default: break;
    }
  }
  auto field = [&](int f) { return f < 0 ? Id() : made[static_cast<size_t>(f)]; };
  for (bool madeOne = true; madeOne;) {
    madeOne = false;
    for (size_t i = 0; i < graph.size(); ++i) {
      const MX kind = graph[i].kind;
      if (made[i] || (kind != MX::Arr && kind != MX::Set && kind != MX::DictK)) continue;
      std::vector<Id> parts;
      for (int f : graph[i].fields) parts.push_back(field(f));
      if (std::find(parts.begin(), parts.end(), nullptr) != parts.end()) continue;
      if (kind == MX::Arr) made[i] = fd::Array::create(parts);
      else if (kind == MX::Set) made[i] = fd::Set::create(parts);
      else {
        std::vector<fd::Dictionary::Entry> entries;
        for (const Id& p : parts) entries.emplace_back(p, fd::box(rt::String("v")));
        made[i] = fd::Dictionary::create(std::move(entries));
      }
      madeOne = true;
    }
  }
  for (size_t i = 0; i < graph.size(); ++i) {
    const std::vector<int>& fields = graph[i].fields;
    if (auto node = rt::as<MXNode>(made[i])) {
      for (int f : fields) node->fields.push_back(field(f));
    } else if (auto item = rt::as<MXItem>(made[i])) {
      item->owner = field(fields.at(0));
    } else if (auto array = rt::as<fd::MutableArray>(made[i])) {
      for (int f : fields) array->addObject(field(f));
    } else if (auto dict = rt::as<fd::MutableDictionary>(made[i])) {
      for (size_t k = 0; k < fields.size(); ++k) {
        if (graph[i].kind == MX::MDictK) dict->setObjectForKey(fd::box(rt::String("v")), field(fields[k]));
        else dict->setObjectForKey(field(fields[k]), fd::box(rt::String::format("k%d", static_cast<int>(k))));
      }
    }
  }
  return made;
}

std::vector<Id> mixedObjects(const Id& root) {
  return testsupport::reachableObjects(root, [](const Id& o, std::vector<Id>& held) {
    if (auto node = rt::as<MXNode>(o)) held.insert(held.end(), node->fields.begin(), node->fields.end());
    else if (auto item = rt::as<MXItem>(o)) held.push_back(item->owner);
    else return false;
    return true;
  });
}

void breakMixedLoops(const std::vector<Id>& roots) {
  for (const Id& root : roots) {
    const std::vector<Id> all = mixedObjects(root);
    for (const Id& o : all) {
      if (auto node = rt::as<MXNode>(o)) node->fields.clear();
      else if (auto item = rt::as<MXItem>(o)) item->owner = nullptr;
    }
    for (const Id& o : all) testsupport::emptyMutableContainers(o);
  }
}

// The shape of what `root` reaches, object by object from it, each named by the order it is
// first met (classes' fields and arrays in order; sets and dictionaries by the names of their
// members, keys and values, sorted): the same for two graphs exactly when each object written
// is one object read, holding the same.
std::string mixedShape(const Id& root) {
  std::unordered_map<const rt::Object*, int> number;
  std::vector<Id> order{root};
  number[root.get()] = 0;
  std::string out;
  auto name = [&](const Id& o) -> std::string {
    if (!o) return "nil";
    if (auto text = rt::as<fd::StringObject>(o); text && !rt::as<fd::MutableStringObject>(o))
      return "'" + text->string().utf8() + "'";
    auto [at, added] = number.try_emplace(o.get(), static_cast<int>(order.size()));
    if (added) order.push_back(o);
    return "#" + std::to_string(at->second);
  };
  for (size_t i = 0; i < order.size(); ++i) {
    const Id o = order[i];
    out += "#" + std::to_string(i) + "=" + o->className().utf8() + "[";
    auto sorted = [&](std::vector<std::string> parts) {
      std::sort(parts.begin(), parts.end());
      for (const std::string& p : parts) out += p + " ";
    };
    if (auto node = rt::as<MXNode>(o)) {
      for (const Id& f : node->fields) out += name(f) + " ";
    } else if (auto item = rt::as<MXItem>(o)) {
      out += std::to_string(item->tag) + " " + name(item->owner);
    } else if (auto array = rt::as<fd::Array>(o)) {
      for (const Id& m : array->objects()) out += name(m) + " ";
    } else if (auto set = rt::as<fd::Set>(o)) {
      std::vector<std::string> parts;
      for (const Id& m : set->objects()) parts.push_back(name(m));
      sorted(parts);
    } else if (auto dict = rt::as<fd::Dictionary>(o)) {
      std::vector<std::string> parts;
      for (const Id& k : dict->keys()) parts.push_back(name(k) + ":" + name(dict->objectForKey(k)));
      sorted(parts);
    }
    out += "] ";
  }
  return out;
}

}  // namespace

// A: the root array holds S (built); S names P; P holds a set holding S. B: a mutable array M
// holds S (built) and itself; S names R, which copies M while it decodes and names S2 (built),
// which names M. Both read whole, plainly and securely, every object one object, R's copy
// taken with both of M's members in it.
TEST(KeyedArchivingBuiltClassLoops, LoopsThroughABuiltClassAndAnOrdinaryOneReadWhole) {
  // Shape A.
  {
    auto s = rt::make<BLValue>();
    auto p = rt::make<BLPeer>();
    s->peer = p;
    p->held = fd::Set::create({s});
    const Ref<fd::Data> data = archived(fd::Array::create({s}));
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(loopClasses())) {
      SCOPED_TRACE(std::string("shape A, ") + reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto root = rt::as<fd::Array>(back.object);
      ASSERT_TRUE(root) << back.refusal;
      auto readS = rt::as<BLValue>(root->objectAtIndex(0));
      ASSERT_TRUE(readS);
      auto readP = rt::as<BLPeer>(readS->peer);
      ASSERT_TRUE(readP);
      auto set = rt::as<fd::Set>(readP->held);
      ASSERT_TRUE(set);
      ASSERT_EQ(set->count(), 1u);
      EXPECT_EQ(set->anyObject(), Id(readS));
      EXPECT_TRUE(set->containsObject(readS));
      readP->held = nullptr;
    }
    p->held = nullptr;
  }
  // Shape B.
  {
    auto m = fd::MutableArray::create();
    auto s = rt::make<BLValue>();
    auto r = rt::make<BLPeer>();
    auto s2 = rt::make<BLValue>();
    m->addObject(s);
    m->addObject(m);
    s->peer = r;
    r->held = m;
    r->next = s2;
    s2->peer = m;
    const Ref<fd::Data> data = archived(m);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(loopClasses())) {
      SCOPED_TRACE(std::string("shape B, ") + reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto readM = rt::as<fd::MutableArray>(back.object);
      ASSERT_TRUE(readM) << back.refusal;
      ASSERT_EQ(readM->count(), 2u);
      EXPECT_EQ(readM->objectAtIndex(1), Id(readM));
      auto readS = rt::as<BLValue>(readM->objectAtIndex(0));
      ASSERT_TRUE(readS);
      auto readR = rt::as<BLPeer>(readS->peer);
      ASSERT_TRUE(readR);
      EXPECT_EQ(readR->held, Id(readM));
      ASSERT_TRUE(readR->copy);
      ASSERT_EQ(readR->copy->count(), 2u);
      EXPECT_EQ(readR->copy->objectAtIndex(0), Id(readS));
      auto readS2 = rt::as<BLValue>(readR->next);
      ASSERT_TRUE(readS2);
      EXPECT_EQ(readS2->peer, Id(readM));
      readM->removeAllObjects();
      readR->held = nullptr;
      readR->copy = nullptr;
      readS2->peer = nullptr;
    }
    m->removeAllObjects();
    r->held = nullptr;
    s2->peer = nullptr;
  }
}

// While an array of a loop is made, the mutable arrays of the loop its walk meets wait, empty,
// until it exists. A class built from its values decoding meanwhile reads whole what it
// reaches. C: P holds A = [M, V]; M = [P]; V (built) names W = [M], so V's walk meets M waiting.
// D: P holds A = [V]; V (built) names S = [M]; M = [S, P], so V makes an array of the loop
// itself while A is still being made, and M waits for S alone.
TEST(KeyedArchivingBuiltClassLoops, ABuiltClassDecodingWhileAnArrayOfItsLoopIsMadeReadsWhole) {
  // Shape C.
  {
    auto p = rt::make<BLPeer>();
    auto m = fd::MutableArray::create();
    auto v = rt::make<BLValue>();
    auto w = fd::MutableArray::create();
    p->held = fd::Array::create({Id(m), Id(v)});
    m->addObject(p);
    v->peer = w;
    w->addObject(m);
    const Ref<fd::Data> data = archived(p);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(loopClasses())) {
      SCOPED_TRACE(std::string("shape C, ") + reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto readP = rt::as<BLPeer>(back.object);
      ASSERT_TRUE(readP) << back.refusal;
      auto readA = rt::as<fd::Array>(readP->held);
      ASSERT_TRUE(readA);
      ASSERT_EQ(readA->count(), 2u);
      auto readM = rt::as<fd::MutableArray>(readA->objectAtIndex(0));
      auto readV = rt::as<BLValue>(readA->objectAtIndex(1));
      ASSERT_TRUE(readM && readV);
      ASSERT_EQ(readM->count(), 1u);
      EXPECT_EQ(readM->objectAtIndex(0), Id(readP));
      auto readW = rt::as<fd::MutableArray>(readV->peer);
      ASSERT_TRUE(readW);
      ASSERT_EQ(readW->count(), 1u);
      EXPECT_EQ(readW->objectAtIndex(0), Id(readM));
      readM->removeAllObjects();
      readP->held = nullptr;
    }
    m->removeAllObjects();
    p->held = nullptr;
  }
  // Shape D.
  {
    auto p = rt::make<BLPeer>();
    auto v = rt::make<BLValue>();
    auto m = fd::MutableArray::create();
    auto sArray = fd::Array::create({Id(m)});
    p->held = fd::Array::create({Id(v)});
    v->peer = sArray;
    m->addObject(sArray);
    m->addObject(p);
    const Ref<fd::Data> data = archived(p);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(loopClasses())) {
      SCOPED_TRACE(std::string("shape D, ") + reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      auto readP = rt::as<BLPeer>(back.object);
      ASSERT_TRUE(readP) << back.refusal;
      auto readA = rt::as<fd::Array>(readP->held);
      ASSERT_TRUE(readA && readA->count() == 1u);
      auto readV = rt::as<BLValue>(readA->objectAtIndex(0));
      ASSERT_TRUE(readV);
      auto readS = rt::as<fd::Array>(readV->peer);
      ASSERT_TRUE(readS && readS->count() == 1u);
      auto readM = rt::as<fd::MutableArray>(readS->objectAtIndex(0));
      ASSERT_TRUE(readM);
      ASSERT_EQ(readM->count(), 2u);
      EXPECT_EQ(readM->objectAtIndex(0), Id(readS));
      EXPECT_EQ(readM->objectAtIndex(1), Id(readP));
      readM->removeAllObjects();
      readP->held = nullptr;
    }
    m->removeAllObjects();
    p->held = nullptr;
  }
}

// The document's link, built from its values, reads the page's title while the document is
// still decoding: the page needs nothing but the document, which exists, so the link gets it
// decoded. Plain and secure, rooted at the document and at an array holding it.
TEST(KeyedArchivingBuiltClassLoops, ABuiltClassGetsFinishedWhatDoesNotNeedIt) {
  auto doc = rt::make<BLDoc>();
  auto link = rt::make<BLLink>();
  auto page = rt::make<BLPage>();
  doc->link = link;
  link->target = page;
  page->title = "Opening hours";
  page->doc = doc;
  for (const bool inArray : {false, true}) {
    const Ref<fd::Data> data = archived(inArray ? Id(fd::Array::create({Id(doc)})) : Id(doc));
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(docClasses())) {
      SCOPED_TRACE(std::string(inArray ? "in an array, " : "at the root, ") + reader.name);
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
      ASSERT_TRUE(back.object) << back.refusal;
      Ref<BLDoc> readDoc = rt::as<BLDoc>(back.object);
      if (inArray) {
        auto array = rt::as<fd::Array>(back.object);
        ASSERT_TRUE(array && array->count() == 1u);
        readDoc = rt::as<BLDoc>(array->objectAtIndex(0));
      }
      ASSERT_TRUE(readDoc);
      auto readLink = rt::as<BLLink>(readDoc->link);
      ASSERT_TRUE(readLink);
      auto readPage = rt::as<BLPage>(readLink->target);
      ASSERT_TRUE(readPage);
      EXPECT_EQ(readPage->title.utf8(), "Opening hours");
      EXPECT_EQ(readPage->doc, Id(readDoc));
      EXPECT_EQ(readLink->label.utf8(), "Opening hours");
      readPage->doc = nullptr;
    }
  }
  page->doc = nullptr;
}

// A graph of 34 objects, 25% built, rooted at a set, that a random generator made: classes
// decoding their fields in order and in reverse, built ones, items naming their owner, arrays,
// sets, dictionaries keyed by their fields and holding them, mutable ones holding themselves.
// Every loop through a built class runs through an ordinary one too, so it reads whole, plainly
// and securely: each object written one object read holding the same, no ordinary class meeting
// anything unfinished but the classes decoding further up, and every set and dictionary finding
// what it holds.
TEST(KeyedArchivingBuiltClassLoops, AGraphOfEveryKindWhoseLoopsRunThroughOrdinaryClassesReadsWhole) {
  using K = MX;
  const std::vector<MixedObject> graph = {
      {K::Built, {23}},        {K::Arr, {5, 30, 14}}, {K::Arr, {22, 25}},     {K::RevP, {0, 24}},   {K::Built, {15}},
      {K::P, {14, 4}},         {K::Item, {28}},       {K::MArr, {7, 4}},      {K::MDict, {27, 11}}, {K::P, {28, 3}},
      {K::Built, {3}},         {K::Item, {15}},       {K::RevP, {26, 30}},    {K::Built, {14}},     {K::RevP, {0, 29}},
      {K::Built, {21}},        {K::MDictK, {}},       {K::Built, {23}},       {K::Str, {}},         {K::MDictK, {11, 17}},
      {K::RevP, {24, 16}},     {K::MDict, {12, 33}},  {K::P, {33, 22}},       {K::DictK, {6, 2, 18, 8}},
      {K::Built, {-1}},        {K::MDict, {25, 15}},  {K::Item, {14}},        {K::P, {0, 8}},       {K::P, {11, 16}},
      {K::Set, {0, 22}},       {K::P, {17, 1}},       {K::MDict, {8}},        {K::DictK, {26, 25}}, {K::Built, {31}},
  };
  std::vector<Id> made = makeMixedGraph(graph);
  const Id root = made[29];
  testsupport::rehashSetsAndDictionaries(mixedObjects(root));
  const std::string written = mixedShape(root);
  const Ref<fd::Data> data = archived(root);
  ASSERT_TRUE(data);
  for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(mixedClasses())) {
    SCOPED_TRACE(reader.name);
    MixedLog log;
    mixedLog() = &log;
    std::vector<Id> readMade;
    testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes, &readMade);
    mixedLog() = nullptr;
    ASSERT_TRUE(back.object) << back.refusal;
    EXPECT_EQ(mixedShape(back.object), written);
    EXPECT_EQ(log.unfinishedSeen, 0);
    int lost = 0;
    for (const Id& o : mixedObjects(back.object)) {
      if (auto set = rt::as<fd::Set>(o))
        for (const Id& m : set->objects()) lost += !set->containsObject(m);
      else if (auto dict = rt::as<fd::Dictionary>(o))
        for (const Id& k : dict->keys()) lost += !dict->objectForKey(k);
    }
    EXPECT_EQ(lost, 0);
    breakMixedLoops({back.object});
    breakMixedLoops(readMade);
  }
  breakMixedLoops(made);
}

}  // namespace built_class_loops
