// Classes that read the fields of the objects they decode get those objects finished: a group
// indexing its members' names, an order summing its items' prices, a tree computing heights
// from its children's, each with links back that make loops, coded before or after the fields.
// Only the objects whose decoding led to the read (its ancestors) may come back unfinished.
// Random graphs of containers and such readers are checked against that definition: every read
// of an unfinished object is of one that could be an ancestor, and every container is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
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
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"
#include "tests/support/GraphBisimulation.h"
#include "tests/support/ObjectGraphWalk.h"
#include "tests/support/RandomObjectGraphs.h"

namespace finished_objects {
namespace {

using fd::Id;

Ref<fd::Data> archived(const Id& root) { return testsupport::archiveExpectingSuccess(root, false); }

// Decodes the link back before or after its own fields, as the archive says: both orders are
// written by real classes.
bool decodeLinkFirst(fd::KeyedUnarchiver& c) { return c.decodeBool("linkFirst"); }

// ---- a group indexing its members' names; each member names the group back

class FOGroup;

class FOPerson : public rt::Object, public fd::Coding {
  RT_CLASS(FOPerson, rt::Object)
 public:
  rt::String name;
  Ref<FOGroup> group;
  bool linkFirst = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override;
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

class FOGroup : public rt::Object, public fd::Coding {
  RT_CLASS(FOGroup, rt::Object)
 public:
  Ref<fd::MutableArray> members;
  std::string index;  // the members' names as the group read them while it decoded
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(members, "members"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    members = rt::as<fd::MutableArray>(
        c.decodeObjectOfClasses({fd::MutableArray::classObject(), FOPerson::classObject()}, "members"));
    index.clear();
    if (members)
      for (const Id& m : members->objects()) {
        if (!index.empty()) index += ",";
        if (auto p = rt::as<FOPerson>(m)) index += p->name.utf8();
      }
    return true;
  }
};

void FOPerson::encodeWithCoder(fd::KeyedArchiver& c) const {
  c.encodeBool(linkFirst, "linkFirst");
  c.encodeObject(fd::box(name), "name");
  c.encodeObject(Id(group), "group");
}

bool FOPerson::initWithCoder(fd::KeyedUnarchiver& c) {
  linkFirst = decodeLinkFirst(c);
  auto decodeGroup = [&] { group = c.decodeObjectOfClass<FOGroup>("group"); };
  if (linkFirst) decodeGroup();
  auto n = c.decodeObjectOfClass<fd::StringObject>("name");
  name = n ? n->string() : rt::String();
  if (!linkFirst) decodeGroup();
  return true;
}

RT_IMPLEMENT(FOGroup) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(FOPerson) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// ---- an order summing its items' prices; each item names the order back

class FOOrder;

class FOItem : public rt::Object, public fd::Coding {
  RT_CLASS(FOItem, rt::Object)
 public:
  int64_t cents = 0;
  Ref<FOOrder> order;
  bool linkFirst = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override;
  bool initWithCoder(fd::KeyedUnarchiver& c) override;
};

class FOOrder : public rt::Object, public fd::Coding {
  RT_CLASS(FOOrder, rt::Object)
 public:
  Ref<fd::Array> items;
  int64_t total = 0;  // summed while it decoded
  void encodeWithCoder(fd::KeyedArchiver& c) const override { c.encodeObject(items, "items"); }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    items = rt::as<fd::Array>(c.decodeObjectOfClasses({fd::Array::classObject(), FOItem::classObject()}, "items"));
    total = 0;
    if (items)
      for (const Id& i : items->objects())
        if (auto item = rt::as<FOItem>(i)) total += item->cents;
    return true;
  }
};

void FOItem::encodeWithCoder(fd::KeyedArchiver& c) const {
  c.encodeBool(linkFirst, "linkFirst");
  c.encodeInt64(cents, "cents");
  c.encodeObject(Id(order), "order");
}

bool FOItem::initWithCoder(fd::KeyedUnarchiver& c) {
  linkFirst = decodeLinkFirst(c);
  if (linkFirst) order = c.decodeObjectOfClass<FOOrder>("order");
  cents = c.decodeInt64("cents");
  if (!linkFirst) order = c.decodeObjectOfClass<FOOrder>("order");
  return true;
}

RT_IMPLEMENT(FOOrder) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}
RT_IMPLEMENT(FOItem) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// ---- a tree whose nodes know their parent and compute their height from their children's

class FONode : public rt::Object, public fd::Coding {
  RT_CLASS(FONode, rt::Object)
 public:
  Ref<fd::MutableArray> children;
  Ref<FONode> parent;
  int64_t height = 0;  // computed while it decoded
  bool linkFirst = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeBool(linkFirst, "linkFirst");
    c.encodeObject(children, "children");
    c.encodeObject(Id(parent), "parent");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    linkFirst = decodeLinkFirst(c);
    if (linkFirst) parent = c.decodeObjectOfClass<FONode>("parent");
    children = rt::as<fd::MutableArray>(
        c.decodeObjectOfClasses({fd::MutableArray::classObject(), FONode::classObject()}, "children"));
    height = 1;
    if (children)
      for (const Id& child : children->objects())
        if (auto node = rt::as<FONode>(child)) height = std::max(height, node->height + 1);
    if (!linkFirst) parent = c.decodeObjectOfClass<FONode>("parent");
    return true;
  }
};

