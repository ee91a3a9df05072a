/*
 * Tests the keyed archiver and unarchiver end to end. Small model classes declared here encode
 * their fields under keys. Helpers archive a root object, securely by default, and each test reads
 * it back and checks what comes back or how it is refused. Plain reads raise on failure; secure
 * reads name the classes they accept and report failures through an Error, whose debug text
 * debugOf pulls out. Some classes count their instances in static fields, so a test can compare
 * counts around a decode to see whether a refused object was ever built. Graphs that hold
 * themselves are emptied at the end so their loops are broken.
 */
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <string>

#include "platform/foundation/Foundation.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/runtime/WeakProxy.h"
#include "tests/support/CraftedBinaryPlist.h"
#include "tests/support/EmptyContainers.h"

namespace fd {

namespace {

// A model record with every kind of coded field.
class ArchTestNote : public Object, public Coding {
  RT_CLASS(ArchTestNote, Object)
 public:
  String title;
  int64_t views = 0;
  bool pinned = false;
  double score = 0;
  Range range{};
  // Decoded with decodeObjectOfClass<ArchTestNote>, so on a secure read a next of any other class
  // is refused; CyclesComeBackAsCycles points two notes at each other through it.
  Ref<ArchTestNote> next;
  // Holds strings and numbers mixed; the decode names Array, StringObject and Number for it.
  Ref<Array> tags;

  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeObject(box(title), "title");
    c.encodeInteger(views, "views");
    c.encodeBool(pinned, "pinned");
    c.encodeDouble(score, "score");
    c.encodeStruct(range, "range");
    c.encodeObject(next, "next");
    c.encodeObject(tags, "tags");
    // A key starting with '$', written by the class itself. initWithCoder fails unless it reads 7
    // back, so losing this key makes every note fail to decode.
    c.encodeInt32(7, "$reserved-looking");
  }
  bool initWithCoder(KeyedUnarchiver& c) override {
    auto t = c.decodeObjectOfClass<StringObject>("title");
    // A missing or non-string title becomes an empty String rather than failing the decode.
    title = t ? t->string() : String();
    views = c.decodeInteger("views");
    pinned = c.decodeBool("pinned");
    score = c.decodeDouble("score");
    c.decodeStruct("range", range);
    next = c.decodeObjectOfClass<ArchTestNote>("next");
    tags = rt::as<Array>(
        c.decodeObjectOfClasses({Array::classObject(), StringObject::classObject(), Number::classObject()}, "tags"));
    return c.decodeInt32("$reserved-looking") == 7;
  }
};
// Declares both protocols, so secure readers accept notes wherever the class is listed.
RT_IMPLEMENT(ArchTestNote) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Codes itself but does not support secure coding; counts its instances.
class ArchTestPlain : public Object, public Coding {
  RT_CLASS(ArchTestPlain, Object)
 public:
  // Bumped by every construction; SecureDecodingRefusesUnlistedClasses compares it around a decode
  // to show a refused object was never built.
  static inline int made = 0;
  ArchTestPlain() { ++made; }
  void encodeWithCoder(KeyedArchiver&) const override {}
  bool initWithCoder(KeyedUnarchiver&) override { return true; }
};
// Only NSCoding. A secure archiver refuses it, and a secure reader refuses it even when the class
// is listed.
RT_IMPLEMENT(ArchTestPlain) { c.protocol("NSCoding"); }

// Immutable: built by a registered decoder from its coded values.
class ArchTestPoint : public Object, public Coding {
  RT_CLASS(ArchTestPoint, Object)
 public:
  void init() {}
  void init(double x, double y) { x_ = x, y_ = y; }
  double x() const { return x_; }
  double y() const { return y_; }
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeDouble(x_, "x");
    c.encodeDouble(y_, "y");
  }
  // Always refuses; the point round trip depends on the decoder registered in
  // RegisteredDecoderBuildsImmutableObjects.
  bool initWithCoder(KeyedUnarchiver&) override { return false; }

 private:
  double x_ = 0, y_ = 0;
};
RT_IMPLEMENT(ArchTestPoint) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Supports secure coding and counts its instances.
class ArchTestCounted : public Object, public Coding {
  RT_CLASS(ArchTestCounted, Object)
 public:
  // Counted per construction, so a case can tell whether a decode got as far as making one before
  // the read was refused.
  static inline int made = 0;
  ArchTestCounted() { ++made; }
  void encodeWithCoder(KeyedArchiver&) const override {}
  bool initWithCoder(KeyedUnarchiver&) override { return true; }
};
RT_IMPLEMENT(ArchTestCounted) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Decodes members of its own choosing, naming their classes as a careful class does.
class ArchTestHolder : public Object, public Coding {
  RT_CLASS(ArchTestHolder, Object)
 public:
  Ref<ArchTestCounted> inner;
  Ref<Array> list;  // of counted objects
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeObject(inner, "inner");
    c.encodeObject(list, "list");
  }
  bool initWithCoder(KeyedUnarchiver& c) override {
    // Names ArchTestCounted for inner, and Array plus ArchTestCounted for list, so a string in the
    // list is outside what this decode allows.
    inner = c.decodeObjectOfClass<ArchTestCounted>("inner");
    list = rt::as<Array>(c.decodeObjectOfClasses({Array::classObject(), ArchTestCounted::classObject()}, "list"));
    return true;
  }
};
RT_IMPLEMENT(ArchTestHolder) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Decodes one member without naming its class, and another naming only its own.
class ArchTestLoose : public Object, public Coding {
  RT_CLASS(ArchTestLoose, Object)
 public:
  Id member;
  Ref<ArchTestLoose> other;
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeObject(member, "member");
    c.encodeObject(other, "other");
  }
  bool initWithCoder(KeyedUnarchiver& c) override {
    // Names no class, so the member is judged against the classes in force for this holder's own
    // decode.
    member = c.decodeObjectForKey("member");
    // Names only ArchTestLoose. An object reached here is held to that one class, together with
    // whatever its own unnamed decodes reach.
    other = c.decodeObjectOfClass<ArchTestLoose>("other");
    return true;
  }
};
RT_IMPLEMENT(ArchTestLoose) {
  c.protocol("NSCoding");
  c.protocol("NSSecureCoding");
}

