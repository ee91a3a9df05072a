/*
 * Tests the property list reader and writer in both XML and binary form. The cases cover a table
 * of expected readings, malformed inputs that must fail with a named cause, lists nested deep
 * enough to trip the depth limit, bulk references, date rounding, repeated dictionary keys, and
 * round trips of fixed and random values. Helpers in the anonymous namespace turn any read value
 * into one canonical string, so each check compares two strings rather than two object graphs.
 * readText wraps text in Data and reads it, written writes a value, and inWholeSeconds models what
 * an XML round trip does to dates. One test runs python3 and swaps files with it through a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/foundation/Foundation.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"

namespace fd {

namespace {

// Makes bytes printable for comparison. Printable ASCII passes through, except backslash and
// double quote; every other byte becomes a backslash, x and two lowercase hex digits. So a double
// quote becomes \x22 and byte 0xe9 becomes \xe9, and the tables' expected strings hold only plain
// ASCII.
std::string escapedBytes(std::string_view bytes) {
  std::string out;
  // Iterating as unsigned char keeps bytes at or above 0x80 from turning negative, which would
  // break both the range test and the %02x output.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      // The buffer holds eight bytes; the backslash, x, two digits and the terminator need five.
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    }
  }
  return out;
}

// %.17g prints enough significant digits to give back the same double, so 0.1 shows as
// 0.10000000000000001, -0.0 shows as -0, and reals that differ only in their last bit give
// different text. Every NaN becomes the one string "nan" whatever its sign or payload, so NaN
// payloads are never compared.
std::string decimal(double x) {
  if (std::isnan(x)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// A value spelled the way the table below was recorded from the other reader: every digit
// of reals and dates (seconds from 2001), the sign of zero, each string's UTF-8 bytes,
// dictionary entries sorted.
std::string canonical(const Id& value) {
  // The boolean check comes first, so a boolean is spelled true or false whatever the later checks
  // would say. Unsigned values go through unsignedLongLongValue, so 18446744073709551615 keeps its
  // digits instead of passing through the signed accessor.
  if (auto n = rt::as<Number>(value)) {
    if (n->isBool()) return n->boolValue() ? "true" : "false";
    if (n->isFloatingPoint()) return "r:" + decimal(n->doubleValue());
    if (n->isUnsigned()) return "i:" + std::to_string(n->unsignedLongLongValue());
    return "i:" + std::to_string(n->integerValue());
  }
  // Strings are compared by their UTF-8 bytes, escaped, so a string read from a single-byte
  // encoding is checked by the UTF-8 bytes it was turned into.
  if (auto s = rt::as<StringObject>(value)) return "s:" + escapedBytes(s->string().utf8());
  // A date is spelled as seconds from the reference date through the same decimal form, so any
  // fraction of a second stays visible.
  if (auto d = rt::as<Date>(value)) return "d:" + decimal(d->timeIntervalSinceReferenceDate());
  if (auto data = rt::as<Data>(value)) {
    std::string out = "data:";
    char hex[4];
    // Data becomes lowercase hex, two digits per byte with no separators; empty data is just
    // "data:".
    for (size_t i = 0; i < data->length(); ++i) {
      std::snprintf(hex, sizeof hex, "%02x", data->bytes()[i]);
      out += hex;
    }
    return out;
  }
  if (auto a = rt::as<Array>(value)) {
    std::string out = "[";
    // The comma is added only once out holds more than the opening bracket. So true then false
    // gives "[true,false]", and an empty array gives "[]".
    for (const Id& item : a->objects()) out += (out.size() > 1 ? "," : "") + canonical(item);
    return out + "]";
  }
  if (auto d = rt::as<Dictionary>(value)) {
    // Each entry is spelled key=value and the parts are sorted as whole strings, so the result
    // does not depend on dictionary order. For keys "a&b" and "" the parts are "s:a&b=i:1" and
    // "s:=s:e"; '=' sorts before 'a', which gives "{s:=s:e,s:a&b=i:1}".
    const Dictionary::KeysAndValues entries = d->keysAndValues();
    std::vector<std::string> parts;
    for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry)
      parts.push_back(canonical(*entry) + "=" + canonical(entries.valueAt(entry)));
    std::sort(parts.begin(), parts.end());
    std::string out = "{";
    for (const std::string& part : parts) out += (out.size() > 1 ? "," : "") + part;
    return out + "}";
  }
  // A non-null value of any other kind gives "?", which no expected string in the tables holds, so
  // an unexpected type fails the comparison.
  return value ? "?" : "null";
}

// Takes the debug description from the error's user info. With no error, or no string under that
// key, the result is empty, so every search for a cause in it fails.
std::string problemOf(const Ref<Error>& error) {
  if (!error) return "";
  auto debug = stringValue(error->userInfo()->objectForKey(String(NSDebugDescriptionErrorKey)));
  return debug ? debug->utf8() : "";
}

// Reads the text with immutable results unless options say otherwise. The format out-parameter is
// null, so the form the reader detected is never checked here.
Id readText(std::string_view text, Ref<Error>* error, uint32_t options = PropertyListImmutable) {
  return PropertyListSerialization::propertyListWithData(Data::create(text), options, nullptr, error);
}

// The line the reader names in its error, or 0.
long lineOf(const std::string& debug) {
  const size_t at = debug.rfind("line ");
  return at == std::string::npos ? 0 : std::strtol(debug.c_str() + at + 5, nullptr, 10);
}

// Reserves the full size up front, since the deep-list test builds strings of hundreds of
// thousands of copies.
std::string repeated(std::string_view part, size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Builds a String straight from UTF-16 units, so tests can hold lone surrogates, U+0000 and other
// units that would be awkward to carry as UTF-8 text.
String units(std::u16string_view text) { return String(text); }

// `value` as XML gives it back: dates in whole seconds, rounded down.
Id inWholeSeconds(const Id& value) {
  // Each date is floored to whole seconds, so -0.5 becomes -1, 0.5 becomes 0 and -1e-300 becomes
  // -1. Arrays and dictionary values are rebuilt the same way, recursively, and any other value is
  // returned as it is.
  if (auto d = rt::as<Date>(value))
    return Date::dateWithTimeIntervalSinceReferenceDate(std::floor(d->timeIntervalSinceReferenceDate()));
  if (auto a = rt::as<Array>(value)) {
    std::vector<Id> items;
    for (const Id& item : a->objects()) items.push_back(inWholeSeconds(item));
    return Array::create(std::move(items));
  }
  if (auto d = rt::as<Dictionary>(value)) {
    // Only the values are converted; each key is carried over unchanged with its value.
    const Dictionary::KeysAndValues entries = d->keysAndValues();
    std::vector<Dictionary::Entry> out;
    for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry)
      out.emplace_back(*entry, inWholeSeconds(entries.valueAt(entry)));
    return Dictionary::create(std::move(out));
  }
  return value;
}

// The failure is recorded with EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value. Each caller follows with its own ASSERT_TRUE on the result before using it.
Ref<Data> written(const Id& value, PropertyListFormat format) {
  Ref<Error> error;
  Ref<Data> data = PropertyListSerialization::dataWithPropertyList(value, format, 0, &error);
  EXPECT_TRUE(data) << problemOf(error);
  return data;
}

}  // namespace

// Each list and what python3's plistlib read from it (recorded when the table was written).
TEST(XMLPropertyList, ReadsEdgeListsAsAnotherReaderDoes) {
  // xml is the input and theirs is the canonical spelling of what the other reader produced. The
  // cases take integers to both ends of the signed and unsigned ranges, and include hex and
  // plus-signed integers, signed zero, overflow to infinity, subnormals, far dates, entities,
  // CDATA and single-byte encodings.
  struct Case {
    const char* xml;
    const char* theirs;
  } cases[] = {
      {"<plist version=\"1.0\"><integer>9223372036854775807</integer></plist>",
       "i:9223372036854775807"},
      {"<plist version=\"1.0\"><integer>9223372036854775808</integer></plist>",
       "i:9223372036854775808"},
      {"<plist version=\"1.0\"><integer>18446744073709551615</integer></plist>",
       "i:18446744073709551615"},
      {"<plist version=\"1.0\"><integer>-9223372036854775808</integer></plist>",
       "i:-9223372036854775808"},
      {"<plist version=\"1.0\"><integer>0x1F</integer></plist>",
       "i:31"},
      {"<plist version=\"1.0\"><integer>+17</integer></plist>",
       "i:17"},
      {"<plist version=\"1.0\"><real>-0.0</real></plist>",
       "r:-0"},
      {"<plist version=\"1.0\"><real>0.1</real></plist>",
       "r:0.10000000000000001"},
      {"<plist version=\"1.0\"><real>1e400</real></plist>",
       "r:inf"},
      {"<plist version=\"1.0\"><real>-inf</real></plist>",
       "r:-inf"},
      {"<plist version=\"1.0\"><real>nan</real></plist>",
       "r:nan"},
      {"<plist version=\"1.0\"><real>4.9406564584124654e-324</real></plist>",
       "r:4.9406564584124654e-324"},
      {"<plist version=\"1.0\"><date>2100-01-01T00:00:00Z</date></plist>",
       "d:3124137600"},
      {"<plist version=\"1.0\"><date>1900-01-01T00:00:00Z</date></plist>",
       "d:-3187296000"},
      {"<plist version=\"1.0\"><date>0001-01-01T00:00:00Z</date></plist>",
       "d:-63113904000"},
      {"<plist version=\"1.0\"><date>9999-12-31T23:59:59Z</date></plist>",
       "d:252423993599"},
      {"<plist version=\"1.0\"><date>1901-12-13T20:45:51Z</date></plist>",
       "d:-3125790849"},
      {"<plist version=\"1.0\"><date>2038-01-19T03:14:08Z</date></plist>",
       "d:1169176448"},
      {"<plist version=\"1.0\"><date>2000-02-29T12:00:00Z</date></plist>",
       "d:-26481600"},
      {"<plist version=\"1.0\"><date>2001-06-15T12Z</date></plist>",
       "d:14299200"},
      {"<plist version=\"1.0\"><string>&amp;&lt;&gt;&quot;&apos;&#65;&#x1F600;&#x4E2D;</string></plist>",
       "s:&<>\\x22'A\\xf0\\x9f\\x98\\x80\\xe4\\xb8\\xad"},
      {"<plist version=\"1.0\"><string>a\r\nb&#13;c\td</string></plist>",
       "s:a\\x0ab\\x0dc\\x09d"},
      {"<plist version=\"1.0\"><string><![CDATA[<array>]]&gt;]]></string></plist>",
       "s:<array>]]&gt;"},
      {"<plist version=\"1.0\"><string/></plist>",
       "s:"},
      {"<plist version=\"1.0\"><string>\xe8""\xa1""\x97""\xe9""\x81""\x93""</string></plist>",
       "s:\\xe8\\xa1\\x97\\xe9\\x81\\x93"},
      {"<plist version=\"1.0\"><data>aGVs\n\tbG8=</data></plist>",
       "data:68656c6c6f"},
      {"<plist version=\"1.0\"><data></data></plist>",
       "data:"},
      {"<plist version=\"1.0\"><array><true/><false/><array/><dict/></array></plist>",
       "[true,false,[],{}]"},
      {"<plist version=\"1.0\"><dict><key>a&amp;b</key><integer>1</integer><key></key><string>e</string></dict></plist>",
       "{s:=s:e,s:a&b=i:1}"},
      {"<plist version=\"1.0\"><dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict></plist>",
       "{s:a=i:2}"},
      {"<string>bare</string>",
       "s:bare"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist [ <!-- it's --> ]>\n<plist version=\"1.0\"><!-- c --><?pi x?><array><!-- x --><integer>1</integer></array></plist>",
       "[i:1]"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist version=\"1.0\"><string>caf\xe9""</string></plist>",
       "s:caf\\xc3\\xa9"},
      // Single-byte encodings expat leaves to us.
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><plist version=\"1.0\"><string>\x80"" \x93""q\x94"" caf\xe9""</string></plist>",
       "s:\\xe2\\x82\\xac \\xe2\\x80\\x9cq\\xe2\\x80\\x9d caf\\xc3\\xa9"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><plist version=\"1.0\"><string>\xa4"" \xbd"" \xe9""</string></plist>",
       "s:\\xe2\\x82\\xac \\xc5\\x93 \\xc3\\xa9"},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><plist version=\"1.0\"><string>\xf0""\xd2""\xc9""\xd7""\xc5""\xd4""</string></plist>",
       "s:\\xd0\\x9f\\xd1\\x80\\xd0\\xb8\\xd0\\xb2\\xd0\\xb5\\xd1\\x82"},
      {"<?xml version=\"1.0\" encoding=\"macintosh\"?><plist version=\"1.0\"><dict><key>caf\x8e""</key><string>\xa5""</string></dict></plist>",
       "{s:caf\\xc3\\xa9=s:\\xe2\\x80\\xa2}"},
      {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><plist version=\"1.0\"><string>\xcf""\xf0""\xe8""</string></plist>",
       "s:\\xd0\\x9f\\xd1\\x80\\xd0\\xb8"},
  };
  // SCOPED_TRACE puts the input into any failure message. Each case is read twice, immutable and
  // with mutable containers and leaves, so both paths must give the same canonical result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    for (uint32_t options : {PropertyListImmutable, PropertyListMutableContainersAndLeaves}) {
      Ref<Error> error;
      Id value = readText(c.xml, &error, options);
      // ASSERT ends this case on a failed read; otherwise canonical would only report "null" and
      // hide the error.
      ASSERT_TRUE(value) << problemOf(error);
      EXPECT_EQ(canonical(value), c.theirs);
    }
  }
}

TEST(XMLPropertyList, MalformedListsAreReadErrorsNamingTheFault) {
  // Most cases start with this opening tag and vary only what follows it. Cases with a DOCTYPE or
  // XML declaration put that before it.
  const std::string plist = "<plist version=\"1.0\">";
  // why is a substring searched for in the debug description, so the wording around it may change
  // without breaking the test.
  struct Case {
    std::string xml;
    const char* why;
  } cases[] = {
      // The other reader refuses each of these too.
      {"<!DOCTYPE plist [<!ENTITY e \"x\">]>" + plist + "<string>&e;</string></plist>", "Entity declarations"},
      {plist + "<integer>abc</integer></plist>", "Malformed <integer>"},
      {plist + "<integer></integer></plist>", "Malformed <integer>"},
      {plist + "<real>1.5x</real></plist>", "Malformed <real>"},
      {plist + "<date>2001-13-01T00:00:00Z</date></plist>", "Malformed <date>"},
      {plist + "<date>2001-02-29T00:00:00Z</date></plist>", "Malformed <date>"},
      {plist + "<date>2001-01Z</date></plist>", "Malformed <date>"},
      {plist + "<dict><key>a</key></dict></plist>", "key without a value"},
      {plist + "<dict><integer>1</integer></dict></plist>", "value without a key"},
      {plist + "<data>a</data></plist>", "Malformed <data>"},
      // Past what a number holds, rather than wrapped.
      {plist + "<integer>18446744073709551616</integer></plist>", "Malformed <integer>"},
      {plist + "<integer>-9223372036854775809</integer></plist>", "below -9223372036854775808"},
      // Structure.
      {plist + "<string>a<b/>c</string></plist>", "inside a scalar"},
      {plist + "<array><set/></array></plist>", "Unknown element <set>"},
      {plist + "<array><key>k</key></array></plist>", "<key> outside a dictionary"},
      {plist + "<true/><false/></plist>", "More than one value"},
      {plist + "</plist>", "Empty <plist>"},
      {plist + "<array>text</array></plist>", "Text outside a value"},
      {plist + "<true>yes</true></plist>", "Malformed <true>"},
      {"<!DOCTYPE plist SYSTEM \"plist.dtd\">" + plist + "<string>&outside;</string></plist>", "Undefined entity"},
      {plist + "<string>&outside;</string></plist>", "Malformed XML property list"},
      {plist + "<array></plist>", "Malformed XML property list"},
      {"<?xml version=\"1.0\"?>", "Malformed XML property list"},
      // Encodings that cannot be read are named.
      {"<?xml version=\"1.0\" encoding=\"x-no-such\"?>" + plist + "<string>a</string></plist>",
       "Unknown encoding \"x-no-such\""},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + plist + "<string>a</string></plist>",
       "\"Shift_JIS\" takes more than one byte"},
      {"<?xml version=\"1.0\" encoding=\"IBM037\"?>" + plist + "<string>a</string></plist>",
       "\"IBM037\" does not keep ASCII"},
  };
  // Each case must return no value, set an error with the corrupt-read code, and name its cause.
  // ASSERT_TRUE(error) stops the case before a null error would be dereferenced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    Ref<Error> error;
    EXPECT_FALSE(readText(c.xml, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListReadCorruptError);
    EXPECT_NE(problemOf(error).find(c.why), std::string::npos) << problemOf(error);
  }
}

// Declarations, comments, processing instructions and attribute values are the XML parser's
// to read: nothing before it can be misled into letting a deep list through, and the parse
// stops at the level past the limit (the error names its line, one level a line here).
TEST(XMLPropertyList, DeepListsAreRefusedWhereTheyPassTheLimit) {
  // Built once and shared. Each of the 300,000 opening tags sits on its own line, and the closings
  // all share one line, so the line of an opening tag is its depth plus the lines before the first
  // level.
  const std::string arrays = repeated("<array>\n", 300000);
  const std::string closings = repeated("</array>", 300000);
  struct Case {
    const char* name;
    std::string xml;
    const char* why;
    // Every bound sits near the point where the broken construct or the depth limit is met,
    // hundreds of thousands of lines before the end of the input. So a reader that only notices at
    // the end, or not at all, fails.
    long lastLine;  // the error is reported at or before this line
  } cases[] = {
      {"an apostrophe in the internal subset, then 200,000 open arrays",
       "<!DOCTYPE plist [']>\n" + repeated("<array>\n", 200000), "Malformed XML", 2},
      {"a comment with an apostrophe in the internal subset, then 300,000 closed levels",
       "<!DOCTYPE plist [ <!-- it's --> ]>\n<plist>\n" + arrays + closings + "</plist>", "Too many nested", 516},
      {"an attribute value never closed, then 300,000 levels", "<plist>\n<array a='>\n" + arrays + closings + "</plist>",
       "Malformed XML", 3},
      {"attribute values holding '>' and ']', then 300,000 levels",
       "<plist>\n<array a='x>' b=\"]>\">\n" + arrays + closings + "</plist>", "Too many nested", 516},
      {"a processing instruction holding '>', then 300,000 levels",
       "<?pi a>b ' [ ?>\n<plist>\n" + arrays + closings + "</plist>", "Too many nested", 516},
      {"300,000 dictionaries, each under a key",
       "<plist>\n" + repeated("<dict><key>k</key>\n", 300000) + repeated("</dict>", 300000) + "</plist>",
       "Too many nested", 515},
      {"arrays and dictionaries alternating, never closed",
       repeated("<array>\n<dict><key>k</key>\n", 150000), "Too many nested", 515},
      {"100,000 levels with no <plist>", repeated("<array>\n", 100000) + repeated("</array>", 100000),
       "Too many nested", 514},
  };
  // Both immutable and mutable-container reads must stop with a corrupt-read error. Its
  // description must name the cause and a line from 1 to lastLine; a lineOf result of 0 means no
  // line was named.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t options : {PropertyListImmutable, PropertyListMutableContainers}) {
      Ref<Error> error;
      EXPECT_FALSE(readText(c.xml, &error, options));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code(), PropertyListReadCorruptError);
      const std::string debug = problemOf(error);
      EXPECT_NE(debug.find(c.why), std::string::npos) << debug;
      EXPECT_GT(lineOf(debug), 0) << debug;
      EXPECT_LE(lineOf(debug), c.lastLine) << debug;
    }
  }
}

// Entities, character references and CDATA decode to the text they stand for, in lists large
// enough that a parse growing with the square of the input would not finish.
TEST(XMLPropertyList, ReferencesAndKeysInBulkReadWhole) {
  // At n = 200,000, work that grows with the square of the size would not finish. The list holds
  // one string of n "&amp;" references, one of n pairs of hex and decimal character references,
  // and a dictionary whose keys k0 to k199999 map to their own index.
  const size_t n = 200000;
  std::string entities = "<plist><array><string>" + repeated("&amp;", n) + "</string><string>" +
                         repeated("&#x4E2D;&#65;", n) + "</string><dict>";
  for (size_t i = 0; i < n; ++i) entities += "<key>k" + std::to_string(i) + "</key><integer>" + std::to_string(i) + "</integer>";
  entities += "</dict></array></plist>";
  Ref<Error> error;
  auto list = rt::as<Array>(readText(entities, &error));
  ASSERT_TRUE(list) << problemOf(error);
  ASSERT_EQ(list->count(), 3u);
  // Each &amp; must become exactly one '&', and each pair of references the two characters written
  // beside it in the expected text.
  EXPECT_EQ(rt::as<StringObject>(list->objectAtIndex(0))->string(), String(repeated("&", n)));
  EXPECT_EQ(rt::as<StringObject>(list->objectAtIndex(1))->string(), String(repeated("中A", n)));
  auto dict = rt::as<Dictionary>(list->objectAtIndex(2));
  ASSERT_TRUE(dict);
  // The count shows no key was lost or merged, and looking up the last key shows the tail of the
  // input was read.
  EXPECT_EQ(dict->count(), n);
  EXPECT_EQ(rt::as<Number>(dict->objectForKey("k199999"))->integerValue(), 199999);
}

// XML dates are written in whole seconds, rounded down, which every reader reads; a fraction is
// still read, and one rounding past the last second of 9999 stays in it so it can be written.
TEST(XMLPropertyList, DatesAreWrittenInWholeSecondsRoundedDown) {
  // interval is the date in seconds from the reference; text is the whole-second form the XML
  // writer must produce for it.
  struct Case {
    double interval;
    const char* text;
  } cases[] = {
      {0.5, "2001-01-01T00:00:00Z"},
      {-0.5, "2000-12-31T23:59:59Z"},
      {1e-300, "2001-01-01T00:00:00Z"},
      {-1e-300, "2000-12-31T23:59:59Z"},
      {-1, "2000-12-31T23:59:59Z"},
      {818793622.0972121, "2026-12-12T18:40:22Z"},
      {-3187296000.75, "1899-12-31T23:59:59Z"},
      {-63113904000, "0001-01-01T00:00:00Z"},
      {-63113903999.5, "0001-01-01T00:00:00Z"},
      {252423993599.999969, "9999-12-31T23:59:59Z"},
  };
  // Each date is written to XML, where its text must appear floored to the second, and to binary,
  // which must give back the exact interval. So -0.5 appears in XML as the second before the
  // reference, while binary returns -0.5 and 1e-300 returns 1e-300.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ref<Data> xml = written(Array::create({Date::dateWithTimeIntervalSinceReferenceDate(c.interval)}), PropertyListXMLFormat);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->view().find(std::string("<date>") + c.text + "</date>"), std::string_view::npos) << xml->view();
    Ref<Data> binary = written(Array::create({Date::dateWithTimeIntervalSinceReferenceDate(c.interval)}), PropertyListBinaryFormat);
    ASSERT_TRUE(binary);
    Ref<Error> error;
    auto back = rt::as<Array>(PropertyListSerialization::propertyListWithData(binary, PropertyListImmutable, nullptr, &error));
    ASSERT_TRUE(back) << problemOf(error);
    EXPECT_EQ(canonical(back->objectAtIndex(0)), "d:" + decimal(c.interval));
  }

  // text is XML date text with a fraction; interval is what reading it must yield.
  struct Read {
    const char* text;
    double interval;
  } reads[] = {
      {"2001-01-01T00:00:00.5Z", 0.5},
      {"2000-12-31T23:59:59.25Z", -0.75},
      {"9999-12-31T23:59:59.5Z", 252423993599.5},
      {"9999-12-31T23:59:59.99998Z", 252423993599.99997},
      {"9999-12-31T23:59:59.99999Z", 252423993599},
      {"9999-12-31T23:59:59.999999999999Z", 252423993599},
  };
  // Reading keeps the fraction, so .25 in the second before the reference reads as -0.75. In the
  // last rows, a fraction close enough to the next second reads as the last whole second, below
  // the 252423993600 that the writer refuses. Writing the list back must give the first 19
  // characters, the text up to the seconds, followed by Z.
  for (const Read& r : reads) {
    SCOPED_TRACE(r.text);
    Ref<Error> error;
    auto list = rt::as<Array>(readText(std::string("<plist><array><date>") + r.text + "</date></array></plist>", &error));
    ASSERT_TRUE(list) << problemOf(error);
    EXPECT_EQ(canonical(list->objectAtIndex(0)), "d:" + decimal(r.interval));
    Ref<Data> again = written(list, PropertyListXMLFormat);
    ASSERT_TRUE(again);
    EXPECT_NE(again->view().find("<date>" + std::string(r.text).substr(0, 19) + "Z</date>"), std::string_view::npos)
        << again->view();
  }
}

// A repeated key keeps the place it was first met and the last value given, as a dictionary
// made from those entries does; the model is that rule applied to the entries as written.
TEST(XMLPropertyList, RepeatedKeysKeepTheirFirstPlaceAndLastValue) {
  // The fixed seed makes the key sequence repeatable. Each size writes distinct*6 entries with
  // keys drawn from k0 up to one below distinct, so most keys repeat. order records each key's
  // first appearance and last its final value; the read dictionary must match this model.
  std::mt19937 random(101);
  for (size_t distinct : {size_t(3), size_t(9), size_t(40), size_t(5000)}) {
    SCOPED_TRACE(distinct);
    std::string xml = "<plist><dict>";
    std::vector<std::string> order;  // keys in the order first met
    std::map<std::string, int> last;
    // A value is the index of its entry, so each one is unique and shows which of a key's repeats
    // won.
    for (size_t i = 0; i < distinct * 6; ++i) {
      const std::string key = "k" + std::to_string(random() % distinct);
      const int value = static_cast<int>(i);
      if (!last.count(key)) order.push_back(key);
      last[key] = value;
      xml += "<key>" + key + "</key><integer>" + std::to_string(value) + "</integer>";
    }
    // A nested dictionary repeating the same keys keeps its own.
    xml += "<key>k0</key><dict><key>k0</key><true/><key>k0</key><false/></dict></dict></plist>";
    // The nested dictionary is the outer k0's final value. If the random entries never drew k0, it
    // first appears here, at the end of the order.
    if (!last.count("k0")) order.push_back("k0");
    for (uint32_t options : {PropertyListImmutable, PropertyListMutableContainersAndLeaves}) {
      Ref<Error> error;
      auto dict = rt::as<Dictionary>(readText(xml, &error, options));
      ASSERT_TRUE(dict) << problemOf(error);
      // keys and values are compared by position, so this relies on keysAndValues giving entries
      // in the order the dictionary keeps, which is first-met order.
      const Dictionary::KeysAndValues entries = dict->keysAndValues();
      ASSERT_EQ(entries.size(), order.size());
      const std::vector<Id> keys = entries.keys.copy(), values = entries.values.copy();
      for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(canonical(keys[i]), "s:" + order[i]);
        // The nested dictionary keeps only its own last k0 value, false, and none of the outer
        // entries.
        if (order[i] == "k0") EXPECT_EQ(canonical(values[i]), "{s:k0=false}");
        else EXPECT_EQ(canonical(values[i]), "i:" + std::to_string(last[order[i]]));
      }
    }
  }
  // A key given a value twice is still a key without a value at the end.
  Ref<Error> error;
  // The second "a" has no value before the dict closes; the value the first "a" had does not count
  // for it.
  EXPECT_FALSE(readText("<plist><dict><key>a</key><true/><key>a</key></dict></plist>", &error));
  EXPECT_NE(problemOf(error).find("key without a value"), std::string::npos) << problemOf(error);
}

// Every value either reader reads comes back equal, bit for bit, through both forms; dates
// through XML come back in whole seconds.
TEST(XMLPropertyList, ValuesComeBackEqualThroughBothForms) {
  // every holds each byte value from 0 to 255 once, so one data value carries every byte.
  auto date = [](double interval) -> Id { return Date::dateWithTimeIntervalSinceReferenceDate(interval); };
  auto real = [](double v) -> Id { return Number::numberWithDouble(v); };
  std::vector<uint8_t> every(256);
  for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<uint8_t>(i);
  // The values cover the ends of both integer ranges, signed zero and NaN, dates whose fractions
  // flooring moves, both ends of the writable years, strings with CR, CRLF, tab, markup characters
  // and non-ASCII text, empty string and data, and a dictionary with awkward keys.
  const std::vector<Id> values = {
      Number::numberWithUnsignedLongLong(uint64_t(1) << 63),
      Number::numberWithUnsignedLongLong(std::numeric_limits<uint64_t>::max()),
      Number::numberWithLongLong(std::numeric_limits<int64_t>::min()),
      Number::numberWithLongLong(std::numeric_limits<int64_t>::max()),
      Number::numberWithLongLong(-1),
      real(-0.0),
      real(0.1),
      real(std::numeric_limits<double>::denorm_min()),
      real(-std::numeric_limits<double>::max()),
      real(std::numeric_limits<double>::infinity()),
      real(std::nan("")),
      date(-0.5),  // 2000-12-31T23:59:59.5Z
      date(-0.1),
      date(-1e-300),
      date(1e-300),
      date(1234.25),
      date(1e9 + 0.123456789),
      date(-63113904000),         // 0001-01-01
      date(252423993599.999969),  // the last representable moment of 9999
      date(-3187296000.75),       // before 1900
      date(3124137600),           // 2100
      Date::distantFuture(),
      box(String("a\rb\r\nc\td\n")),
      box(String("&amp; <tag> ]]> \"'")),
      box(String("街道 😀")),
      box(String("")),
      Data::create(every.data(), every.size()),
      Data::create(),
      Dictionary::withStrings({{"a\rb&<>", Number::numberWithBool(true)}, {"", Number::numberWithBool(false)}}),
  };
  // Each value is wrapped in a one-element array. Binary must return it unchanged; XML must return
  // it as inWholeSeconds gives it, with dates floored.
  for (const Id& value : values) {
    const Id list = Array::create({value});
    SCOPED_TRACE(canonical(list));
    for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
      SCOPED_TRACE(format);
      Ref<Error> error;
      Ref<Data> data = PropertyListSerialization::dataWithPropertyList(list, format, 0, &error);
      ASSERT_TRUE(data) << problemOf(error);
      Id back = PropertyListSerialization::propertyListWithData(data, PropertyListImmutable, nullptr, &error);
      ASSERT_TRUE(back) << problemOf(error) << "\n" << data->view();
      // Canonical strings compare reals down to the last bit through 17 digits, including -0; the
      // raw bytes written are printed on failure.
      EXPECT_EQ(canonical(back), canonical(format == PropertyListXMLFormat ? inWholeSeconds(list) : list))
          << data->view();
    }
  }
  // A decimal number has no form of its own: it is written as a real.
  for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
    // The read result is checked only through its canonical text: a decimal number must come back
    // as the real 12.5 in either form.
    Ref<Data> data = written(Array::create({DecimalNumber::decimalNumberWithString("12.5")}), format);
    ASSERT_TRUE(data);
    EXPECT_EQ(canonical(PropertyListSerialization::propertyListWithData(data, PropertyListImmutable, nullptr, nullptr)),
              "[r:12.5]");
  }
}

// Random values of every kind, drawn from what each form can hold: any bits of a real, any
// 64-bit integer signed or unsigned, dates anywhere in the years 0001 to 9999 (any bits
// within that span, whole seconds through XML), strings of XML's characters with the ones that
// need escaping.
TEST(XMLPropertyList, RandomValuesComeBackEqualThroughBothForms) {
  // The fixed seed makes any failure repeatable. Dates are drawn from kFirst up to, but never
  // reaching, kPastLast, the span XML can write.
  std::mt19937_64 random(20261212);
  constexpr double kFirst = -63113904000, kPastLast = 252423993600;  // 0001-01-01, 10000-01-01
  const std::u16string pieces[] = {u"a", u"&", u"<", u">", u"]]>", u"\r", u"\r\n", u"\t", u" ", u"\x7f",
                                   u"\xe9", u"\x4e2d", u"\xfffd", u"\xd83d\xde00", u"\xe000", u"'\""};
  // First tries a raw bit pattern and keeps it if it lands in range. Otherwise, on a coin flip, it
  // takes a uniform point: random() >> 11 keeps 53 bits, and ldexp by -53 maps them into [0, 1)
  // across the span. The product can round up to kPastLast, so the result is checked against it
  // again; the loop runs until a value is accepted.
  auto randomDate = [&]() {
    for (;;) {
      const double candidate = std::bit_cast<double>(random());
      if (candidate >= kFirst && candidate < kPastLast) return candidate;
      // Most bit patterns are far outside; draw a nearby one too.
      const double scaled = kFirst + (kPastLast - kFirst) * std::ldexp(double(random() >> 11), -53);
      if (random() % 2 && scaled < kPastLast) return scaled;
    }
  };
  std::vector<Id> values;
  // 3000 values cycle through five kinds by i % 5, 600 of each. They are any bit pattern as a real
  // (NaNs, infinities and subnormals included), a 64-bit integer stored unsigned or signed on a
  // coin flip, a date, a string of 0 to 7 pieces, and data of 0 to 8 bytes.
  for (int i = 0; i < 3000; ++i) {
    switch (i % 5) {
      case 0: values.push_back(Number::numberWithDouble(std::bit_cast<double>(random()))); break;
      case 1:
        values.push_back(random() % 2 ? Number::numberWithUnsignedLongLong(random())
                                      : Number::numberWithLongLong(static_cast<int64_t>(random())));
        break;
      case 2: values.push_back(Date::dateWithTimeIntervalSinceReferenceDate(randomDate())); break;
      case 3: {
        std::u16string text;
        // The pieces include a surrogate pair, lone CR and CRLF, and the characters XML must
        // escape, so joined pieces test escaping and line endings together.
        for (size_t n = random() % 8; n > 0; --n) text += pieces[random() % std::size(pieces)];
        values.push_back(box(String(std::u16string_view(text))));
        break;
      }
      case 4: {
        std::vector<uint8_t> bytes(random() % 9);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        values.push_back(Data::create(std::move(bytes)));
        break;
      }
    }
  }
  // All values go into one array, so one write and one read per form covers them. ASSERT_EQ stops
  // at the first mismatch and names its index.
  const Id list = Array::create(values);
  for (PropertyListFormat format : {PropertyListXMLFormat, PropertyListBinaryFormat}) {
    SCOPED_TRACE(format);
    Ref<Error> error;
    Ref<Data> data = PropertyListSerialization::dataWithPropertyList(list, format, 0, &error);
    ASSERT_TRUE(data) << problemOf(error);
    auto back = rt::as<Array>(PropertyListSerialization::propertyListWithData(data, PropertyListImmutable, nullptr, &error));
    ASSERT_TRUE(back) << problemOf(error);
    ASSERT_EQ(back->count(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const Id expected = format == PropertyListXMLFormat ? inWholeSeconds(values[i]) : values[i];
      ASSERT_EQ(canonical(back->objectAtIndex(i)), canonical(expected)) << "item " << i;
    }
  }
}

// Our XML read by another reader (python3's plistlib) and written back by it in binary, and
// its XML of the same value read by us: each side reads what the other wrote, value for value.
TEST(XMLPropertyList, AnotherReaderReadsWhatWeWriteAndWeReadWhatItWrites) {
  // The folder name includes the process id, so concurrent runs do not share files.
  const auto folder = std::filesystem::temp_directory_path() / ("kd-plist-other-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto file = [&](const char* name) { return (folder / name).string(); };
  auto date = [](double interval) -> Id { return Date::dateWithTimeIntervalSinceReferenceDate(interval); };
  // Carriage returns go one way only: the other writer turns them into line feeds.
  auto value = [&](bool carriageReturns) -> Id {
    const char* cr = carriageReturns ? "\r" : "";
    return Dictionary::withStrings({
        {"integers", Array::create({Number::numberWithUnsignedLongLong(std::numeric_limits<uint64_t>::max()),
                                    Number::numberWithUnsignedLongLong(uint64_t(1) << 63),
                                    Number::numberWithLongLong(std::numeric_limits<int64_t>::min()),
                                    Number::numberWithLongLong(0)})},
        {"reals", Array::create({Number::numberWithDouble(-0.0), Number::numberWithDouble(0.1),
                                 Number::numberWithDouble(std::numeric_limits<double>::denorm_min()),
                                 Number::numberWithDouble(-std::numeric_limits<double>::infinity()),
                                 Number::numberWithDouble(std::nan(""))})},
        // Written in whole seconds, the only form the other reader reads.
        {"dates", Array::create({date(-63113904000), date(252423993599.75), date(-3187296000), date(3124137600),
                                 date(-1), date(-0.5), date(0.5), date(818793622.0972121)})},
        {"strings", Array::create({box(String(std::string("a") + cr + "b\nc\td")), box(String("&amp; <tag> ]]> \"'")),
                                   box(String("街道 😀")), box(String(""))})},
        {"data", Array::create({Data::create(std::string_view("\x00\x01\xff", 3)), Data::create()})},
        {std::string("a") + cr + "key & <more>", Array::create({Number::numberWithBool(true), Array::create(), Dictionary::create()})},
    });
  };
  // Writes both variants in our XML: ours-cr.plist for the other side to return as binary, and
  // ours.plist for it to return as XML.
  for (bool carriageReturns : {true, false}) {
    Ref<Error> error;
    Ref<Data> ours = PropertyListSerialization::dataWithPropertyList(value(carriageReturns), PropertyListXMLFormat, 0, &error);
    ASSERT_TRUE(ours) << problemOf(error);
    // Binary mode writes the bytes exactly as produced, with no line-ending translation.
    std::ofstream(file(carriageReturns ? "ours-cr.plist" : "ours.plist"), std::ios::binary)
        .write(reinterpret_cast<const char*>(ours->bytes()), static_cast<std::streamsize>(ours->length()));
  }
  // The script reads its first file and writes it as binary to the second, then reads the third
  // and writes it as XML to the fourth. Each path is single-quoted so the shell passes it as one
  // word.
  const std::string command =
      "python3 -c \"import plistlib, sys\n"
      "value = plistlib.load(open(sys.argv[1], 'rb'))\n"
      "open(sys.argv[2], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_BINARY))\n"
      "value = plistlib.load(open(sys.argv[3], 'rb'))\n"
      "open(sys.argv[4], 'wb').write(plistlib.dumps(value, fmt=plistlib.FMT_XML))\" '" +
      file("ours-cr.plist") + "' '" + file("theirs.bplist") + "' '" + file("ours.plist") + "' '" + file("theirs.plist") + "'";
  // A nonzero exit status fails the test, including when python3 cannot be run.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // theirs.bplist came from the variant with carriage returns and theirs.plist from the one
  // without, so the expected value is chosen by file name. Its dates are floored because our XML
  // carried them first.
  for (const char* theirs : {"theirs.bplist", "theirs.plist"}) {
    SCOPED_TRACE(theirs);
    std::ifstream in(file(theirs), std::ios::binary);
    // Reads the whole file into one string, byte for byte.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Ref<Error> error;
    Id back = PropertyListSerialization::propertyListWithData(Data::create(std::string_view(bytes)),
                                                              PropertyListImmutable, nullptr, &error);
    ASSERT_TRUE(back) << problemOf(error) << "\n" << bytes;
    EXPECT_EQ(canonical(back), canonical(inWholeSeconds(value(std::string_view(theirs) == "theirs.bplist"))));
  }
  std::filesystem::remove_all(folder);
}

// What XML cannot hold is refused when written as XML, never cut or written raw; the binary
// form holds all of it and reads it back.
TEST(XMLPropertyList, ValuesXMLCannotHoldAreRefusedThere) {
  // value is what must be refused and why is the text the error must hold. A number after "at" is
  // the index of the offending unit, so "a\0b" gives "U+0000 at 1".
  struct Case {
    const char* name;
    Id value;
    const char* why;
  } cases[] = {
      {"a zero character", box(units(std::u16string_view(u"a\0b", 3))), "U+0000 at 1"},
      {"a control character", box(units(u"a\x01")), "U+0001 at 1"},
      {"an escape", box(units(u"\x1b[0m")), "U+001B at 0"},
      {"U+FFFE", box(units(u"x\xfffe")), "U+FFFE"},
      {"U+FFFF", box(units(u"\xffff")), "U+FFFF"},
      {"a lone high surrogate", box(units(std::u16string_view(u"a\xd800", 2))), "U+D800"},
      {"a lone low surrogate", box(units(std::u16string_view(u"\xdc00z", 2))), "U+DC00"},
      {"a key with a control character",
       Dictionary::create({{box(units(u"k\x1f")), Number::numberWithInt(1)}}), "U+001F"},
      {"the year 10000", Date::dateWithTimeIntervalSinceReferenceDate(252423993600), "date out of range"},
      {"a date before the year 1", Date::dateWithTimeIntervalSinceReferenceDate(-63113904000.5), "date out of range"},
      {"a date at 1e300 s", Date::dateWithTimeIntervalSinceReferenceDate(1e300), "date out of range"},
      {"an infinite date", Date::dateWithTimeIntervalSinceReferenceDate(-INFINITY), "date out of range"},
      {"a date that is not a number", Date::dateWithTimeIntervalSinceReferenceDate(std::nan("")), "date out of range"},
  };
  // Each value, inside an array, must fail an XML write with the invalid-write code and a cause.
  // propertyListIsValid must agree that XML cannot hold it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Id list = Array::create({c.value});
    Ref<Error> error;
    EXPECT_FALSE(PropertyListSerialization::dataWithPropertyList(list, PropertyListXMLFormat, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PropertyListWriteInvalidError);
    EXPECT_NE(problemOf(error).find(c.why), std::string::npos) << problemOf(error);
    EXPECT_FALSE(PropertyListSerialization::propertyListIsValid(list, PropertyListXMLFormat));

    // error is cleared so a failure message here can only show the binary writer's error. Binary
    // must then hold the value and read it back to the same canonical form, lone surrogates and
    // out-of-range dates included.
    error = nullptr;
    Ref<Data> binary = PropertyListSerialization::dataWithPropertyList(list, PropertyListBinaryFormat, 0, &error);
    ASSERT_TRUE(binary) << problemOf(error);
    Id back = PropertyListSerialization::propertyListWithData(binary, PropertyListImmutable, nullptr, &error);
    ASSERT_TRUE(back) << problemOf(error);
    EXPECT_EQ(canonical(back), canonical(list));
  }
}

}  // namespace fd