RT_IMPLEMENT(FONode) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// A tree `levels` deep, two children a node; `all` gets every node, parents first.
Ref<FONode> binaryTree(int levels, bool linkFirst, std::vector<Ref<FONode>>& all, const Ref<FONode>& parent = nullptr) {
  auto node = rt::make<FONode>();
  node->linkFirst = linkFirst;
  node->parent = parent;
  node->children = fd::MutableArray::create();
  all.push_back(node);
  if (levels > 1)
    for (int i = 0; i < 2; ++i) node->children->addObject(binaryTree(levels - 1, linkFirst, all, node));
  return node;
}

int64_t heightOf(const Ref<FONode>& node) {
  int64_t h = 1;
  for (const Id& child : node->children->objects()) h = std::max(h, heightOf(rt::as<FONode>(child)) + 1);
  return h;
}

// Every object a read made, through containers and the classes above, each once.
std::vector<Id> reachable(const Id& root) {
  return testsupport::reachableObjects(root, [](const Id& o, std::vector<Id>& held) {
    if (auto g = rt::as<FOGroup>(o)) held.push_back(g->members);
    else if (auto p = rt::as<FOPerson>(o)) held.push_back(Id(p->group));
    else if (auto order = rt::as<FOOrder>(o)) held.push_back(order->items);
    else if (auto i = rt::as<FOItem>(o)) held.push_back(Id(i->order));
    else if (auto n = rt::as<FONode>(o)) held.push_back(n->children), held.push_back(Id(n->parent));
    else return false;
    return true;
  });
}

void breakLoops(const Id& root) {
  for (const Id& o : reachable(root)) {
    if (auto p = rt::as<FOPerson>(o)) p->group = nullptr;
    else if (auto i = rt::as<FOItem>(o)) i->order = nullptr;
    else if (auto n = rt::as<FONode>(o)) n->parent = nullptr;
  }
  testsupport::emptyMutableContainers(root);
}

const std::vector<const rt::Class*>& namedCaseClasses() {
  static const std::vector<const rt::Class*> classes = {FOGroup::classObject(), FOPerson::classObject(),
                                                        FOOrder::classObject(), FOItem::classObject(),
                                                        FONode::classObject()};
  return classes;
}

}  // namespace

// The four shapes of the named cases, each read plainly and securely, the link back coded
// before and after the fields, rooted at the group, the order or the top, and rooted at a
// person, an item or a leaf (which may read only the root itself unfinished: it is the one
// ancestor the others can reach).
TEST(KeyedArchivingFinishedObjects, ClassesReadingWhatTheyDecodeGetItFinishedButForAncestors) {
  const char* names[] = {"anna", "ben", "cleo", "dan", "eve"};
  const std::string allNames = "anna,ben,cleo,dan,eve";
  const int64_t prices[] = {125, 250, 300, 425};  // 11.00 in all
  for (bool linkFirst : {true, false}) {
    for (bool atLeaf : {false, true}) {
      SCOPED_TRACE(std::string(linkFirst ? "link first" : "link last") + (atLeaf ? ", rooted at a member" : ""));
      // The group.
      {
        auto group = rt::make<FOGroup>();
        group->members = fd::MutableArray::create();
        for (const char* n : names) {
          auto p = rt::make<FOPerson>();
          p->name = rt::String(n);
          p->group = group;
          p->linkFirst = linkFirst;
          group->members->addObject(p);
        }
        const Id root = atLeaf ? group->members->objectAtIndex(2) : Id(group);
        const Ref<fd::Data> data = archived(root);
        ASSERT_TRUE(data);
        for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(namedCaseClasses())) {
          SCOPED_TRACE(std::string("group, ") + reader.name);
          testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
          ASSERT_TRUE(back.object) << back.refusal;
          Ref<FOGroup> read = atLeaf ? rt::as<FOPerson>(back.object)->group : rt::as<FOGroup>(back.object);
          ASSERT_TRUE(read);
          // Rooted at cleo, the group is decoded inside her decoding and may read her as she is
          // (its ancestor): her name, and only hers, may be missing.
          if (atLeaf) {
            EXPECT_TRUE(read->index == allNames || read->index == "anna,ben,,dan,eve") << read->index;
          } else {
            EXPECT_EQ(read->index, allNames);
          }
          for (const Id& m : read->members->objects()) EXPECT_EQ(rt::as<FOPerson>(m)->group, read);
          breakLoops(back.object);
        }
        breakLoops(group);
      }
      // The order.
      {
        auto order = rt::make<FOOrder>();
        std::vector<Id> items;
        for (int64_t cents : prices) {
          auto item = rt::make<FOItem>();
          item->cents = cents;
          item->order = order;
          item->linkFirst = linkFirst;
          items.push_back(item);
        }
        order->items = fd::Array::create(items);
        const Id root = atLeaf ? items[0] : Id(order);
        const Ref<fd::Data> data = archived(root);
        ASSERT_TRUE(data);
        for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(namedCaseClasses())) {
          SCOPED_TRACE(std::string("order, ") + reader.name);
          testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
          ASSERT_TRUE(back.object) << back.refusal;
          Ref<FOOrder> read = atLeaf ? rt::as<FOItem>(back.object)->order : rt::as<FOOrder>(back.object);
          ASSERT_TRUE(read);
          // Rooted at the first item, only its price may be missing.
          if (atLeaf) {
            EXPECT_TRUE(read->total == 1100 || read->total == 1100 - prices[0]) << read->total;
          } else {
            EXPECT_EQ(read->total, 1100);
          }
          for (const Id& i : read->items->objects()) EXPECT_EQ(rt::as<FOItem>(i)->order, read);
          breakLoops(back.object);
        }
        breakLoops(order);
      }
      // The tree: 15 nodes, 4 levels.
      {
        std::vector<Ref<FONode>> nodes;
        Ref<FONode> top = binaryTree(4, linkFirst, nodes);
        ASSERT_EQ(nodes.size(), 15u);
        const Id root = atLeaf ? Id(nodes.back()) : Id(top);
        const Ref<fd::Data> data = archived(root);
        ASSERT_TRUE(data);
        for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(namedCaseClasses())) {
          SCOPED_TRACE(std::string("tree, ") + reader.name);
          testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes);
          ASSERT_TRUE(back.object) << back.refusal;
          Ref<FONode> readTop = rt::as<FONode>(back.object);
          while (readTop && readTop->parent) readTop = readTop->parent;
          ASSERT_TRUE(readTop);
          int wrong = 0, seen = 0;
          for (const Id& o : reachable(readTop)) {
            auto node = rt::as<FONode>(o);
            if (!node) continue;
            ++seen;
            // A leaf's height reads nothing; the root leaf's parents read it finished or as it is.
            if (node->height != heightOf(node)) ++wrong;
          }
          EXPECT_EQ(seen, 15);
          EXPECT_EQ(wrong, 0);
          EXPECT_EQ(readTop->height, 4);
          breakLoops(readTop);
        }
        breakLoops(top);
      }
    }
  }
}