// Has no coding protocol at all; archiving one fails with CoderInvalidValueError.
class NoCoding : public Object {
  RT_CLASS(NoCoding, Object)
};
RT_IMPLEMENT(NoCoding) {}

// Derives every field from views, so notes with different views differ in each field. For example,
// views 3 gives pinned true, score 0.75, range {3, 3} and tags ending in the number 3.
Ref<ArchTestNote> note(const char* title, int64_t views) {
  auto n = rt::make<ArchTestNote>();
  n->title = title;
  n->views = views;
  n->pinned = views % 2;
  n->score = views / 4.0;
  n->range = Range{static_cast<uint64_t>(views), 3};
  n->tags = Array::create({box(String("社区")), Number::numberWithInt(static_cast<int>(views))});
  return n;
}

// Archives securely unless told otherwise. On failure it records a test failure carrying the
// error's description and returns null.
Ref<Data> archived(const Id& root, bool secure = true) {
  Ref<Error> error;
  Ref<Data> data = KeyedArchiver::archivedDataWithRootObject(root, secure, &error);
  EXPECT_TRUE(data) << (error ? error->description().utf8() : "");
  return data;
}

// Every value class: what a secure reader of arbitrary values names.
const std::vector<const Class*>& valueClasses() {
  // Built once, on the first call. It lists immutable classes only, yet ValueClassesRoundTrip
  // expects mutable strings, arrays, sets and the decimal number to pass with it.
  static const std::vector<const Class*> classes = {
      StringObject::classObject(), Number::classObject(), Data::classObject(), Date::classObject(),
      URL::classObject(),          Null::classObject(),   Array::classObject(), Dictionary::classObject(),
      Set::classObject(),          IndexSet::classObject(), Error::classObject(), ValueBox::classObject()};
  return classes;
}

// What archives of notes hold: arrays of notes, their texts, numbers and ranges, and dates.
const std::vector<const Class*>& noteClasses() {
  // Enough for notes in arrays, for what each note encodes, and for the values
  // MalformedDataRaisesOrErrs puts beside them.
  static const std::vector<const Class*> classes = {Array::classObject(), ArchTestNote::classObject(),
                                                    StringObject::classObject(), Number::classObject(),
                                                    ValueBox::classObject(), Date::classObject()};
  return classes;
}

String debugOf(const Ref<Error>& e) {
  // Reads NSDebugDescriptionErrorKey from the error's userInfo. A null error, or a missing or
  // non-string entry, gives an empty String, which can still be streamed into failure messages.
  auto d = e ? stringValue(e->userInfo()->objectForKey(String(NSDebugDescriptionErrorKey))) : std::nullopt;
  return d ? *d : String();
}

}  // namespace

TEST(KeyedArchiving, ValueClassesRoundTrip) {
  auto base = URL::URLWithString("https://news.example.org/a/");
  auto mutableIndexes = MutableIndexSet::create();
  // Indexes 200 through 299 plus 5, so the set is not one contiguous range.
  mutableIndexes->addIndexesInRange(Range{200, 100});
  mutableIndexes->addIndex(5);
  const std::pair<const char*, Id> cases[] = {
      {"string", box(String("街道 news 😀"))},
      {"empty string", box(String(""))},
      {"mutable string", MutableStringObject::create("edit")},
      {"integer", Number::numberWithInt(-12)},
      {"int64", Number::numberWithLongLong(std::numeric_limits<int64_t>::min())},
      {"unsigned", Number::numberWithUnsignedLongLong(std::numeric_limits<uint64_t>::max())},
      {"double", Number::numberWithDouble(0.1)},
      {"bool", Number::numberWithBool(true)},
      {"decimal", DecimalNumber::decimalNumberWithString("12.345")},
      {"data", Data::create(std::string_view("\0\1\2", 3))},
      {"mutable data", MutableData::create("abc", 3)},
      {"date", Date::dateWithTimeIntervalSinceReferenceDate(-1234.5678)},
      {"url", URL::URLWithString("http://a/b?c#d")},
      {"relative url", URL::URLWithString("x/y.html", base)},
      {"null", Null::null()},
      {"array", Array::create({box(String("a")), Number::numberWithInt(1), Array::create()})},
      {"mutable array", MutableArray::create({box(String("a"))})},
      {"dictionary", Dictionary::create({{box(String("k")), Number::numberWithInt(1)},
                                         {Number::numberWithInt(2), Dictionary::create()}})},
      {"mutable dictionary", MutableDictionary::create({{box(String("k")), Null::null()}})},
      {"set", Set::create({box(String("a")), box(String("b"))})},
      {"mutable set", MutableSet::create({Number::numberWithInt(3)})},
      {"index set", IndexSet::indexSetWithIndexesInRange(Range{200, 100})},
      {"mutable index set", mutableIndexes},
      {"error", Error::create("KDDomain", -7, Dictionary::withStrings({{NSLocalizedDescriptionKey, box(String("bad"))}}))},
      {"range value", ValueBox::valueWithRange(Range{3, 4})},
  };
  // Each value goes through both readers. The plain one must give an equal object of exactly the
  // same class, so mutable values stay mutable. The secure one must accept it with valueClasses.
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    Ref<Data> data = archived(value);
    ASSERT_TRUE(data);
    Id back = KeyedUnarchiver::unarchiveObjectWithData(data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(value)) << back->description() << " vs " << value->description();
    EXPECT_EQ(back->getClass(), value->getClass()) << back->className();
    // Numbers must also keep whether they were a bool or a floating-point value, not just compare
    // equal.
    if (auto n = rt::as<Number>(value)) {
      auto m = rt::as<Number>(back);
      EXPECT_EQ(m->isBool(), n->isBool());
      EXPECT_EQ(m->isFloatingPoint(), n->isFloatingPoint());
    }
    Ref<Error> error;
    Id secure = KeyedUnarchiver::unarchivedObjectOfClasses(valueClasses(), data, &error);
    EXPECT_TRUE(secure && secure->isEqual(value)) << debugOf(error);
  }
}

