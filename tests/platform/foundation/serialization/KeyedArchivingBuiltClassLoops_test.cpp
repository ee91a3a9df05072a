// Loops that run through a class made from what it decodes (one that exists only once its
// decoding returns) and through a class of the ordinary kind read back whole, each object one
// object: the ordinary class is handed over as it is and finished once the built one exists.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ArchiveReaders.h"
#include "tests/support/EmptyContainers.h"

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

}  // namespace built_class_loops