namespace {

// ---- random graphs: containers and readers holding one object each, reading what it reaches

// What a read did, as the definition of a finished object judges it.
struct ReadEvent {
  const rt::Object* reader;
  std::vector<const rt::Object*> chain;  // the readers decoding, outermost first, `reader` last
  Id decoded;                            // what its decode answered
  // Readers met from there through containers, neither finished nor decoding at the time.
  std::vector<const rt::Object*> unfinished;
  // Members and keys that the set or dictionary holding them did not find, and that container.
  std::vector<Id> notFound;
  std::vector<const rt::Object*> notFoundIn;
  size_t finishedBefore = 0;  // how many readers had finished (ReadLog::finished) when it read
};

struct ReadLog {
  std::vector<const rt::Object*> decoding;
  std::vector<ReadEvent> events;
  // Containers met by a reader, with their count then.
  std::vector<std::pair<Id, size_t>> counts;
  int lookups = 0;  // members and keys a reader looked for in the set or dictionary holding them
  std::vector<int64_t> finished;  // the serials of the readers whose decoding ended, in order
};

ReadLog*& activeLog() {
  thread_local ReadLog* log = nullptr;
  return log;
}

size_t countOf(const Id& o) {
  if (auto a = rt::as<fd::Array>(o)) return a->count();
  if (auto s = rt::as<fd::Set>(o)) return s->count();
  if (auto d = rt::as<fd::Dictionary>(o)) return d->count();
  return 0;
}

bool isContainer(const Id& o) { return rt::as<fd::Array>(o) || rt::as<fd::Set>(o) || rt::as<fd::Dictionary>(o); }

// The members, keys and values of a container.
std::vector<Id> partsOf(const Id& o) {
  if (auto a = rt::as<fd::Array>(o)) return a->objects();
  if (auto s = rt::as<fd::Set>(o)) return s->objects().copy();
  std::vector<Id> parts;
  if (auto d = rt::as<fd::Dictionary>(o)) {
    parts = d->keys().copy();
    for (const Id& v : d->values()) parts.push_back(v);
  }
  return parts;
}

const std::vector<const rt::Class*>& readerHeldClasses();

// Holds one object and, while it decodes, reads what it holds: the serial of a reader it holds,
// the serials of the readers its containers hold, those containers' counts, and each member
// and key looked up in its set or dictionary. Its own serial is coded before or after what it
// holds, as the archive says; readers are equal, and hash, by their serials.
class FOReader : public rt::Object, public fd::Coding {
  RT_CLASS(FOReader, rt::Object)
 public:
  int64_t serial = 0;
  bool heldFirst = false;
  Id held;
  bool finished = false;
  void encodeWithCoder(fd::KeyedArchiver& c) const override {
    c.encodeBool(heldFirst, "heldFirst");
    c.encodeInt64(serial, "serial");
    c.encodeObject(held, "held");
  }
  bool initWithCoder(fd::KeyedUnarchiver& c) override {
    decodeFrom(c);
    return true;
  }
  using Object::isEqual;
  bool isEqual(const rt::Object* other) const override {
    auto* r = dynamic_cast<const FOReader*>(other);
    return r && r->serial == serial;
  }
  size_t hash() const override { return std::hash<int64_t>()(serial); }

  void decodeFrom(fd::KeyedUnarchiver& c) {
    ReadLog* log = activeLog();
    log->decoding.push_back(this);
    heldFirst = c.decodeBool("heldFirst");
    if (!heldFirst) serial = c.decodeInt64("serial");
    held = c.decodeObjectOfClasses(readerHeldClasses(), "held");
    if (held) read(*log);
    if (heldFirst) serial = c.decodeInt64("serial");
    log->decoding.pop_back();
    finished = true;
    log->finished.push_back(serial);
  }