// second is reached three times: twice from the array and once through first->next. Each reach
// must come back as the one decoded object.
TEST(KeyedArchiving, ModelObjectsNestAndStayShared) {
  auto first = note("first", 3);
  auto second = note("second", 8);
  first->next = second;
  auto list = Array::create({first, second, second});
  Ref<Error> error;
  auto back = rt::as<Array>(KeyedUnarchiver::unarchivedObjectOfClasses(noteClasses(), archived(list), &error));
  ASSERT_TRUE(back) << debugOf(error);
  ASSERT_EQ(back->count(), 3u);
  auto a = rt::as<ArchTestNote>(back->objectAtIndex(0));
  auto b = rt::as<ArchTestNote>(back->objectAtIndex(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(back->objectAtIndex(2).get(), b.get());
  EXPECT_EQ(a->next.get(), b.get());
  // Every coded field survives; tags are compared by value.
  for (const auto& [made, original] : {std::pair{a, first}, std::pair{b, second}}) {
    EXPECT_EQ(made->title, original->title);
    EXPECT_EQ(made->views, original->views);
    EXPECT_EQ(made->pinned, original->pinned);
    EXPECT_EQ(made->score, original->score);
    EXPECT_EQ(made->range, original->range);
    EXPECT_TRUE(made->tags->isEqual(original->tags.get()));
  }
}

TEST(KeyedArchiving, CyclesComeBackAsCycles) {
  auto a = note("a", 1);
  auto b = note("b", 2);
  a->next = b;
  // The two notes point at each other, so the reader must resolve the back reference to the note
  // it is still building.
  b->next = a;
  auto back = rt::as<ArchTestNote>(KeyedUnarchiver::unarchiveObjectWithData(archived(a)));
  ASSERT_TRUE(back && back->next);
  EXPECT_EQ(back->next->next.get(), back.get());
  EXPECT_EQ(back->next->title, String("b"));
  // Breaks both loops so neither graph keeps itself alive after the test.
  back->next->next = nullptr;
  b->next = nullptr;

  auto loop = MutableArray::create();
  loop->addObject(box(String("x")));
  // An array holding itself; its second member must come back as the decoded array itself.
  loop->addObject(loop);
  auto again = rt::as<MutableArray>(KeyedUnarchiver::unarchiveObjectWithData(archived(loop)));
  ASSERT_TRUE(again);
  ASSERT_EQ(again->count(), 2u);
  EXPECT_EQ(again->objectAtIndex(1).get(), again.get());
  again->removeAllObjects();
  loop->removeAllObjects();
}

// Found by fuzzing: a set and an array that hold each other made describing the result
// recurse without end, and comparing two arrays that hold the same such set overflowed the
// stack. Cycles come back as cycles; the caller breaks them.
TEST(KeyedArchiving, ContainersHoldingEachOtherComeBackDescribedAndComparedOnce) {
  // Two archives given as raw binary plist bytes. Each is read by a secure reader naming the
  // dictionary, array, set, string, number and data classes.
  const std::string archives[] = {
      std::string(
          "\x62\x70\x6c\x69\x73\x74\x30\x30\xd4\x01\x03\x05\x09\x02\x04\x06\x0a\x57\x24\x66\x6f\x72\x6d\x61"
          "\x74\x5f\x10\x10\x6b\x64\x2e\x6b\x65\x79\x65\x64\x2d\x61\x72\x63\x68\x69\x76\x65\x58\x24\x76\x65"
          "\x72\x73\x69\x6f\x6e\x10\x01\x54\x24\x74\x6f\x70\xd1\x07\x08\x54\x72\x6f\x6f\x74\x80\x01\x58\x24"
          "\x6f\x62\x6a\x65\x63\x74\x73\xa9\x0b\x0c\x17\x18\x04\x21\x22\x20\x19\x55\x24\x6e\x75\x6c\x6c\xd3"
          "\x0d\x0f\x1b\x0e\x10\x14\x56\x24\x63\x6c\x61\x73\x73\x5c\x4e\x53\x4d\x75\x74\x61\x62\x6c\x65\x53"
          "\x65\x74\x54\x6b\x65\x79\x8d\x5d\xee\xed\x7f\xfd\x7f\xf3\x56\x76\x61\x6c\x75\x65\x73\xa2\x15\x16"
          "\x80\x04\x80\x08\x51\x61\x51\x62\xd2\x0d\x1b\x1a\x1c\x57\x4e\x53\x41\x72\x72\x61\x79\x55\x69\x74"
          "\x65\x6d\x73\xa3\x1d\x1e\x1f\x80\x05\x80\x01\x80\x07\x22\x40\x20\x00\x00\x09\x45\x62\x79\x74\x65"
          "\x73\x08\x11\x19\x2c\x35\x37\x3c\x3f\x44\x46\x4f\x59\x5f\x66\x6d\x7a\x7f\x82\x84\x86\x8d\x90\x92"
          "\x94\x96\x98\x9d\xa5\xab\xaf\xb1\xb3\xb5\xba\xbb\xff\xff\xff\x11\x00\x00\x01\x01\x00\x00\x00\x00"
          "\x00\x00\x00\x23\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc1",
          260),
      std::string(
          "\x62\x70\x6c\x69\x73\x74\x30\x30\xd4\x01\x03\x05\x09\x02\x04\x06\x0a\x57\x24\x66\x6f\x72\x6d\x61"
          "\x74\x5f\x10\x10\x6b\x64\x2e\x6b\x65\x79\x65\x64\x2d\x61\x72\x63\x68\x69\x76\x65\x58\x24\x76\x65"
          "\x72\x73\x69\x6f\x6e\x10\x01\x54\x24\x74\x6f\x70\xd1\x07\x08\x54\x72\x6f\x6f\x74\x80\x01\x58\x24"
          "\x6f\x62\x6a\x65\x63\x74\x73\xa9\x0b\x0c\x17\x18\x19\x21\x22\x21\x19\x55\x2c\x6e\x75\x6c\x6c\xd3"
          "\x0d\x0f\x1b\x0e\x10\x1c\x56\x24\x63\x6c\x61\x73\x73\x5c\x4e\x53\x4d\x75\x74\x61\x62\x6c\x65\x53"
          "\x65\x74\x54\x6b\x65\x79\x8d\x5d\xee\xed\x7f\xfd\x7f\xf3\x56\x76\x61\x6c\x75\x65\x73\xa2\x15\x16"
          "\x80\x04\x80\x08\x51\x61\x51\x62\xd2\x0d\x1b\x1a\x1c\x57\x4e\x53\x41\x72\x72\x61\x79\x55\x69\x74"
          "\x65\x6d\x73\xa3\x1d\x1e\x1e\x80\x05\x80\x01\x80\x07\xc3\x40\x20\x00\x00\x09\x45\x62\x79\x74\x65"
          "\x73\x08\x11\x19\x2c\x35\x37\x3c\x3f\x44\x46\x4f\x59\x5f\x66\x6d\x7a\x7f\x82\x84\x86\x8d\x90\x92"
          "\x94\x96\x98\x9d\xa5\xab\xaf\xb1\xb3\x59\x5f\x66\x6d\x7a\x7f\x82\xab\xb3\xb5\x76\x01\x01\x00\x00"
          "\x00\x00\x00\x00\x00\x23\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc1",
          262),
  };
  for (const std::string& bytes : archives) {
    Ref<Error> error;
    auto set = rt::as<MutableSet>(KeyedUnarchiver::unarchivedObjectOfClasses(
        {Dictionary::classObject(), Array::classObject(), Set::classObject(), StringObject::classObject(),
         Number::classObject(), Data::classObject()},
        Data::create(std::string_view(bytes)), &error));
    ASSERT_TRUE(set) << debugOf(error);
    String text = set->description();
    // A container met again while describing is shown as "(...)", which keeps the whole text under
    // 400 characters.
    EXPECT_TRUE(text.contains("(...)")) << text;
    EXPECT_LT(text.length(), 400u) << text;
    // Comparing against a mutable copy walks the same loops from two sides and must still answer
    // true.
    EXPECT_TRUE(set->isEqual(set->mutableCopy().get()));
    // Breaks the loops the decoded set holds so it can be freed.
    testsupport::emptyMutableContainers(set);
  }
}

// Found by fuzzing: an archive refused after its mutable containers came to hold each other
// left them holding each other (a leak on every such archive).
TEST(KeyedArchiving, ARefusedArchiveLeavesNoContainersHoldingEachOther) {
  // Raw bytes of an archive that both readers must refuse.
  const std::string bytes(
      "\x62\x70\x6c\x69\x73\x74\x30\x30\xd4\x01\x03\x05\x09\x02\x04\x06\x0a\x57\x24\x66\x6f\x72\x6d\x61"
      "\x74\x5f\x10\x10\x6b\x64\x2e\x6b\x65\x79\x65\x64\x2d\x61\x72\x63\x68\x69\x76\x65\x58\x24\x76\x65"
      "\x72\x73\x69\x6f\x6e\x10\x01\x54\x24\x74\x6f\x70\xd1\x07\x08\x54\x72\x6f\x6f\x74\x80\x01\x58\x24"
      "\x6f\x62\x6a\x65\x63\x74\x73\xa9\x0b\x19\x21\x21\x18\x22\x0c\x17\x19\x55\x2c\x6e\x75\x6c\x6c\xd3"
      "\x0d\x0f\x1b\x0e\x10\x1c\x56\x24\x63\x6c\x61\x73\x73\x5c\x4e\x53\x4d\x75\x74\x61\x62\x6c\x65\x53"
      "\x65\x74\x54\x6b\x65\x79\x8d\x5d\xee\xed\x7f\xfd\x7f\xf3\x56\x76\x61\x6c\x75\x65\x33\xa2\x1d\x16"
      "\x80\x04\x80\x08\x51\x61\x51\x62\xd2\x0d\x1b\x1a\x14\x57\x4e\x53\x41\x72\x72\x61\x79\x55\x69\x74"
      "\x65\x6d\x73\xa3\x1d\x1e\x1f\x80\x06\x80\x05\x80\x07\xc3\x40\x20\x00\x00\x09\x44\x62\x79\x74\x65"
      "\x73\x08\x11\x19\x2c\x35\x37\x3c\x3f\x44\x46\x4f\x59\x5f\x66\x6d\x7a\x7f\x82\x84\x86\x8d\x90\x92"
      "\x94\x96\x98\x9d\xa5\xab\xaf\xb1\xb3\x59\x5f\x66\x6d\x7a\x7f\x82\x84\x98\x9d\xa5\xab\xb3\xb5\x76"
      "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x23\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\xc1",
      266);
  Ref<Error> error;
  // The secure reader reports a corrupt archive; the plain one, below, raises for the same bytes.
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(
      {Dictionary::classObject(), Array::classObject(), Set::classObject(), StringObject::classObject(),
         Number::classObject(), Data::classObject()},
      Data::create(std::string_view(bytes)), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), CoderReadCorruptError) << debugOf(error);
  EXPECT_THROW(KeyedUnarchiver::unarchiveObjectWithData(Data::create(std::string_view(bytes))), rt::Exception);
}

TEST(KeyedArchiving, RegisteredDecoderBuildsImmutableObjects) {
  // Reads the two coded doubles and builds a new point from them.
  registerDecoder(ArchTestPoint::classObject(), [](KeyedUnarchiver& c) -> Id {
    return rt::make<ArchTestPoint>(c.decodeDouble("x"), c.decodeDouble("y"));
  });
  auto point = rt::make<ArchTestPoint>(1.5, -2.0);
  Ref<Error> error;
  // A secure read naming only the point's class; the point was archived securely, since its class
  // declares NSSecureCoding.
  auto back = rt::as<ArchTestPoint>(
      KeyedUnarchiver::unarchivedObjectOfClass(ArchTestPoint::classObject(), archived(point), &error));
  ASSERT_TRUE(back) << debugOf(error);
  EXPECT_EQ(back->x(), 1.5);
  EXPECT_EQ(back->y(), -2.0);
}

TEST(KeyedArchiving, SecureDecodingRefusesUnlistedClasses) {
  auto list = Array::create({note("n", 1)});
  Ref<Data> data = archived(list);
  Ref<Error> error;
  // Listing Array alone refuses the note inside it, and the error's debug text names the refused
  // class.
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass(Array::classObject(), data, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), String(NSCocoaErrorDomain));
  EXPECT_EQ(error->code(), CoderReadCorruptError);
  EXPECT_TRUE(debugOf(error).contains("ArchTestNote")) << debugOf(error);

  // A class without secure coding is refused even when listed, before any instance is made.
  Ref<Data> plain = archived(rt::make<ArchTestPlain>(), false);
  int before = ArchTestPlain::made;
  error = nullptr;
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass(ArchTestPlain::classObject(), plain, &error));
  EXPECT_TRUE(error);
  EXPECT_EQ(ArchTestPlain::made, before);
  // The plain reader accepts it and builds exactly one instance.
  EXPECT_TRUE(rt::as<ArchTestPlain>(KeyedUnarchiver::unarchiveObjectWithData(plain)));
  EXPECT_EQ(ArchTestPlain::made, before + 1);

  // The root's own class is checked too.
  error = nullptr;
  // A string root read with only Number listed; the debug text names the class as 'NSString'.
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClass(Number::classObject(), archived(box(String("s"))), &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(debugOf(error).contains("class 'NSString'")) << debugOf(error);
}

