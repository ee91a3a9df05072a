/*
 * Exercises the property-list writer and reader through their public calls: values built in memory
 * are written as XML or binary and read back, and binary lists hand-built with the test builder
 * probe how the reader treats shared objects, nesting depth and loops. The helpers at the top
 * build a sample dictionary, read data while expecting success, craft and walk chains of shared
 * containers, pull the debug text out of an error, and write bytes into a per-process temporary
 * directory. Failing cases check the error's domain, code and debug text, so the wording of those
 * messages is part of what is tested. One test runs python3's plistlib through std::system and
 * needs it on the path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/foundation/Foundation.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "tests/support/CraftedBinaryPlist.h"

namespace fd {

namespace {

// Builds a fresh dictionary on each call, holding a string with non-ASCII and XML-special
// characters, a negative and the largest int64, a double, both booleans, a date, data with a zero
// and a 0xff byte, and nested empty containers; tests compare against a second call, so only
// equality is checked, never identity.
Ref<Dictionary> sample() {
  return Dictionary::withStrings({
      {"name", box(String("街道 <&> \"news\""))},
      {"count", Number::numberWithLongLong(-42)},
      {"big", Number::numberWithLongLong(std::numeric_limits<int64_t>::max())},
      {"ratio", Number::numberWithDouble(0.1)},
      {"on", Number::numberWithBool(true)},
      {"off", Number::numberWithBool(false)},
      {"when", Date::dateWithTimeIntervalSinceReferenceDate(123456789)},
      {"blob", Data::create(std::string_view("\x00\x01\xff", 3))},
      {"list", Array::create({box(String("a")), Number::numberWithInt(1), Array::create(), Dictionary::create()})},
  });
}

// Reads with the given options, reports the detected format through the optional pointer, and
// fails the current test without stopping it when nothing comes back; the possibly null value is
// still returned so callers can assert on it.
Id readBack(const Ref<Data>& data, uint32_t options = PropertyListImmutable, PropertyListFormat* format = nullptr) {
  Ref<Error> error;
  Id value = PropertyListSerialization::propertyListWithData(data, options, format, &error);
  EXPECT_TRUE(value) << (error ? error->description().utf8() : "");
  return value;
}

// Containers 0..levels-1, each referring `fanout` times to the next (a dictionary under as
// many keys), then an empty array or `dataBytes` of data. Stored once each, they spell a tree
// of fanout^levels leaves.
std::string sharedChain(unsigned levels, unsigned fanout, bool dictionaries, size_t dataBytes) {
  // Object i is the container at level i, object `levels` is the leaf, and any keys follow it; for
  // levels 2, fanout 2 with dictionaries: objects 0 and 1 are dictionaries with keys 3 and 4 and
  // values {1,1} and {2,2}, object 2 is an empty array, objects 3 and 4 are the strings "a" and
  // "b".
  testsupport::CraftedBinaryPlist list;
  // Keys are numbered after every container and the one leaf, which together take numbers 0 to
  // levels.
  const uint64_t firstKey = levels + 1;
  for (unsigned i = 0; i < levels; ++i) {
    std::vector<uint64_t> refs;
    // A dictionary's references list all keys first, then all values, in the same order.
    if (dictionaries)
      for (unsigned k = 0; k < fanout; ++k) refs.push_back(firstKey + k);
    // Every value reference points at the same next object, so the stored list stays small however
    // large the expanded tree is.
    refs.insert(refs.end(), fanout, i + 1);
    if (dictionaries) list.dictionary(refs);
    else list.array(refs);
  }
  if (dataBytes) list.data(dataBytes);
  else list.array({});
  // Keys are single letters from 'a' up; the dictionary case here uses fanout 2, giving "a" and
  // "b".
  if (dictionaries)
    for (unsigned k = 0; k < fanout; ++k) list.ascii(std::string(1, char('a' + k)));
  return list.bytes();
}

// Follows the first reference `levels` times, checking each container holds `fanout`
// references to one object, down to the last object.
void expectSharedChain(const Id& top, unsigned levels, unsigned fanout, size_t dataBytes) {
  // Walks down through the first child only, since every child at a level is required to be that
  // same object.
  Id at = top;
  for (unsigned i = 0; i < levels; ++i) {
    std::vector<Id> children;
    if (auto a = rt::as<Array>(at)) {
      auto items = a->objects();
      children.assign(items.begin(), items.end());
    } else if (auto d = rt::as<Dictionary>(at)) {
      // Values come back as a copy, so `children` owns its references whatever the dictionary does
      // later.
      children = d->values().copy();
    }
    // A failed ASSERT here returns from this helper only; the calling test then continues with its
    // next statement.
    ASSERT_EQ(children.size(), fanout) << "level " << i;
    // Comparing raw pointers, not equality, proves that the reader kept one shared object instead
    // of copying it per reference.
    EXPECT_EQ(children.front().get(), children.back().get()) << "level " << i;
    at = children.front();
  }
  if (dataBytes) {
    auto data = rt::as<Data>(at);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), dataBytes);
  } else {
    auto last = rt::as<Array>(at);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count(), 0u);
  }
}

// Returns an empty string for a null error or a missing debug entry, so callers can stream it into
// messages and search it without checks.
std::string plistDebug(const Ref<Error>& error) {
  if (!error) return "";
  auto debug = stringValue(error->userInfo()->objectForKey(String(NSDebugDescriptionErrorKey)));
  return debug ? debug->utf8() : "";
}

// With `closed` false only the opening tags are emitted, which the unclosed-array case uses; an
// empty `close` gives the same for text embedded in other tags.
std::string repeatedTags(std::string_view open, std::string_view close, size_t levels, bool closed = true) {
  std::string out;
  for (size_t i = 0; i < levels; ++i) out += open;
  if (closed)
    for (size_t i = 0; i < levels; ++i) out += close;
  return out;
}

// `levels` arrays, each holding the next.
std::string binaryChain(size_t levels) {
  testsupport::CraftedBinaryPlist list;
  // Array i refers only to array i+1 and the last is empty, so binaryChain(513) nests 513 arrays
  // with the top one at depth 0.
  for (size_t i = 0; i < levels; ++i) list.array(i + 1 < levels ? std::vector<uint64_t>{i + 1} : std::vector<uint64_t>{});
  return list.bytes();
}

// The tags sit inside a bare plist element, with no XML declaration or doctype, so the reader must
// accept that form too.
std::string xmlChain(size_t levels) { return "<plist>" + repeatedTags("<array>", "</array>", levels) + "</plist>"; }

// Holds a directory named from the process id, created on construction and removed with all its
// files on destruction; two alive at once in one process would share the same path.
class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() / ("kd-plist-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before its path is returned.
  std::string file(const std::string& name, std::string_view bytes) const {
    std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

// Each format writes the sample, reads it back, and checks both the detected format and the
// individual number and date kinds.
TEST(PropertyListSerialization, RoundTripsInBothFormats) {
  for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
    SCOPED_TRACE(format);
    Ref<Error> error;
    Ref<Data> data = PropertyListSerialization::dataWithPropertyList(sample(), format, 0, &error);
    ASSERT_TRUE(data) << error->description();
    // Starts from a format neither case uses, so the equality below shows the reader really wrote
    // the format out.
    PropertyListFormat found = PropertyListOpenStepFormat;
    auto back = rt::as<Dictionary>(readBack(data, PropertyListImmutable, &found));
    ASSERT_TRUE(back);
    EXPECT_EQ(found, format);
    EXPECT_TRUE(back->isEqual(sample().get())) << back->description();
    // These checks go past isEqual: a boolean must stay a boolean and a double must stay floating
    // point after the round trip.
    EXPECT_TRUE(rt::as<Number>(back->objectForKey("on"))->isBool());
    EXPECT_TRUE(rt::as<Number>(back->objectForKey("ratio"))->isFloatingPoint());
    EXPECT_EQ(rt::as<Number>(back->objectForKey("count"))->integerValue(), -42);
    EXPECT_DOUBLE_EQ(rt::as<Date>(back->objectForKey("when"))->timeIntervalSinceReferenceDate(), 123456789);
  }
  // Dates before the reference date survive too; binary lists keep fractions of a second, XML
  // holds whole seconds, rounded down.
  auto precise = Array::create({Date::dateWithTimeIntervalSinceReferenceDate(-86400 * 365),
                                Date::dateWithTimeIntervalSinceReferenceDate(1234.25),
                                Date::dateWithTimeIntervalSinceReferenceDate(-0.5)});
  // What XML keeps of `precise`: 1234.25 becomes 1234 and -0.5 becomes -1, since rounding goes
  // down, while the whole year before the reference date is unchanged.
  auto whole = Array::create({Date::dateWithTimeIntervalSinceReferenceDate(-86400 * 365),
                              Date::dateWithTimeIntervalSinceReferenceDate(1234),
                              Date::dateWithTimeIntervalSinceReferenceDate(-1)});
  for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
    SCOPED_TRACE(format);
    Ref<Data> data = PropertyListSerialization::dataWithPropertyList(precise, format, 0, nullptr);
    ASSERT_TRUE(data);
    auto back = rt::as<Array>(readBack(data));
    ASSERT_TRUE(back);
    // Binary lists must return `precise` exactly; XML must return the truncated `whole`.
    const auto& expected = format == PropertyListXMLFormat ? whole : precise;
    EXPECT_TRUE(back->isEqual(expected.get())) << back->description();
  }
}

// Checks only the leading signature of each output and the plist element of the XML, not the full
// layout.
TEST(PropertyListSerialization, FormatsAreTheRealOnes) {
  Ref<Data> xml = PropertyListSerialization::dataWithPropertyList(sample(), PropertyListXMLFormat, 0, nullptr);
  Ref<Data> binary = PropertyListSerialization::dataWithPropertyList(sample(), PropertyListBinaryFormat, 0, nullptr);
  ASSERT_TRUE(xml && binary);
  EXPECT_TRUE(xml->view().starts_with("<?xml"));
  EXPECT_NE(xml->view().find("<plist version=\"1.0\">"), std::string_view::npos);
  EXPECT_TRUE(binary->view().starts_with("bplist00"));
}

// Hand-written XML with a declaration, doctype, non-ASCII text, an integer, real, boolean, date
// and base64 data must read into the matching objects.
TEST(PropertyListSerialization, ReadsHandWrittenXML) {
  const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<array>
  <dict><key>title</key><string>首页</string><key>id</key><integer>7</integer></dict>
  <real>2.5</real>
  <true/>
  <date>2001-01-02T00:00:00Z</date>
  <data>aGVsbG8=</data>
</array>
</plist>)";
  auto list = rt::as<Array>(readBack(Data::create(std::string_view(text))));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count(), 5u);
  auto item = rt::as<Dictionary>(list->objectAtIndex(0));
  EXPECT_EQ(item->objectForKey("title")->description(), String("首页"));
  EXPECT_EQ(rt::as<Number>(item->objectForKey("id"))->integerValue(), 7);
  EXPECT_DOUBLE_EQ(rt::as<Number>(list->objectAtIndex(1))->doubleValue(), 2.5);
  EXPECT_TRUE(rt::as<Number>(list->objectAtIndex(2))->isBool());
  // The date is one day after the reference date of 2001-01-01, hence 86400 seconds.
  EXPECT_DOUBLE_EQ(rt::as<Date>(list->objectAtIndex(3))->timeIntervalSinceReferenceDate(), 86400);
  EXPECT_EQ(rt::as<Data>(list->objectAtIndex(4))->view(), "hello");
}

// Each option maps to whether containers and leaves should come back as their mutable classes;
// immutable reading must give neither.
TEST(PropertyListSerialization, MutabilityOptions) {
  Ref<Data> data = PropertyListSerialization::dataWithPropertyList(sample(), PropertyListBinaryFormat, 0, nullptr);
  struct Case {
    uint32_t options;
    bool containers, leaves;
  };
  // Containers are checked on the root dictionary and the nested list, leaves on the string and
  // the data.
  const Case cases[] = {{PropertyListImmutable, false, false},
                        {PropertyListMutableContainers, true, false},
                        {PropertyListMutableContainersAndLeaves, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    auto root = rt::as<Dictionary>(readBack(data, c.options));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->isKindOfClass(MutableDictionary::classObject()), c.containers);
    EXPECT_EQ(root->objectForKey("list")->isKindOfClass(MutableArray::classObject()), c.containers);
    EXPECT_EQ(root->objectForKey("name")->isKindOfClass(MutableStringObject::classObject()), c.leaves);
    EXPECT_EQ(root->objectForKey("blob")->isKindOfClass(MutableData::classObject()), c.leaves);
  }
}

// Each case pairs an unwritable value with a phrase that the debug text must contain, tried in
// both formats.
TEST(PropertyListSerialization, InvalidObjectsAreWriteErrors) {
  struct Case {
    const char* name;
    Id value;
    const char* why;
  };
  const Case cases[] = {
      {"null object", Array::create({Null::null()}), "'NSNull'"},
      {"url", Dictionary::withStrings({{"u", URL::URLWithString("http://a/")}}), "'NSURL'"},
      {"number key", Dictionary::create({{Number::numberWithInt(1), box(String("x"))}}), "non-string key"},
      {"nil", nullptr, "'nil'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
      Ref<Error> error;
      EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(c.value, format, 0, &error));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), String(NSCocoaErrorDomain));
      EXPECT_EQ(error->code(), PropertyListWriteInvalidError);
      auto debug = stringValue(error->userInfo()->objectForKey(String(NSDebugDescriptionErrorKey)));
      EXPECT_TRUE(debug && debug->contains(String(c.why))) << (debug ? debug->utf8() : "");
      // propertyListIsValid must refuse exactly what the writer refuses.
      EXPECT_FALSE(PropertyListSerialization::propertyListIsValid(c.value, format));
    }
  }
  // The sample is valid as XML but the OpenStep format is refused for writing, both by the
  // validity check and by the writer.
  EXPECT_TRUE(PropertyListSerialization::propertyListIsValid(sample(), PropertyListXMLFormat));
  EXPECT_FALSE(PropertyListSerialization::propertyListIsValid(sample(), PropertyListOpenStepFormat));
  EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(sample(), PropertyListOpenStepFormat, 0, nullptr));
}

// Null data, empty data, plain text, an XML dictionary left with a key and no value, and prefixes
// of real output must all give a corrupt-read error in the Cocoa domain.
TEST(PropertyListSerialization, MalformedDataIsAReadError) {
  Ref<Data> binary = PropertyListSerialization::dataWithPropertyList(sample(), PropertyListBinaryFormat, 0, nullptr);
  Ref<Data> xml = PropertyListSerialization::dataWithPropertyList(sample(), PropertyListXMLFormat, 0, nullptr);
  std::vector<Ref<Data>> bad = {nullptr, Data::create(), Data::create(std::string_view("not a plist")),
                                Data::create(std::string_view("<plist><dict><key>a</key></plist>"))};
  // Binary output is cut at several lengths, the shortest leaving the eight-byte signature plus
  // one byte; the XML cuts end mid-document.
  for (size_t cut : {9, 20, 60, 120}) bad.push_back(binary->subdataWithRange(Range{0, cut}));
  for (size_t cut : {40, 200, 400}) bad.push_back(xml->subdataWithRange(Range{0, cut}));
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    Ref<Error> error;
    EXPECT_FALSE(PropertyListSerialization::propertyListWithData(bad[i], 0, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), String(NSCocoaErrorDomain));
    EXPECT_EQ(error->code(), PropertyListReadCorruptError);
  }
}

// Inputs the fuzzers found; each once crashed or hung the reader.
TEST(PropertyListSerialization, FuzzedInputsAreReadErrors) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"binary dictionary whose key is a number",
       std::string(
      "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x06\x02\x07\x69\x00\x00\x00\x04\x05\x10\x5b\x22\x00\x00"
      "\x00\x00\x00\x00\x00\x4c\x62\x79\x74\x65\x73\x08\x0d\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfe"
      "\x0e\x00\x00\x00\x08\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x23",
           104)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Error> error;
    // Only the error code is checked here, not the domain or the debug text.
    EXPECT_FALSE(PropertyListSerialization::propertyListWithData(Data::create(std::string_view(c.bytes)),
                                                                 PropertyListMutableContainers, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListReadCorruptError);
  }
}

// Reading each shared object once is what keeps these small; copied per reference they are
// 2^40 (or 14^8) objects, or 2 GB of data.
TEST(PropertyListSerialization, SharedObjectsAreReadOnceAndWrittenBackOnce) {
  // Each case describes one chain for sharedChain; the table's numbers set how large the expanded
  // tree would be.
  struct Case {
    const char* name;
    unsigned levels, fanout;
    bool dictionaries;
    size_t dataBytes;
  } cases[] = {
      {"arrays referring twice, 40 levels", 40, 2, false, 0},
      {"arrays referring 14 times, 8 levels", 8, 14, false, 0},
      {"dictionaries referring twice, 40 levels", 40, 2, true, 0},
      {"1 MB of data referred to 2,000 times", 1, 2000, false, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The crafted list stores each container once, so even the 40-level cases are a few hundred
    // bytes.
    const std::string bytes = sharedChain(c.levels, c.fanout, c.dictionaries, c.dataBytes);
    Id top = readBack(Data::create(std::string_view(bytes)));
    ASSERT_TRUE(top);
    expectSharedChain(top, c.levels, c.fanout, c.dataBytes);

    Ref<Error> error;
    Ref<Data> written = PropertyListSerialization::dataWithPropertyList(top, PropertyListBinaryFormat, 0, &error);
    ASSERT_TRUE(written) << plistDebug(error);
    // Writing back must not grow the list, which holds only if every shared object is again
    // written once.
    EXPECT_LE(written->length(), bytes.size());
    expectSharedChain(readBack(written), c.levels, c.fanout, c.dataBytes);

    // Mutable objects must be copies, and XML spells every reference out: both refused.
    error = nullptr;
    // With mutable leaves every object would have to be a distinct copy, so the reader refuses the
    // shared list.
    EXPECT_FALSE(PropertyListSerialization::propertyListWithData(Data::create(std::string_view(bytes)),
                                                                 PropertyListMutableContainersAndLeaves, nullptr,
                                                                 &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListReadCorruptError);
    EXPECT_NE(plistDebug(error).find("shares its objects"), std::string::npos) << plistDebug(error);
    error = nullptr;
    // XML has no references, so writing the shared tree as XML is refused with a write error.
    EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(top, PropertyListXMLFormat, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListWriteInvalidError);
    EXPECT_NE(plistDebug(error).find("shares its objects"), std::string::npos) << plistDebug(error);
  }
}

// Mutable containers are copied per reference, but the numbers in them stay shared, so only
// the containers count toward the bound on copies: one array of ten two-element arrays,
// referred to 20,000 times, makes 220,001 containers from a 20 KB list.
TEST(PropertyListSerialization, MutableCopiesCountContainersNotSharedNumbers) {
  // Object 0 is an array of 20,000 references to object 1, object 1 holds objects 2 to 11, each of
  // those is the pair {12, 13}, and 12 and 13 are the integers 7 and 200; 1 + 20,000 × 11 gives
  // the 220,001 containers.
  const uint64_t references = 20000;
  testsupport::CraftedBinaryPlist list;
  list.array(std::vector<uint64_t>(references, 1));
  std::vector<uint64_t> pairs;
  for (uint64_t i = 0; i < 10; ++i) pairs.push_back(2 + i);
  list.array(pairs);
  for (uint64_t i = 0; i < 10; ++i) list.array({12, 13});
  list.integer(7);
  list.integer(200);
  const std::string bytes = list.bytes();
  for (uint32_t options : {PropertyListMutableContainers, PropertyListMutableContainersAndLeaves}) {
    SCOPED_TRACE(options);
    auto top = rt::as<MutableArray>(readBack(Data::create(std::string_view(bytes)), options));
    ASSERT_TRUE(top);
    // Both mutable options must read this list, with all 20,000 references present.
    ASSERT_EQ(top->count(), references);
    auto first = rt::as<MutableArray>(top->objectAtIndex(0));
    auto last = rt::as<MutableArray>(top->objectAtIndex(references - 1));
    ASSERT_TRUE(first && last);
    // The first and last references come back as distinct mutable arrays, one copy per reference.
    EXPECT_NE(first.get(), last.get());
    ASSERT_EQ(last->count(), 10u);
    auto pair = rt::as<MutableArray>(last->objectAtIndex(9));
    ASSERT_TRUE(pair);
    // Index 1 of the last pair is object 13, so the shared integer 200 must be reached through the
    // copies.
    EXPECT_EQ(rt::as<Number>(pair->objectAtIndex(1))->integerValue(), 200);
  }
  // The bound itself stays: the same shape one level deeper is 2.2 million containers.
  testsupport::CraftedBinaryPlist deeper;
  // Here 20,000 references reach object 1, each of its 10 reaches object 2, each of its 10 reaches
  // object 3, the pair: 1 + 20,000 + 200,000 + 2,000,000 containers, past the bound.
  deeper.array(std::vector<uint64_t>(references, 1));
  deeper.array(std::vector<uint64_t>(10, 2));
  deeper.array(std::vector<uint64_t>(10, 3));
  deeper.array({4, 4});
  deeper.integer(7);
  Ref<Error> error;
  EXPECT_FALSE(PropertyListSerialization::propertyListWithData(Data::create(std::string_view(deeper.bytes())),
                                                               PropertyListMutableContainers, nullptr, &error));
  // Only the debug text is checked; a null error gives an empty string and fails this check.
  EXPECT_NE(plistDebug(error).find("shares its objects"), std::string::npos) << plistDebug(error);
}

TEST(PropertyListSerialization, NestingAndCyclesAreJudgedWithoutRecursion) {
  // 100,000 opening tags inside a comment, and below in CDATA text, are not nesting and must read
  // without error.
  const std::string deepInComment =
      "<plist><array><!-- " + repeatedTags("<array>", "", 100000) + " --><string>x</string></array></plist>";
  const std::string deepInText =
      "<plist><array><string><![CDATA[" + repeatedTags("<array>", "", 100000) + "]]></string></array></plist>";
  // One array whose references are the string 1 and itself, object 0.
  testsupport::CraftedBinaryPlist selfHolding;
  selfHolding.array({1, 0});
  selfHolding.ascii("x");
  // A dictionary whose value is array 1, which in turn holds the dictionary, object 0.
  testsupport::CraftedBinaryPlist loop;
  loop.dictionary({2, 1});
  loop.array({0});
  loop.ascii("k");
  struct Case {
    const char* name;
    std::string bytes;
    // A null `why` marks a case that must read; otherwise the debug text must contain it.
    const char* why;  // null: read
  } cases[] = {
      {"binary, 513 levels (the deepest at 512)", binaryChain(513), nullptr},
      {"binary, 514 levels", binaryChain(514), "Too many nested"},
      {"binary, 100,000 levels", binaryChain(100000), "Too many nested"},
      {"XML, 513 levels", xmlChain(513), nullptr},
      {"XML, 514 levels", xmlChain(514), "Too many nested"},
      {"XML, 200,000 unclosed arrays", repeatedTags("<array>", "", 200000, false), "Too many nested"},
      {"XML, 1,000,000 closed arrays", xmlChain(1000000), "Too many nested"},
      {"XML, deep tags inside a comment", deepInComment, nullptr},
      {"XML, deep tags inside text", deepInText, nullptr},
      {"binary array holding itself", selfHolding.bytes(), "holds itself"},
      {"binary dictionary holding itself through an array", loop.bytes(), "holds itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is read immutably and with mutable leaves, so the depth and loop checks hold on
    // both paths.
    for (uint32_t options : {PropertyListImmutable, PropertyListMutableContainersAndLeaves}) {
      Ref<Error> error;
      Id value = PropertyListSerialization::propertyListWithData(Data::create(std::string_view(c.bytes)), options,
                                                                 nullptr, &error);
      if (!c.why) {
        EXPECT_TRUE(value) << plistDebug(error);
        continue;
      }
      EXPECT_FALSE(value);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), PropertyListReadCorruptError);
      EXPECT_NE(plistDebug(error).find(c.why), std::string::npos) << plistDebug(error);
    }
  }
}

// Loops of containers held by nothing but the container before them in the loop, bar the one
// the way in reaches first (held by that way too, and by nothing else); and the same containers
// unlooped, each held once, written whole.
TEST(PropertyListSerialization, LoopsOfContainersHeldOnceAreRefusedAndChainsWritten) {
  // For length 1 the array holds itself directly; for longer lengths the loop alternates
  // dictionaries under "next" and arrays back to the first array.
  for (int length : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(length) + " containers in the loop");
    // A weak reference keeps the loop reachable after the scope without holding it, so it can be
    // broken later.
    Weak<MutableArray> entry;
    Id top;
    {
      auto first = MutableArray::create({box(String("entry"))});
      Id next = first;
      for (int i = 0; i < length - 1; ++i)
        next = i % 2 ? Id(Array::create({next})) : Id(Dictionary::withStrings({{"next", next}}));
      first->addObject(next);  // closes the loop
      // The loop is reached only through a dictionary entry under "in", so the refusal must come
      // from following references, not from the root.
      top = Array::create({Dictionary::withStrings({{"in", first}})});
      entry = first;
    }
    for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
      Ref<Error> error;
      EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(top, format, 0, &error));
      EXPECT_NE(plistDebug(error).find("holds itself"), std::string::npos) << plistDebug(error);
      EXPECT_FALSE(PropertyListSerialization::propertyListIsValid(top, format));
    }
    if (auto loop = entry.lock()) loop->removeLastObject();  // unloops, so that the chain is freed

    // The same alternating shape without a loop, ending in the string "end", must write in both
    // formats and read back equal.
    Id chain = box(String("end"));
    for (int i = 0; i < length; ++i)
      chain = i % 2 ? Id(Array::create({chain})) : Id(Dictionary::withStrings({{"next", chain}}));
    for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
      auto data = PropertyListSerialization::dataWithPropertyList(Array::create({chain, box(String("after"))}), format,
                                                                  0, nullptr);
      ASSERT_TRUE(data);
      Id back = PropertyListSerialization::propertyListWithData(data, PropertyListImmutable, nullptr, nullptr);
      EXPECT_TRUE(back && back->isEqual(Array::create({chain, box(String("after"))}).get()));
    }
  }
}

// The binary writer stores a shared object once; another reader reads what it writes and
// writes what it read back, and reading makes mutable containers distinct again.
TEST(PropertyListSerialization, SharedValuesRoundTripThroughBothWriters) {
  // One mutable dictionary appears twice at the top and once inside an array, and one long string
  // appears twice, to test what the binary writer stores once.
  auto shared = MutableDictionary::create({{box(String("k")), box(String("v"))}});
  auto text = box(String("a street name longer than fifteen characters"));
  std::vector<Id> numbers;  // past 256 objects, references take two bytes
  // Values run from -20,000 to 29,880,897, so the numbers need more than one byte and include
  // negatives.
  for (int i = 0; i < 300; ++i) numbers.push_back(Number::numberWithLongLong(int64_t(i) * 100003 - 20000));
  auto value = Array::create({shared, shared, text, text, Array::create({shared}), sample(), Array::create(numbers)});
  Ref<Data> ours = PropertyListSerialization::dataWithPropertyList(value, PropertyListBinaryFormat, 0, nullptr);
  ASSERT_TRUE(ours);

  auto same = rt::as<Array>(readBack(ours));
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->isEqual(value.get())) << same->description();
  // An immutable read keeps the two top references as one object.
  EXPECT_EQ(same->objectAtIndex(0).get(), same->objectAtIndex(1).get());

  auto copies = rt::as<Array>(readBack(ours, PropertyListMutableContainers));
  ASSERT_TRUE(copies);
  auto first = rt::as<MutableDictionary>(copies->objectAtIndex(0));
  auto second = rt::as<MutableDictionary>(copies->objectAtIndex(1));
  ASSERT_TRUE(first && second);
  // Changing the first mutable copy leaves the second equal to the original, showing the copies
  // are distinct.
  first->setObjectForKey(box(String("w")), box(String("k")));
  EXPECT_TRUE(second->isEqual(shared.get()));

  // Another reader (python3's plistlib) reads what we wrote and writes it back its own way.
  TempDir dir;
  const std::string ourFile = dir.file("ours.bplist", ours->view());
  const std::string theirFile = ourFile + ".theirs";
  // plistlib loads our file and dumps it again as binary; the two paths are passed as shell
  // arguments in single quotes.
  const std::string command = "python3 -c \"import plistlib, sys\n"
                              "value = plistlib.load(open(sys.argv[1], 'rb'))\n"
                              "open(sys.argv[2], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))\" '" +
                              ourFile + "' '" + theirFile + "'";
  // A nonzero exit status, including python3 being absent, fails the test here.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(theirFile, std::ios::binary);
  const std::string rewritten((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(rewritten.starts_with("bplist00"));
  auto back = readBack(Data::create(std::string_view(rewritten)));
  EXPECT_TRUE(back && back->isEqual(value.get())) << (back ? back->description().utf8() : "");

  // A mutable array holding an array that holds it, refused in both formats with "holds itself".
  auto loop = MutableArray::create({box(String("x"))});
  loop->addObject(Array::create({loop}));
  for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
    Ref<Error> error;
    EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(loop, format, 0, &error));
    EXPECT_NE(plistDebug(error).find("holds itself"), std::string::npos) << plistDebug(error);
    EXPECT_FALSE(PropertyListSerialization::propertyListIsValid(loop, format));
  }
  // Emptying the array breaks the cycle so that both arrays can be freed.
  loop->removeAllObjects();
}

// Reads lists from files: each reader accepts only its own kind of root, and junk or a missing
// file gives null rather than an error.
TEST(PropertyListSerialization, FilesHoldDictionariesOrArrays) {
  TempDir dir;
  Ref<Data> dict = PropertyListSerialization::dataWithPropertyList(sample(), PropertyListXMLFormat, 0, nullptr);
  Ref<Data> list = PropertyListSerialization::dataWithPropertyList(Array::create({box(String("x"))}),
                                                                   PropertyListBinaryFormat, 0, nullptr);
  std::string dictPath = dir.file("d.plist", dict->view());
  std::string listPath = dir.file("a.plist", list->view());
  std::string junkPath = dir.file("junk.plist", "junk");
  auto d = dictionaryWithContentsOfFile(String(dictPath));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isEqual(sample().get()));
  auto a = arrayWithContentsOfFile(String(listPath));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->count(), 1u);
  // The binary file holds an array, so reading it as a dictionary fails, and the XML dictionary
  // fails as an array.
  EXPECT_FALSE(dictionaryWithContentsOfFile(String(listPath)));
  EXPECT_FALSE(arrayWithContentsOfFile(String(dictPath)));
  EXPECT_FALSE(dictionaryWithContentsOfFile(String(junkPath)));
  EXPECT_FALSE(dictionaryWithContentsOfFile(String(dictPath + ".missing")));
}

}  // namespace fd