 private:
  void read(ReadLog& log) {
    ReadEvent event{this, log.decoding, held, {}, {}, {}, log.finished.size()};
    auto decodingNow = [&](const rt::Object* o) {
      return std::find(log.decoding.begin(), log.decoding.end(), o) != log.decoding.end();
    };
    std::vector<Id> pending{held};
    std::unordered_set<const rt::Object*> seen;
    while (!pending.empty()) {
      Id o = std::move(pending.back());
      pending.pop_back();
      if (!o || !seen.insert(o.get()).second) continue;
      if (auto r = rt::as<FOReader>(o)) {
        if (!r->finished && !decodingNow(r.get())) event.unfinished.push_back(r.get());
      } else if (isContainer(o)) {
        log.counts.emplace_back(o, countOf(o));
        if (auto set = rt::as<fd::Set>(o)) {
          for (const Id& m : set->objects())
            if (++log.lookups; !set->containsObject(m)) {
              event.notFound.push_back(m);
              event.notFoundIn.push_back(o.get());
            }
        } else if (auto dict = rt::as<fd::Dictionary>(o)) {
          for (const Id& k : dict->keys())
            if (++log.lookups; !dict->objectForKey(k)) {
              event.notFound.push_back(k);
              event.notFoundIn.push_back(o.get());
            }
        }
        for (const Id& p : partsOf(o)) pending.push_back(p);
      }
    }
    log.events.push_back(std::move(event));
  }
};

RT_IMPLEMENT(FOReader) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// A reader made from what it decodes, as a value is: nothing of it exists before its decoding
// ends, so what it holds that can reach it back cannot be finished before it reads it.
class FOBuiltReader : public FOReader {
  RT_CLASS(FOBuiltReader, FOReader)
};

RT_IMPLEMENT(FOBuiltReader) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
  fd::registerDecoder(&c.cls(), [](fd::KeyedUnarchiver& coder) -> Id {
    auto built = rt::make<FOBuiltReader>();  // handed out only once it is returned
    built->decodeFrom(coder);
    return built;
  });
}

const std::vector<const rt::Class*>& readerHeldClasses() {
  static const std::vector<const rt::Class*> classes = {fd::Array::classObject(), fd::Set::classObject(),
                                                        fd::Dictionary::classObject(), fd::StringObject::classObject(),
                                                        FOReader::classObject()};
  return classes;
}

std::vector<Id> readerGraph(const Id& root) {
  return testsupport::reachableObjects(root, [](const Id& o, std::vector<Id>& held) {
    auto r = rt::as<FOReader>(o);
    if (!r) return false;
    held.push_back(r->held);
    return true;
  });
}

void breakReaderLoops(const std::vector<Id>& roots) {
  for (const Id& root : roots) {
    std::vector<Id> all = readerGraph(root);
    for (const Id& o : all)
      if (auto r = rt::as<FOReader>(o)) r->held = nullptr;
    for (const Id& o : all) testsupport::emptyMutableContainers(o);
  }
}

// The objects reached from `from` through containers alone (itself included), not passing
// through `blocked` ones.
std::unordered_set<const rt::Object*> throughContainers(const Id& from,
                                                        const std::unordered_set<const rt::Object*>& blocked = {}) {
  std::unordered_set<const rt::Object*> out;
  std::vector<Id> pending{from};
  while (!pending.empty()) {
    Id o = std::move(pending.back());
    pending.pop_back();
    if (!o || !out.insert(o.get()).second) continue;
    if (isContainer(o) && !blocked.count(o.get()))
      for (const Id& p : partsOf(o)) pending.push_back(p);
  }
  return out;
}

// The containers that may be ancestors of the last reader of `chain` in the read whose root is
// `root`: a decoding chain runs from the root through containers to the first reader, and from
// each reader's held object through containers to the next. A container lies on it when it is
// reached from one link's start through containers and reaches the link's end the same way.
std::unordered_set<const rt::Object*> possibleAncestors(const Id& root, const std::vector<const rt::Object*>& chain,
                                                        const std::unordered_map<const rt::Object*, Id>& readers) {
  std::unordered_set<const rt::Object*> out;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i > 0 && !readers.count(chain[i - 1])) continue;
    const Id start = i == 0 ? root : rt::as<FOReader>(readers.at(chain[i - 1]))->held;
    for (const rt::Object* c : throughContainers(start)) {
      // Each container reached, if it reaches this link's reader through containers.
      Id container;
      for (const Id& o : readerGraph(root))
        if (o.get() == c) container = o;
      if (container && isContainer(container) && throughContainers(container).count(chain[i])) out.insert(c);
    }
  }
  return out;
}

// What a written graph allows, from its objects and what each holds: `readable` when no loop
// runs through a built reader without passing through a reader of the other kind (the only
// objects that exist before their decoding ends and can be handed out before they are finished;
// a built reader on a loop of containers alone would have to read one of them without itself
// in it).
struct GraphAllowance {
  bool readable = true;
};

GraphAllowance allowanceOf(const Id& root) {
  const std::vector<Id> all = readerGraph(root);
  std::unordered_map<const rt::Object*, size_t> at;
  for (size_t i = 0; i < all.size(); ++i) at[all[i].get()] = i;
  std::vector<std::vector<size_t>> next(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    std::vector<Id> parts = isContainer(all[i]) ? partsOf(all[i]) : std::vector<Id>{};
    if (auto r = rt::as<FOReader>(all[i])) parts = {r->held};
    for (const Id& p : parts)
      if (p && at.count(p.get())) next[i].push_back(at[p.get()]);
  }
  auto isBuilt = [&](size_t i) { return rt::as<FOBuiltReader>(all[i]) != nullptr; };
  auto isPlainReader = [&](size_t i) { return rt::as<FOReader>(all[i]) && !isBuilt(i); };
  // Whether `to` is reached from `from` in one step or more, through no plain reader when `avoid`.
  auto reaches = [&](size_t from, size_t to, bool avoid) {
    std::vector<bool> seen(all.size(), false);
    std::vector<size_t> pending(next[from].begin(), next[from].end());
    while (!pending.empty()) {
      const size_t o = pending.back();
      pending.pop_back();
      if (o == to) return true;
      if (seen[o] || (avoid && isPlainReader(o))) continue;
      seen[o] = true;
      pending.insert(pending.end(), next[o].begin(), next[o].end());
    }
    return false;
  };
  GraphAllowance allowance;
  for (size_t b = 0; b < all.size(); ++b) {
    if (!isBuilt(b)) continue;
    if (reaches(b, b, true)) allowance.readable = false;
  }
  return allowance;
}