TEST(KeyedArchiving, SecureDecodingHoldsEachDecodeToTheClassesItNames) {
  // Builds a holder with the given members; either may be null.
  auto holding = [](Ref<ArchTestCounted> inner, Ref<Array> list) {
    auto h = rt::make<ArchTestHolder>();
    h->inner = std::move(inner);
    h->list = std::move(list);
    return h;
  };
  // Builds a loose holder with the given members; either may be null.
  auto loose = [](Id member, Ref<ArchTestLoose> other) {
    auto l = rt::make<ArchTestLoose>();
    l->member = std::move(member);
    l->other = std::move(other);
    return l;
  };
  const Class* holder = ArchTestHolder::classObject();
  const Class* counted = ArchTestCounted::classObject();
  const Class* array = Array::classObject();
  const Class* string = StringObject::classObject();
  const Class* looseClass = ArchTestLoose::classObject();
  // Objects placed at two spots of one graph, so a case can reach them once through a decode that
  // names their class and once through one that does not.
  auto shared = rt::make<ArchTestCounted>();
  auto sharedList = Array::create({rt::make<ArchTestCounted>()});
  auto sharedLoose = loose(box(String("s")), nullptr);
  struct Case {
    const char* name;
    Id root;
    std::vector<const Class*> classes;
    // Whether the secure read must succeed. When it fails, an error saying "not allowed" must come
    // back instead.
    bool decodes;
    int made;  // counted objects made while decoding
  };
  // The cases come in groups. The first two show that listing a container does not admit what it
  // holds. The holder cases show that a class's own decode names its members. The reached
  // first/again pairs show that an object shared between a naming path and a non-naming path is
  // refused in either order. made tells whether the object was built before the refusal.
  const Case cases[] = {
      {"a value inside a listed container", Array::create({box(String("s"))}), {array}, false, 0},
      {"the value listed too", Array::create({box(String("s"))}), {array, string}, true, 0},
      {"a member its class names", holding(rt::make<ArchTestCounted>(), nullptr), {holder}, true, 1},
      {"members of a list its class names", holding(nullptr, Array::create({rt::make<ArchTestCounted>()})), {holder},
       true, 1},
      {"a value in that list that its decode does not name", holding(nullptr, Array::create({box(String("s"))})),
       {holder}, false, 0},
      {"that value named by the caller only", holding(nullptr, Array::create({box(String("s"))})), {holder, string},
       false, 0},
      {"a member reached first where no one names it", Array::create({shared, holding(shared, nullptr)}),
       {array, holder}, false, 0},
      {"a member reached again where no one names it", Array::create({holding(shared, nullptr), shared}),
       {array, holder}, false, 1},
      {"a list reached again where its members are not named",
       Array::create({holding(nullptr, sharedList), sharedList}), {array, holder}, false, 1},
      {"a list reached again where its members are named",
       Array::create({holding(nullptr, sharedList), sharedList}), {array, holder, counted}, true, 1},
      {"the member named on both paths", Array::create({holding(shared, nullptr), shared}), {array, holder, counted},
       true, 1},
      {"a member decoded without a name takes its holder's decode", loose(box(String("s")), nullptr),
       {looseClass, string}, true, 0},
      {"which leaves out what that decode does not name", loose(box(String("s")), nullptr), {looseClass}, false, 0},
      {"a container decoded without a name, and what it holds", loose(Array::create({box(String("s"))}), nullptr),
       {looseClass, array, string}, true, 0},
      {"a holder reached again by a narrower decode, its unnamed member judged again",
       Array::create({sharedLoose, loose(nullptr, sharedLoose)}), {array, looseClass, string}, false, 0},
      {"the same reached first by the narrower decode",
       Array::create({loose(nullptr, sharedLoose), sharedLoose}), {array, looseClass, string}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Data> data = archived(c.root);
    const int before = ArchTestCounted::made;
    Ref<Error> error;
    Id back = KeyedUnarchiver::unarchivedObjectOfClasses(c.classes, data, &error);
    EXPECT_EQ(back != nullptr, c.decodes) << debugOf(error);
    EXPECT_EQ(error != nullptr, !c.decodes);
    if (error) {
      EXPECT_TRUE(debugOf(error).contains("not allowed")) << debugOf(error);
    }
    // For example, "a member reached again where no one names it" makes 1: the holder's decode
    // builds the counted object before the array's own reach of it is refused.
    EXPECT_EQ(ArchTestCounted::made - before, c.made);
  }

  // With no classes named, a secure reader takes no object at all.
  Ref<Error> error;
  // This reader records failures in error() rather than raising, which the lines below rely on.
  auto u = KeyedUnarchiver::createForReadingFromData(archived(box(String("s"))), &error);
  ASSERT_TRUE(u) << debugOf(error);
  // No classes were named for this decode, so even a string root is refused.
  EXPECT_FALSE(u->decodeObjectForKey("root"));
  ASSERT_TRUE(u->error());
  EXPECT_TRUE(debugOf(u->error()).contains("class 'NSString'")) << debugOf(u->error());
}

TEST(KeyedArchiving, SecureDecodingJudgesEachObjectOncePerSetOfClasses) {
  // Small archives that reach the same objects many times over: each reach is judged once
  // for its set of classes, so these decode as fast as they read.
  constexpr size_t kReaches = 40000;
  // An array holding itself 40,000 times, then a string: one object reached more than 40,000
  // times.
  auto cycle = MutableArray::create();
  for (size_t i = 0; i < kReaches; ++i) cycle->addObject(cycle);
  cycle->addObject(box(String("end")));
  constexpr size_t kLists = 4000, kStrings = 4000;
  std::vector<Id> strings, lists;
  for (size_t i = 0; i < kStrings; ++i) strings.push_back(box(String::format("s%zu", i)));
  auto sharedList = Array::create(std::move(strings));
  // The first half is 4,000 distinct one-member arrays, each holding sharedList. The second half
  // repeats them, so each is reached twice and sharedList 8,000 times, with its 4,000 strings
  // behind each reach.
  for (size_t i = 0; i < 2 * kLists; ++i)
    lists.push_back(i < kLists ? Id(Array::create({sharedList})) : lists[i - kLists]);
  auto shared = Array::create(std::move(lists));

  Ref<Error> error;
  auto back = rt::as<MutableArray>(KeyedUnarchiver::unarchivedObjectOfClasses(
      {Array::classObject(), StringObject::classObject()}, archived(cycle), &error));
  ASSERT_TRUE(back) << debugOf(error);
  ASSERT_EQ(back->count(), kReaches + 1);
  // The member before the string is the decoded array itself, so every self reference resolved to
  // one object.
  EXPECT_EQ(back->objectAtIndex(kReaches - 1), Id(back));
  EXPECT_TRUE(back->objectAtIndex(kReaches)->isEqual(box(String("end")).get()));
  back->removeAllObjects();  // the cycle would keep it

  auto lists2 = rt::as<Array>(KeyedUnarchiver::unarchivedObjectOfClasses(
      {Array::classObject(), StringObject::classObject()}, archived(shared), &error));
  ASSERT_TRUE(lists2) << debugOf(error);
  ASSERT_EQ(lists2->count(), 2 * kLists);
  auto first = rt::as<Array>(lists2->objectAtIndex(0));
  ASSERT_TRUE(first && first->count() == 1);
  auto inner = rt::as<Array>(first->objectAtIndex(0));
  ASSERT_TRUE(inner && inner->count() == kStrings);
  // Index 4,000 repeats index 0, and the last list still holds the very inner array decoded first.
  EXPECT_EQ(lists2->objectAtIndex(kLists), Id(first));
  EXPECT_EQ(rt::as<Array>(lists2->objectAtIndex(2 * kLists - 1))->objectAtIndex(0), Id(inner));

  // A string where the decode names arrays only is still found, however often it is reached.
  error = nullptr;
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses({Array::classObject()}, archived(shared), &error));
  EXPECT_TRUE(debugOf(error).contains("class 'NSString'")) << debugOf(error);
  // Breaks the loop in the original cycle as well.
  cycle->removeAllObjects();
}