// Whether the reader `from` of the written graph names one of the readers `targets`, directly
// or through objects not yet made: containers (they hold what they name), and readers neither
// `made` (decoding further up the chain, or finished) nor targets. Readers go by serial.
bool namesThroughUnmade(const Id& root, int64_t from, const std::set<int64_t>& targets,
                        const std::set<int64_t>& made) {
  Id start;
  for (const Id& o : readerGraph(root))
    if (auto r = rt::as<FOReader>(o); r && r->serial == from) start = o;
  if (!start) return false;
  std::vector<Id> pending{rt::as<FOReader>(start)->held};
  std::unordered_set<const rt::Object*> seen;
  while (!pending.empty()) {
    Id o = std::move(pending.back());
    pending.pop_back();
    if (!o || !seen.insert(o.get()).second) continue;
    if (auto r = rt::as<FOReader>(o)) {
      if (targets.count(r->serial)) return true;
      if (!made.count(r->serial)) pending.push_back(r->held);
    } else if (isContainer(o)) {
      for (const Id& p : partsOf(o)) pending.push_back(p);
    }
  }
  return false;
}

// The reference a read graph is held to: arrays relate element by element, sets and
// dictionaries member to member, strings when equal, readers when of one kind and serial and
// holding related objects. A written set that came to hold two related members (one that
// changed after it went in) is not what any set made of them is: such graphs are read, but
// not held to it.
testsupport::GraphBisimulation readerBisimulation(const std::vector<Id>& roots) {
  testsupport::GraphBisimulation::Objects readers;
  readers.held = [](const Id& o, std::vector<Id>& parts, std::vector<Id>&) {
    auto r = rt::as<FOReader>(o);
    if (!r) return false;
    parts.push_back(r->held);
    return true;
  };
  readers.alike = [](const Id& a, const Id& b) {
    return a->getClass() == b->getClass() && rt::as<FOReader>(a)->serial == rt::as<FOReader>(b)->serial &&
           rt::as<FOReader>(a)->heldFirst == rt::as<FOReader>(b)->heldFirst;
  };
  return testsupport::GraphBisimulation(roots, readers);
}

// The graph from `root`, object by object, for a failure's message.
std::string describe(const Id& root) {
  const std::vector<Id> all = readerGraph(root);
  std::unordered_map<const rt::Object*, size_t> at;
  for (size_t i = 0; i < all.size(); ++i) at[all[i].get()] = i;
  auto name = [&](const Id& o) -> std::string {
    if (!o) return "nil";
    if (auto s = rt::as<fd::StringObject>(o)) return "'" + s->string().utf8() + "'";
    auto it = at.find(o.get());
    return it == at.end() ? "?" : "#" + std::to_string(it->second);
  };
  std::string out;
  for (size_t i = 0; i < all.size(); ++i) {
    const Id& o = all[i];
    if (rt::as<fd::StringObject>(o)) continue;
    out += "#" + std::to_string(i) + " " + o->className().utf8() + ":";
    if (auto r = rt::as<FOReader>(o)) out += " serial " + std::to_string(r->serial) + " holds " + name(r->held);
    else
      for (const Id& p : partsOf(o)) out += " " + name(p);
    out += "; ";
  }
  return out;
}

// How many distinct readers and mutable containers a graph holds: each written is one read.
size_t distinctObjects(const Id& root) {
  size_t n = 0;
  for (const Id& o : readerGraph(root))
    n += rt::as<FOReader>(o) || rt::as<fd::MutableArray>(o) || rt::as<fd::MutableSet>(o) ||
         rt::as<fd::MutableDictionary>(o);
  return n;
}

// Reads `data` with `reader`, the readers logging what they read, and shows `look` the log of a
// read that succeeded; what the read made is then broken up (readers hold each other in loops).
void readLogged(const Ref<fd::Data>& data, const testsupport::ArchiveReader& reader,
                const std::function<void(const ReadLog&)>& look) {
  ReadLog log;
  activeLog() = &log;
  std::vector<Id> made;
  testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes, &made);
  activeLog() = nullptr;
  EXPECT_TRUE(back.object) << reader.name << ": " << back.refusal;
  if (back.object) look(log);
  breakReaderLoops({back.object});
  breakReaderLoops(made);
}

}  // namespace

// Random graphs of up to 10, 20 or 40 objects, containers and readers (reading their serial before
// or after what they hold, some made from what they decode; a reader's hash is its serial, which
// it decodes, so a built reader reaching readers through sets and dictionaries looks them up by
// what they decoded), each read plainly and securely. The
// reference is the definition:
// - a graph is read whole, each object written one object read, exactly when no loop runs
//   through a built reader without passing through a plain one; otherwise it is refused;
// - an ordinary reader's decode answers an object finished or one of its ancestors, and a
//   container it meets that is not a possible ancestor holds readers finished or decoding;
// - a built reader's decode may answer besides, or hold so, readers not yet decoded only when
//   they need it: they name a built reader decoding on its way (which exists only once its
//   decoding ends), directly or through containers and readers not yet decoded;
// - every container a reader meets holds as many members then as when the read is over; and
//   every container it meets but through one that may be an ancestor (through which it meets
//   objects as they stand, readers and containers alike) finds every member and key it holds
//   but those whose hash rests on an object not finished, an ancestor or a reader it may meet
//   unfinished, as that hash may change as the object finishes. A written set that came to hold
//   two related members is no set of them: such graphs' lookups are not held to this either.
TEST(KeyedArchivingFinishedObjects, RandomGraphsOfReadersReadNothingUnfinishedButAncestors) {
  // The rounds of up to 10 objects, half the readers built, then larger ones of up to 20 and
  // of up to 40 objects, a quarter of the readers built, each from a generator of its own. In
  // builds without sanitizers 112,000 of the largest (about 15 s): some faults show in one
  // graph of 20,000 to 50,000.
  std::mt19937 rng(115), largerRng(125), largestRng(135);
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kSmallRounds = 1500, kLargerRounds = 2000, kRounds = 2500;
#else
  constexpr int kSmallRounds = 6000, kLargerRounds = 8000, kRounds = 120000;
#endif
  int64_t serials = 0;
  int reads = 0, unfinishedReads = 0, ancestorReads = 0, shortContainers = 0, graphs = 0, unreadable = 0;
  int wronglyRefused = 0, wronglyRead = 0, notAsWritten = 0, lost = 0, lookups = 0, builtReads = 0;
  int lostAfterTheRead = 0, finalLookups = 0;
  int builtSawUnfinished = 0;
  for (int round = 0; round < kRounds; ++round) {
    const bool larger = round >= kSmallRounds, largest = round >= kLargerRounds;
    testsupport::RandomGraphShape shape;
    shape.most = largest ? 40 : larger ? 20 : 10;
    shape.wordOdds = 4;
    shape.ownKinds = larger ? 8 : 4;
    shape.makeOwn = [&](int kind) {
      const bool builtKind = kind >= shape.ownKinds - 2;
      Ref<FOReader> r = !builtKind ? rt::make<FOReader>() : Ref<FOReader>(rt::make<FOBuiltReader>());
      r->serial = ++serials;
      r->heldFirst = kind % 2 == 1;
      return Id(r);
    };
    shape.fillOwn = [](const Id& own, const std::function<Id()>& anything) { rt::as<FOReader>(own)->held = anything(); };
    std::vector<Id> loose;
    Id root = testsupport::randomGraph(largest ? largestRng : larger ? largerRng : rng, loose, shape);
    testsupport::rehashSetsAndDictionaries(readerGraph(root));
    const GraphAllowance allowance = allowanceOf(root);
    const bool twins = readerBisimulation({root}).anyTwins();
    unreadable += !allowance.readable;
    Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    ++graphs;
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(readerHeldClasses())) {
      ReadLog log;
      activeLog() = &log;
      std::vector<Id> made;
      testsupport::ReadOutcome back = testsupport::readArchive(data, reader.classes, &made);
      activeLog() = nullptr;
      if (!back.object) {
        if (allowance.readable) {
          ++wronglyRefused;
          ADD_FAILURE() << reader.name << " round " << round << " refused: " << back.refusal << "\n" << describe(root);
        } else {
          EXPECT_NE(back.refusal.find("cannot be read whole"), std::string::npos) << back.refusal;
        }
        breakReaderLoops(made);
        continue;
      }
      if (!allowance.readable) {
        ++wronglyRead;
        ADD_FAILURE() << reader.name << " round " << round << " read a graph no reading can keep whole: "
                      << describe(root);
      }
      if (!twins && (!readerBisimulation({root, back.object}).same(root, back.object) ||
                     distinctObjects(root) != distinctObjects(back.object))) {
        ++notAsWritten;
        ADD_FAILURE() << reader.name << " round " << round << ": the graph read is not the graph written: "
                      << describe(root) << " / " << describe(back.object);
      }
      std::unordered_map<const rt::Object*, Id> readers;
      for (const Id& o : readerGraph(back.object))
        if (rt::as<FOReader>(o)) readers[o.get()] = o;
      for (const ReadEvent& e : log.events) {
        ++reads;
        if (!e.notFound.empty() && !twins) {
          const auto ancestors = possibleAncestors(back.object, e.chain, readers);
          // The containers met otherwise than through one that may be an ancestor (those are
          // met as they stand, as the readers they hold are), ancestors included.
          const auto met = throughContainers(e.decoded, ancestors);
          int lostHere = 0;
          std::string which;
          for (size_t i = 0; i < e.notFound.size(); ++i) {
            const Id& m = e.notFound[i];
            if (!met.count(e.notFoundIn[i])) continue;
            // A hash resting on an object not finished may change as that object finishes.
            bool restsOnUnfinished = false;
            for (const rt::Object* o : throughContainers(m))
              restsOnUnfinished = restsOnUnfinished || ancestors.count(o) ||
                                  std::find(e.chain.begin(), e.chain.end(), o) != e.chain.end() ||
                                  std::find(e.unfinished.begin(), e.unfinished.end(), o) != e.unfinished.end();
            if (restsOnUnfinished) continue;
            ++lostHere;
            auto r = rt::as<FOReader>(m);
            which += " " + (r ? "reader " + std::to_string(r->serial) : m->className().utf8());
          }
          if (lostHere)
            ADD_FAILURE() << reader.name << " round " << round << ": reader "
                          << static_cast<const FOReader*>(e.reader)->serial << " did not find" << which
                          << " in what held them: " << describe(root);
          lost += lostHere;
        }
        if (e.unfinished.empty()) continue;
        const bool built = dynamic_cast<const FOBuiltReader*>(e.reader) != nullptr;
        // A built reader may meet unfinished only the readers that need it: those naming a built
        // reader decoding on its way (none exists yet), directly or through objects not yet
        // made; the readers decoding further up the chain and those finished exist already.
        std::set<int64_t> targets, made(log.finished.begin(), log.finished.begin() + e.finishedBefore);
        for (const rt::Object* r : e.chain) {
          const int64_t serial = static_cast<const FOReader*>(r)->serial;
          if (dynamic_cast<const FOBuiltReader*>(r)) targets.insert(serial);
          else made.insert(serial);
        }
        const auto ancestors = possibleAncestors(back.object, e.chain, readers);
        // What the decode answered, past the containers that may be ancestors, holds no
        // unfinished reader but those.
        const auto reached = throughContainers(e.decoded, ancestors);
        bool fault = false, waited = false;
        for (const rt::Object* r : e.unfinished) {
          if (!reached.count(r)) continue;
          const int64_t serial = static_cast<const FOReader*>(r)->serial;
          if (built && namesThroughUnmade(root, serial, targets, made)) waited = true;
          else fault = true;
        }
        if (ancestors.count(e.decoded.get())) fault = false;
        if (fault) {
          ++(built ? builtSawUnfinished : unfinishedReads);
          ADD_FAILURE() << reader.name << " round " << round << ": " << (built ? "a built" : "an ordinary")
                        << " reader (serial " << static_cast<const FOReader*>(e.reader)->serial
                        << ") read an unfinished reader that is not its ancestor"
                        << (built ? " and does not need it" : "") << ": " << describe(root);
        } else {
          ++ancestorReads;
          builtReads += waited;
        }
      }
      for (const auto& [container, count] : log.counts)
        if (countOf(container) != count && !twins) ++shortContainers;
      lookups += log.lookups;
      // Once the read is over every hash is final: each set and dictionary read finds all it holds.
      if (!twins) {
        for (const Id& o : readerGraph(back.object)) {
          int lostHere = 0;
          if (auto set = rt::as<fd::Set>(o)) {
            for (const Id& m : set->objects()) ++finalLookups, lostHere += !set->containsObject(m);
          } else if (auto dict = rt::as<fd::Dictionary>(o)) {
            for (const Id& k : dict->keys()) ++finalLookups, lostHere += !dict->objectForKey(k);
          }
          if (lostHere)
            ADD_FAILURE() << reader.name << " round " << round << ": " << lostHere
                          << " members or keys not found once the read is over: " << describe(root);
          lostAfterTheRead += lostHere;
        }
      }
      breakReaderLoops({back.object});
      breakReaderLoops(made);
    }
    breakReaderLoops(loose);
  }
  EXPECT_EQ(wronglyRefused, 0);
  EXPECT_EQ(wronglyRead, 0);
  EXPECT_EQ(notAsWritten, 0);
  EXPECT_EQ(unfinishedReads, 0);
  EXPECT_EQ(builtSawUnfinished, 0);
  EXPECT_EQ(shortContainers, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(lostAfterTheRead, 0);
  // The graphs reach the cases that matter: reads, reads of ancestors left unfinished, reads
  // waiting on built readers, lookups, and graphs that cannot be read whole.
  EXPECT_GT(reads, kRounds);
  EXPECT_GT(ancestorReads, 0);
  EXPECT_GT(builtReads, 0);
  EXPECT_GT(lookups, kRounds / 4);
  EXPECT_GT(finalLookups, kRounds);
  EXPECT_GT(unreadable, 0);
  EXPECT_LT(unreadable, graphs / 2);
  RecordProperty("reads", reads);
  RecordProperty("ancestorReads", ancestorReads);
  std::printf("%d graphs (%d that no reading keeps whole), %d reads by readers, %d of them meeting an unfinished "
              "ancestor (%d a reader waiting on a built one), %d lookups, %d once the read is over\n",
              graphs, unreadable, reads, ancestorReads, builtReads, lookups, finalLookups);
  EXPECT_EQ(graphs, kRounds);
}