TEST(KeyedArchiving, ArchivingRefusesWhatCannotBeCoded) {
  Ref<Error> error;
  // A secure archiver refuses a class that lacks secure coding, with CoderInvalidValueError.
  EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(rt::make<ArchTestPlain>(), true, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), CoderInvalidValueError);
  error = nullptr;
  // A plain archiver still refuses an object with no coding at all, even nested in an array.
  EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Array::create({rt::make<NoCoding>()}), false, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), CoderInvalidValueError);
  // Without an error pointer, the same refusal raises instead.
  EXPECT_THROW(KeyedArchiver::archivedDataWithRootObject(rt::make<NoCoding>()), rt::Exception);
}

TEST(KeyedArchiving, AProxyWhoseTargetIsGoneFailsTheArchive) {
  auto target = note("gone", 1);
  // Releasing target leaves the proxy with no class, which the assertion requires before anything
  // is archived.
  auto proxy = rt::WeakProxy::proxyWithTarget(target);
  target.reset();
  ASSERT_FALSE(proxy->getClass());
  // The dead proxy as the root, and as a member after a kept string, each through plain and secure
  // archivers. Every combination must fail with an error saying the target is gone.
  for (const Id& root : {Id(proxy), Id(Array::create({box(String("kept")), proxy}))}) {
    for (bool secure : {false, true}) {
      SCOPED_TRACE(root->className().utf8() + (secure ? " secure" : ""));
      Ref<Error> error;
      EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(root, secure, &error));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), CoderInvalidValueError);
      EXPECT_TRUE(debugOf(error).contains("target is gone")) << debugOf(error);
    }
    // Without an error pointer, the failure raises InvalidArgumentException.
    try {
      KeyedArchiver::archivedDataWithRootObject(root);
      ADD_FAILURE() << "no exception";
    } catch (const rt::Exception& e) {
      EXPECT_EQ(e.name(), String(rt::InvalidArgumentException));
    }
  }
}