// A reader made ahead sits in a set before it decodes; it then finishes inside the decoding of
// another container, before the walk that finishes the first set reaches it. Whichever reader
// reads the first set meanwhile finds it there: its hash was taken again where it finished.
TEST(KeyedArchivingFinishedObjects, AMemberFinishedElsewhereIsFoundInTheSetsThatListedItAhead) {
  int lost = 0, lookups = 0;
  for (int64_t serial = 1; serial <= 12; ++serial) {
    for (int order = 0; order < 4; ++order) {
      // outer = {b, a}; a holds outer; b holds inner = {outer, a}.
      auto a = rt::make<FOReader>();
      auto b = rt::make<FOReader>();
      a->serial = serial;
      b->serial = serial + 100;
      a->heldFirst = order & 1;
      b->heldFirst = order & 2;
      auto outer = fd::MutableSet::create();
      outer->addObject(b);
      outer->addObject(a);
      a->held = outer;
      b->held = fd::Set::create({Id(outer), Id(a)});
      const Ref<fd::Data> data = archived(outer);
      ASSERT_TRUE(data);
      for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(readerHeldClasses())) {
        readLogged(data, reader, [&](const ReadLog& log) {
          // Readers hash by serial alone: one still decoding may yet read its own.
          for (const ReadEvent& e : log.events)
            for (const Id& m : e.notFound)
              lost += rt::as<FOReader>(m) && std::find(e.chain.begin(), e.chain.end(), m.get()) == e.chain.end();
          lookups += log.lookups;
        });
      }
      breakReaderLoops({Id(outer)});
    }
  }
  EXPECT_GT(lookups, 0);
  EXPECT_EQ(lost, 0);
}

// A class built from its values holds back the readers of its loop that its decoding reaches,
// as they could reach it and find nothing yet; they decode once it exists, one after another.
// One of them that reads a container holding another still held back gets that one decoded
// first. The built root holds S = {D, p}; p holds the root; D = {q: 'b'}; q holds S.
TEST(KeyedArchivingFinishedObjects, AReaderHeldBackIsDecodedBeforeAnotherReadsWhatHoldsIt) {
  int unfinished = 0, reads = 0;
  for (int order = 0; order < 8; ++order) {
    auto root = rt::make<FOBuiltReader>();
    auto p = rt::make<FOReader>();
    auto q = rt::make<FOReader>();
    root->serial = 1;
    p->serial = 2 + 10 * order;
    q->serial = 3 + 20 * order;
    p->heldFirst = order & 1;
    q->heldFirst = order & 2;
    root->heldFirst = order & 4;
    auto d = fd::MutableDictionary::create();
    d->setObjectForKey(fd::box(rt::String("b")), q);
    auto set = fd::MutableSet::create();
    set->addObject(d);
    set->addObject(p);
    root->held = set;
    p->held = root;
    q->held = set;
    const Ref<fd::Data> data = archived(root);
    ASSERT_TRUE(data);
    for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(readerHeldClasses())) {
      readLogged(data, reader, [&](const ReadLog& log) {
        // The built root may meet them unfinished: they reach it, which cannot exist before.
        for (const ReadEvent& e : log.events) {
          if (dynamic_cast<const FOBuiltReader*>(e.reader)) continue;
          ++reads;
          unfinished += static_cast<int>(e.unfinished.size());
        }
      });
    }
    breakReaderLoops({Id(root)});
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(unfinished, 0);
}

// A mutable set handed out empty while the dictionaries of its level are made is filled only
// once the last of them exists. A reader held back meanwhile by a built reader decoding under
// the inner dictionary must not decode before then, though the outer dictionary, named only by
// a reader up the chain, holds back nothing itself. Found by the random graphs above.
TEST(KeyedArchivingFinishedObjects, AContainerHandedOutEmptyIsFilledBeforeAReaderHeldBackDecodes) {
  auto reader = [](bool built, int64_t serial, bool heldFirst) {
    Ref<FOReader> r = built ? Ref<FOReader>(rt::make<FOBuiltReader>()) : rt::make<FOReader>();
    r->serial = serial;
    r->heldFirst = heldFirst;
    return r;
  };
  // The graph of that round: the built reader `top` holds a chain that leads, through an
  // array, to `outer` = {inner: 'a', r7: 'b'}, inner = {built13: set}, set = {top}, and
  // built13 holds r14, which holds inner.
  auto r0 = reader(false, 171530, true), b1 = reader(true, 171542, true), top = reader(true, 171536, true);
  auto r3 = reader(false, 171544, false), r5 = reader(false, 171534, false), r7 = reader(false, 171538, false);
  auto r8 = reader(false, 171545, false), r9 = reader(false, 171532, true), b13 = reader(true, 171535, false);
  auto r14 = reader(false, 171543, false), r15 = reader(false, 171531, false), r17 = reader(false, 171541, false);
  auto emptyDict = fd::MutableDictionary::create();
  auto set = fd::MutableSet::create({Id(top)});
  auto inner = fd::Dictionary::dictionaryWithObjectsForKeys({Id(set)}, {Id(b13)});
  auto outer = fd::Dictionary::dictionaryWithObjectsForKeys({fd::box(rt::String("a")), fd::box(rt::String("b"))},
                                                            {Id(inner), Id(r7)});
  r0->held = b1;
  b1->held = top;
  top->held = r3;
  r3->held = fd::MutableArray::create({Id(r17), Id(r15), Id(r5)});
  r5->held = outer;
  r7->held = r8;
  r8->held = r9;
  r9->held = emptyDict;
  b13->held = r14;
  r14->held = inner;
  r15->held = fd::MutableSet::create({Id(r17), Id(emptyDict)});
  r17->held = r3;
  const Id root(r0);
  testsupport::rehashSetsAndDictionaries(readerGraph(root));
  const Ref<fd::Data> data = archived(root);
  ASSERT_TRUE(data);
  int containers = 0, shortContainers = 0;
  for (const testsupport::ArchiveReader& reader : testsupport::bothReaders(readerHeldClasses())) {
    readLogged(data, reader, [&](const ReadLog& log) {
      for (const auto& [container, count] : log.counts) {
        ++containers;
        if (countOf(container) != count) {
          ++shortContainers;
          ADD_FAILURE() << reader.name << ": a reader read a " << container->className().utf8() << " holding "
                        << count << " of its " << countOf(container) << " members";
        }
      }
    });
  }
  breakReaderLoops({root});
  EXPECT_GT(containers, 0);
  EXPECT_EQ(shortContainers, 0);
}

}  // namespace finished_objects