TEST(KeyedArchiving, ScalarsUnderKeys) {
  // A secure archiver used directly; finishEncoding is called before encodedData is read.
  auto archiver = rt::make<KeyedArchiver>(true);
  archiver->encodeInteger(-5, "integer");
  archiver->encodeInt32(std::numeric_limits<int32_t>::min(), "int32");
  archiver->encodeInt64(std::numeric_limits<int64_t>::max(), "int64");
  archiver->encodeBool(true, "bool");
  archiver->encodeDouble(2.25, "double");
  archiver->encodeFloat(0.5f, "float");
  archiver->encodeBytes("\x01\x02", 2, "bytes");
  // Null under a key is recorded: the key is present but decodes to null.
  archiver->encodeObject(nullptr, "nothing");
  archiver->finishEncoding();
  Ref<Error> error;
  auto u = KeyedUnarchiver::createForReadingFromData(archiver->encodedData(), &error);
  ASSERT_TRUE(u) << debugOf(error);
  EXPECT_EQ(u->decodeInteger("integer"), -5);
  EXPECT_EQ(u->decodeInt32("int32"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(u->decodeInt64("int64"), std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(u->decodeBool("bool"));
  EXPECT_EQ(u->decodeDouble("double"), 2.25);
  EXPECT_EQ(u->decodeFloat("float"), 0.5f);
  EXPECT_EQ(u->decodeBytes("bytes"), (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(u->containsValueForKey("nothing"));
  EXPECT_FALSE(u->decodeObjectForKey("nothing"));
  // Absent keys
  EXPECT_FALSE(u->containsValueForKey("absent"));
  // Absent keys decode to zero, false, null or empty without setting error().
  EXPECT_EQ(u->decodeInteger("absent"), 0);
  EXPECT_FALSE(u->decodeBool("absent"));
  EXPECT_EQ(u->decodeDouble("absent"), 0.0);
  EXPECT_FALSE(u->decodeObjectForKey("absent"));
  EXPECT_TRUE(u->decodeBytes("absent").empty());
  EXPECT_FALSE(u->error());
  // A value that does not fit fails, and every later decode answers nothing.
  EXPECT_EQ(u->decodeInt32("int64"), 0);
  ASSERT_TRUE(u->error());
  EXPECT_EQ(u->decodeInteger("integer"), 0);
}

TEST(KeyedArchiving, FailurePolicyRaises) {
  Ref<Data> data = archived(box(String("s")));
  // A reader made directly defaults to raising on failure, unlike the one from
  // createForReadingFromData, which records an error.
  auto u = rt::make<KeyedUnarchiver>(data);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->decodingFailurePolicy(), DecodingFailurePolicy::RaiseException);
  try {
    // The root is a string, so asking for a Number fails and raises
    // InvalidUnarchiveOperationException.
    u->decodeObjectOfClass(Number::classObject(), "root");
    ADD_FAILURE() << "no exception";
  } catch (const rt::Exception& e) {
    EXPECT_EQ(e.name(), String(rt::InvalidUnarchiveOperationException));
  }
}

TEST(KeyedArchiving, MalformedDataRaisesOrErrs) {
  // A valid archive, used as the source of the truncations and damaged copies.
  Ref<Data> good = archived(Array::create({note("n", 1), box(String("text")), Date::dateWithTimeIntervalSince1970(5)}));
  Ref<Data> notArchive = Data::create(std::string_view("bplist00"));
  // Null, empty, plain text, JSON and a bare binary plist header: none of these is an archive.
  std::vector<Ref<Data>> bad = {nullptr, Data::create(), Data::create(std::string_view("junk")),
                                Data::create(std::string_view("{\"root\": 1}")), notArchive};
  // Prefixes of 8, 21, 34 and more bytes, each cutting the archive short at a different place.
  for (size_t cut = 8; cut < good->length(); cut += 13) bad.push_back(good->subdataWithRange(Range{0, cut}));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    // Every bad input must raise from the plain reader, and give null plus an error from the
    // secure one.
    EXPECT_THROW(KeyedUnarchiver::unarchiveObjectWithData(bad[i]), rt::Exception);
    Ref<Error> error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(noteClasses(), bad[i], &error));
    EXPECT_TRUE(error);
  }
  // Damaged bytes give an object, an exception or an error; never a crash.
  for (size_t at = 8; at < good->length(); ++at) {
    auto damaged = MutableData::create(good->bytes(), good->length());
    damaged->mutableBytes()[at] ^= 0x5A;
    try {
      KeyedUnarchiver::unarchiveObjectWithData(damaged);
    } catch (const rt::Exception&) {
    }
    Ref<Error> error;
    Id value = KeyedUnarchiver::unarchivedObjectOfClasses(noteClasses(), damaged, &error);
    EXPECT_TRUE(value || error) << at;
  }
}

namespace {

// An archive whose second object is what `add` puts at object 12 onward.
std::string craftedArchive(const std::function<void(testsupport::CraftedBinaryPlist&)>& add) {
  // Objects are numbered in the order they are added: 0 is the top dictionary, 1 to 5 the key
  // strings and the format name, 6 the version, 7 the $top dictionary, 8 the $objects array, 9
  // 'root', 10 the uid and 11 '$null'.
  testsupport::CraftedBinaryPlist list;
  // A binary plist dictionary lists its key references, then its value references: keys 1 to 4,
  // values 5 to 8.
  list.dictionary({1, 2, 3, 4, 5, 6, 7, 8});
  for (const char* key : {"$format", "$version", "$top", "$objects", "kd.keyed-archive"}) list.ascii(key);
  list.integer(1);
  list.dictionary({9, 10});
  // $objects holds '$null' and the object at 12, which the uid 1 under 'root' points to.
  list.array({11, 12});
  list.ascii("root");
  list.uid(1);
  list.ascii("$null");
  add(list);
  return list.bytes();
}

}  // namespace

// An archive's list is read with each shared object made once and its nesting bounded: a list
// that copied per reference would be 2^40 arrays costs its own size, and is then refused as
// an archive; one nested 100,000 deep is refused as the list is checked.
TEST(KeyedArchiving, SharedOrDeepListsAreRefusedAtOnce) {
  struct Case {
    const char* name;
    std::function<void(testsupport::CraftedBinaryPlist&)> add;
    const char* why;  // null: decodes
  } cases[] = {
      {"a string", [](auto& list) { list.ascii("hello"); }, nullptr},
      {"arrays referring twice to the next, 40 levels",
       [](auto& list) {
         // Arrays 12 to 51, each naming the next one twice, then an empty array at 52. Expanding
         // every reference would give 2^40 leaves.
         for (uint64_t i = 12; i < 52; ++i) list.array({i + 1, i + 1});
         list.array({});
       },
       "malformed object"},
      {"100,000 nested arrays",
       [](auto& list) {
         // Arrays 12 to 100,011, each holding the next, ending in an empty array at 100,012.
         for (uint64_t i = 12; i < 100012; ++i) list.array({i + 1});
         list.array({});
       },
       "Too many nested"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = craftedArchive(c.add);
    Ref<Error> error;
    Id value = KeyedUnarchiver::unarchivedObjectOfClasses(noteClasses(), Data::create(std::string_view(bytes)), &error);
    if (!c.why) {
      // The control case: a well-formed crafted archive decodes to its string.
      EXPECT_TRUE(value && value->isEqual(box(String("hello")))) << debugOf(error);
      continue;
    }
    EXPECT_FALSE(value);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CoderReadCorruptError);
    EXPECT_TRUE(debugOf(error).contains(c.why)) << debugOf(error);
  }
}

namespace {

// Rewrites in both directions: on encode it swaps any object equal to the string "secret" for
// "redacted", and on decode it multiplies numbers by ten. It counts both.
class Redactor : public Object, public KeyedArchiverDelegate, public KeyedUnarchiverDelegate {
  RT_CLASS(Redactor, Object)
 public:
  int encoded = 0;
  int decoded = 0;
  Id willEncodeObject(KeyedArchiver&, const Id& object) override {
    // Matches by equality, not by identity, so every equal string is replaced.
    if (object->isEqual(box(String("secret")))) return box(String("redacted"));
    return object;
  }
  void didEncodeObject(KeyedArchiver&, const Id&) override { ++encoded; }
  Id didDecodeObject(KeyedUnarchiver&, const Id& object) override {
    ++decoded;
    if (auto n = rt::as<Number>(object)) return Number::numberWithLongLong(n->integerValue() * 10);
    return object;
  }
};
RT_IMPLEMENT(Redactor) {}

}  // namespace

TEST(KeyedArchiving, DelegatesSubstitute) {
  auto delegate = rt::make<Redactor>();
  auto archiver = rt::make<KeyedArchiver>(true);
  archiver->setDelegate(delegate);
  auto secret = box(String("secret"));
  archiver->encodeObject(Array::create({secret, Number::numberWithInt(4), secret}), "root");
  Ref<Data> data = archiver->encodedData();
  EXPECT_EQ(delegate->encoded, 3);  // the array, the string once, the number

  Ref<Error> error;
  auto u = KeyedUnarchiver::createForReadingFromData(data, &error);
  ASSERT_TRUE(u);
  u->setDelegate(delegate);
  auto back = rt::as<Array>(
      u->decodeObjectOfClasses({Array::classObject(), StringObject::classObject(), Number::classObject()}, "root"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->objectAtIndex(0)->description(), String("redacted"));
  // Both slots named the same object, so both decode to one redacted string.
  EXPECT_EQ(back->objectAtIndex(2).get(), back->objectAtIndex(0).get());
  // Stored as 4 and turned into 40 by the delegate on decode.
  EXPECT_EQ(rt::as<Number>(back->objectAtIndex(1))->integerValue(), 40);
  EXPECT_EQ(delegate->decoded, 3);
}

namespace {

// Answers nil for one object.
class ArchTestDropper : public Object, public KeyedArchiverDelegate {
  RT_CLASS(ArchTestDropper, Object)
 public:
  Id dropped;
  // Answers nil where object == dropped; every other object passes through unchanged.
  Id willEncodeObject(KeyedArchiver&, const Id& object) override { return object == dropped ? nullptr : object; }
};
RT_IMPLEMENT(ArchTestDropper) {}

}  // namespace

// A delegate answering nil for a member of an array, a set or a dictionary (key or value) makes
// the archiver refuse, saying why, and leaves it whole: no container can hold nil. Where nil can
// stand (a class's member under its key, a URL's base, an error's information) the archive reads
// back with nil there. Archivers plain and secure.
TEST(KeyedArchiving, ADelegatesNilIsRefusedInAContainerAndWrittenWhereNilCanStand) {
  // gone is the object each container case drops; kept stays.
  const Id gone = box(String("gone")), kept = box(String("kept"));
  auto note = rt::make<ArchTestNote>();
  note->title = "note";
  note->next = rt::make<ArchTestNote>();
  auto base = URL::URLWithString("https://example.com/a/");
  // Its userInfo is the dropped object in the error case; kept serves as both key and value.
  auto failure = Error::create("domain", 3, Dictionary::create({{kept, kept}}));
  struct Case {
    const char* name;
    Id root, dropped;
    const char* why;  // null: it reads back, as `readsBack` says
    // Checks the decoded root where nil was written in place of the dropped object.
    std::function<bool(const Id&)> readsBack;
  };
  const Case cases[] = {
      {"array member", Array::create({kept, gone}), gone,
       "NSArray cannot hold nil: the archiver's delegate replaced one of its members with nil", nullptr},
      {"mutable set member", MutableSet::create({gone, kept}), gone,
       "NSMutableSet cannot hold nil: the archiver's delegate replaced one of its members with nil", nullptr},
      {"dictionary key", Dictionary::create({{gone, kept}}), gone,
       "NSDictionary cannot hold nil: the archiver's delegate replaced one of its keys with nil", nullptr},
      {"mutable dictionary value, in an array", Array::create({MutableDictionary::create({{kept, gone}})}), gone,
       "NSMutableDictionary cannot hold nil: the archiver's delegate replaced one of its values with nil", nullptr},
      {"a class's member", note, note->next, nullptr,
       [](const Id& back) {
         auto n = rt::as<ArchTestNote>(back);
         return n && n->title == String("note") && !n->next;
       }},
      {"a URL's base", URL::URLWithString("b/c", base), base, nullptr,
       [](const Id& back) {
         auto url = rt::as<URL>(back);
         return url && url->relativeString() == String("b/c") && !url->baseURL();
       }},
      {"an error's information", failure, failure->userInfo(), nullptr,
       [](const Id& back) {
         auto error = rt::as<Error>(back);
         return error && error->code() == 3 && error->userInfo()->count() == 0;
       }},
  };
  for (const Case& c : cases) {
    for (const bool secure : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (secure ? ", secure" : ", plain"));
      // A fresh dropper and archiver for each run, so one run's refusal does not carry into the
      // next.
      auto dropper = rt::make<ArchTestDropper>();
      dropper->dropped = c.dropped;
      auto archiver = rt::make<KeyedArchiver>(secure);
      archiver->setDelegate(dropper);
      std::string why;
      try {
        // Encoding the root either succeeds or raises with the refusal reason.
        archiver->encodeObject(c.root, "root");
      } catch (const rt::Exception& e) {
        why = e.reason().utf8();
      }
      // Written after the possible refusal, showing the archiver still encodes and the archive
      // still reads.
      archiver->encodeObject(box(String("after")), "other");
      Ref<Error> error;
      auto u = KeyedUnarchiver::createForReadingFromData(archiver->encodedData(), &error);
      ASSERT_TRUE(u) << debugOf(error);
      auto other = u->decodeObjectOfClass<StringObject>("other");
      EXPECT_TRUE(other && other->string() == String("after")) << debugOf(u->error());
      if (c.why) {
        EXPECT_EQ(why, c.why);
        // A refused root leaves no "root" key behind.
        EXPECT_FALSE(u->containsValueForKey("root"));
        continue;
      }
      EXPECT_EQ(why, "");
      // Names the classes of the three roots where nil can stand; readsBack checks that nil
      // appears where the dropped object was.
      Id back = u->decodeObjectOfClasses({ArchTestNote::classObject(), URL::classObject(), Error::classObject()}, "root");
      EXPECT_TRUE(c.readsBack(back)) << debugOf(u->error());
    }
  }
}

}  // namespace fd
