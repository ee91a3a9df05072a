/*
 * Checks the generic HTTP response serializer and its JSON, XML-parser and property-list variants:
 * per-class defaults, validation against accepted status codes and content types, decoding and
 * error reporting, the compound serializer's choice among its members, the error-chaining helpers,
 * and copying and keyed archiving. Validation errors are expected in one domain, with the failing
 * URL, the response and the body in their userInfo. When two checks fail, one error is nested as
 * the underlying error of the other rather than replacing it. The helpers build HTTP/1.1 responses
 * whose Content-Type header is left out when the type is empty.
 */
#include <gtest/gtest.h>

#include "net/http/NKURLResponseSerialization.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/IndexSet.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/serialization/XMLParser.h"

// A namespace of its own: test programs compile several files as one.
namespace response_serializer_test {

using namespace net;

namespace {

// The error domain that validation failures and the UTF-8 decoding failure are checked against.
constexpr const char* kResponseDomain = "com.trevanode.error.serialization.response";

Ref<fd::HTTPURLResponse> response(int64_t status, const std::string& contentType, const char* url = "http://a.test/x") {
  fd::HTTPHeaderList headers;
  // An empty type leaves the header out entirely, which is how the table reaches the "(null)"
  // content-type message.
  if (!contentType.empty()) headers.emplace_back(fd::String("Content-Type"), fd::String(contentType.c_str()));
  return fd::HTTPURLResponse::create(fd::URL::URLWithString(fd::String(url)), status, fd::String("HTTP/1.1"), headers);
}

Ref<fd::Data> bytes(const std::string& s) { return fd::Data::create(s); }

std::string json(const rt::Id& object) {
  auto data = fd::JSONSerialization::dataWithJSONObject(object, 0, nullptr);
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "<none>";
}

// Empty string for a null error, so it can be streamed into failure messages without a check.
std::string text(const Ref<fd::Error>& e) { return e ? e->localizedDescription().utf8() : ""; }

}  // namespace

TEST(ResponseSerializer, DefaultsPerClass) {
  auto http = NKHTTPResponseSerializer::serializer();
  EXPECT_EQ(http->stringEncoding(), fd::UTF8StringEncoding);
  // Accepted status codes default to the 2xx range: 100 codes, 200 through 299 inclusive, with 300
  // outside.
  EXPECT_EQ(http->acceptableStatusCodes()->count(), 100u);
  EXPECT_TRUE(http->acceptableStatusCodes()->containsIndex(200));
  EXPECT_TRUE(http->acceptableStatusCodes()->containsIndex(299));
  EXPECT_FALSE(http->acceptableStatusCodes()->containsIndex(300));
  // The base class has no content-type set, and a null set turns that check off.
  EXPECT_FALSE(http->acceptableContentTypes());

  struct Case {
    Ref<NKHTTPResponseSerializer> serializer;
    std::vector<const char*> types;
  };
  Case cases[] = {
      {NKJSONResponseSerializer::serializer(), {"application/json", "text/json", "text/javascript"}},
      {NKXMLParserResponseSerializer::serializer(), {"application/xml", "text/xml"}},
      {NKPropertyListResponseSerializer::serializer(), {"application/x-plist"}},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.serializer->acceptableContentTypes());
    EXPECT_EQ(c.serializer->acceptableContentTypes()->count(), c.types.size());
    for (const char* t : c.types) EXPECT_TRUE(c.serializer->acceptableContentTypes()->containsObject(fd::StringObject::create(t)));
  }
  auto plist = NKPropertyListResponseSerializer::serializer();
  // Format and read options are pinned to their raw default values, so any change of default is
  // caught here.
  EXPECT_EQ(plist->format(), 100u);
  EXPECT_EQ(plist->readOptions(), 0u);
}

TEST(ResponseSerializer, ValidationTable) {
  struct Case {
    int64_t status;
    std::string contentType;
    std::string body;
    bool valid;
    int64_t code;            // 0: no error
    int64_t underlyingCode;  // 0: none
    std::string description;
  };
  // The rows show the rules: an unaccepted type with an empty body is invalid yet sets no error; a
  // missing Content-Type reports "(null)"; when type and status both fail, the status error -1011
  // is outer and the type error -1016 is its underlying error.
  Case cases[] = {
      {200, "application/json", "{}", true, 0, 0, ""},
      {299, "text/json", "[]", true, 0, 0, ""},
      {200, "text/plain", "hi", false, -1016, 0, "Request failed: unacceptable content-type: text/plain"},
      {200, "text/plain", "", false, 0, 0, ""},
      {200, "", "x", false, -1016, 0, "Request failed: unacceptable content-type: (null)"},
      {404, "application/json", "{}", false, -1011, 0, "Request failed: not found (404)"},
      {500, "text/html", "oops", false, -1011, -1016, "Request failed: internal server error (500)"},
  };
  auto serializer = NKJSONResponseSerializer::serializer();
  for (auto& c : cases) {
    // The rows have no names, so the trace labels each one by status, type and body.
    SCOPED_TRACE(std::to_string(c.status) + " " + c.contentType + " '" + c.body + "'");
    Ref<fd::Error> error;
    auto r = response(c.status, c.contentType);
    EXPECT_EQ(serializer->validateResponse(r, bytes(c.body), &error), c.valid);
    if (c.code == 0) {
      EXPECT_FALSE(error);
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), fd::String(kResponseDomain));
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(text(error), c.description);
    auto info = error->userInfo();
    // The failing URL is compared with equalObjects, so an equal URL passes whatever object holds
    // it.
    EXPECT_TRUE(rt::equalObjects(info->objectForKey(fd::String(fd::NSURLErrorFailingURLErrorKey)).get(), r->URL().get()));
    // The response and the body bytes also go into userInfo, under the serializer's own keys.
    EXPECT_EQ(info->objectForKey(fd::String("com.trevanode.serialization.response.error.response")), rt::Id(r));
    auto data = rt::as<fd::Data>(info->objectForKey(fd::String("com.trevanode.serialization.response.error.data")));
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), c.body);
    if (c.underlyingCode) {
      ASSERT_TRUE(error->underlyingError());
      EXPECT_EQ(error->underlyingError()->code(), c.underlyingCode);
    } else {
      EXPECT_FALSE(error->underlyingError());
    }
  }
  // Not an HTTP response, or none at all: valid.
  Ref<fd::Error> error;
  // A null response and a plain response that is not HTTP skip validation and pass without an
  // error.
  EXPECT_TRUE(serializer->validateResponse(nullptr, bytes("x"), &error));
  auto plain = rt::make<fd::URLResponse>();
  EXPECT_TRUE(serializer->validateResponse(plain, bytes("x"), &error));
  EXPECT_FALSE(error);
  // Null sets accept everything.
  serializer->setAcceptableStatusCodes(nullptr);
  serializer->setAcceptableContentTypes(nullptr);
  EXPECT_TRUE(serializer->validateResponse(response(503, "x/y"), bytes("z"), &error));
}

TEST(ResponseSerializer, HTTPSerializerAnswersTheBodyEvenWhenInvalid) {
  auto serializer = NKHTTPResponseSerializer::serializer();
  auto body = bytes("raw");
  Ref<fd::Error> error;
  // The base serializer answers the body object itself whether or not validation passes; the 418
  // still returns it, with the status error set.
  EXPECT_EQ(serializer->responseObjectForResponse(response(200, "a/b"), body, &error), rt::Id(body));
  EXPECT_FALSE(error);
  EXPECT_EQ(serializer->responseObjectForResponse(response(418, "a/b"), body, &error), rt::Id(body));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1011);
}

TEST(ResponseSerializer, JSONDecodingTable) {
  struct Case {
    const char* name;
    int64_t status;
    std::string contentType;
    std::string body;
    std::string object;  // JSON of the result, "<none>" for none
    int64_t code;        // outer error code, 0 for none
    int64_t underlyingCode;
  };
  // A body in a one-byte-per-character encoding; the expected result is the same text encoded as
  // UTF-8, which only comes out if the charset in the Content-Type is honored.
  std::string latin1 = "{\"k\":\"caf\xE9\"}";
  // One space yields nothing and no error while two spaces fail with parse error 3840, so only the
  // one-space body counts as empty. A 404 body is still parsed and returned with its status error.
  // A parse failure on a 400 keeps the parse error outer with the status error nested beneath.
  // Bytes that are not UTF-8 report -1016.
  Case cases[] = {
      {"object", 200, "application/json", "{\"a\":[1,2]}", "{\"a\":[1,2]}", 0, 0},
      {"error body of a 404 is parsed", 404, "application/json", "{\"e\":1}", "{\"e\":1}", -1011, 0},
      {"unaccepted type", 200, "text/plain", "{\"a\":1}", "<none>", -1016, 0},
      {"unaccepted type, empty body", 200, "text/plain", "", "<none>", 0, 0},
      {"500 with unaccepted type", 500, "text/html", "<b>", "<none>", -1011, -1016},
      {"one space", 200, "application/json", " ", "<none>", 0, 0},
      {"two spaces", 200, "application/json", "  ", "<none>", 3840, 0},
      {"malformed", 200, "application/json", "{\"a\":", "<none>", 3840, 0},
      {"malformed with a bad status", 400, "application/json", "{", "<none>", 3840, -1011},
      {"charset from the response", 200, "application/json; charset=ISO-8859-1", latin1, "{\"k\":\"caf\xC3\xA9\"}", 0, 0},
      {"bytes that are not UTF-8", 200, "application/json", "{\"k\":\"\xFF\xFE\"}", "<none>", -1016, 0},
  };
  auto serializer = NKJSONResponseSerializer::serializer();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<fd::Error> error;
    auto object = serializer->responseObjectForResponse(response(c.status, c.contentType), bytes(c.body), &error);
    // Comparing re-serialized JSON text checks content without depending on which container
    // classes the parser chose.
    EXPECT_EQ(object ? json(object) : "<none>", c.object);
    if (!c.code) {
      EXPECT_FALSE(error) << text(error);
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code);
    if (c.underlyingCode) {
      ASSERT_TRUE(error->underlyingError());
      EXPECT_EQ(error->underlyingError()->code(), c.underlyingCode);
    }
  }
  // The undecodable body names the failure as the client's own error.
  Ref<fd::Error> error;
  // A two-byte body that is not valid UTF-8, so decoding fails before any JSON parsing.
  serializer->responseObjectForResponse(response(200, "application/json"), bytes("\xC3\x28"), &error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), fd::String(kResponseDomain));
  EXPECT_EQ(text(error), "Data failed decoding as a UTF-8 string");
  // Without an out-parameter an invalid response decodes nothing.
  EXPECT_FALSE(serializer->responseObjectForResponse(response(404, "application/json"), bytes("{}"), nullptr));
}

TEST(ResponseSerializer, RemovingNulls) {
  auto serializer = NKJSONResponseSerializer::serializer();
  // With null removal on, keys holding null vanish from dictionaries at every depth, while nulls
  // inside arrays stay, as the expected {"b":[null,{}]} shows.
  serializer->setRemovesKeysWithNullValues(true);
  Ref<fd::Error> error;
  auto object = serializer->responseObjectForResponse(response(200, "application/json"),
                                                      bytes("{\"a\":null,\"b\":[null,{\"c\":null}]}"), &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(json(object), "{\"b\":[null,{}]}");
  // Default reading options give immutable containers, so the cleaned result is not a mutable
  // dictionary.
  EXPECT_FALSE(rt::as<fd::MutableDictionary>(object));

  // Mutable-containers options make the helper return the outer dictionary and the nested array as
  // mutable ones.
  auto mutableObject = NKJSONObjectRemovingNulls(object, fd::JSONReadingMutableContainers);
  EXPECT_TRUE(rt::as<fd::MutableDictionary>(mutableObject));
  auto inner = rt::as<fd::Dictionary>(mutableObject)->objectForKey(fd::String("b"));
  EXPECT_TRUE(rt::as<fd::MutableArray>(inner));
  auto scalar = fd::Number::numberWithInt(3);
  // A value that is neither dictionary nor array comes back as the same object.
  EXPECT_EQ(NKJSONObjectRemovingNulls(scalar, 0), rt::Id(scalar));
}

TEST(ResponseSerializer, XMLAndPropertyList) {
  Ref<fd::Error> error;
  // The XML serializer answers a parser over the body without running it; parse() runs here and
  // succeeds on well-formed input.
  auto parser = rt::as<fd::XMLParser>(NKXMLParserResponseSerializer::serializer()->responseObjectForResponse(
      response(200, "text/xml"), bytes("<a><b/></a>"), &error));
  ASSERT_TRUE(parser);
  EXPECT_TRUE(parser->parse());
  // text/plain is not among the XML serializer's types, so no parser comes back.
  EXPECT_FALSE(NKXMLParserResponseSerializer::serializer()->responseObjectForResponse(response(200, "text/plain"),
                                                                                     bytes("<a/>"), &error));

  auto plistData = fd::PropertyListSerialization::dataWithPropertyList(
      fd::Dictionary::withStrings({{"k", fd::Number::numberWithInt(7)}}), fd::PropertyListBinaryFormat, 0, nullptr);
  auto plist = NKPropertyListResponseSerializer::serializer();
  error = nullptr;
  auto object = rt::as<fd::Dictionary>(plist->responseObjectForResponse(response(200, "application/x-plist"), plistData, &error));
  ASSERT_TRUE(object);
  EXPECT_FALSE(error);
  EXPECT_EQ(rt::as<fd::Number>(object->objectForKey(fd::String("k")))->integerValue(), 7);

  // An unparsable plist body on a 422 yields null, with the parse error outer in the platform
  // error domain and the status error -1011 nested beneath.
  EXPECT_FALSE(plist->responseObjectForResponse(response(422, "application/x-plist"), bytes("not a plist"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), fd::String(fd::NSCocoaErrorDomain));
  ASSERT_TRUE(error->underlyingError());
  EXPECT_EQ(error->underlyingError()->code(), -1011);
}

TEST(ResponseSerializer, CompoundTakesTheFirstThatAnswers) {
  // The first member is a plain string, not a serializer; the JSON result below shows it does not
  // stop the search through the XML and JSON members.
  auto compound = NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(fd::Array::create(
      {fd::StringObject::create("not a serializer"), NKXMLParserResponseSerializer::serializer(),
       NKJSONResponseSerializer::serializer()}));
  Ref<fd::Error> error;
  EXPECT_EQ(json(compound->responseObjectForResponse(response(200, "application/json"), bytes("[1]"), &error)), "[1]");
  EXPECT_FALSE(error);
  EXPECT_TRUE(rt::as<fd::XMLParser>(compound->responseObjectForResponse(response(200, "text/xml"), bytes("<a/>"), &error)));
  // The JSON serializer answers a 404's body and its status error travels along.
  EXPECT_EQ(json(compound->responseObjectForResponse(response(404, "application/json"), bytes("[2]"), &error)), "[2]");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1011);
  // Nobody answers: the compound validates with its own settings and answers the data.
  error = nullptr;
  auto body = bytes("plain");
  // The compound's own validation has no type set, so text/plain passes with no error and the raw
  // body comes back.
  EXPECT_EQ(compound->responseObjectForResponse(response(200, "text/plain"), body, &error), rt::Id(body));
  EXPECT_FALSE(error);
}

TEST(ResponseSerializer, ErrorHelpers) {
  auto a = fd::Error::create(fd::String(kResponseDomain), -1016);
  auto b = fd::Error::create(fd::String("other"), 5);
  // Attaching to a null error, or attaching a null error, answers the other argument unchanged.
  EXPECT_EQ(NKErrorAttachingUnderlying(nullptr, a), a);
  EXPECT_EQ(NKErrorAttachingUnderlying(a, nullptr), a);
  // Chaining makes a new error in the outer's domain with the given error as its underlying one.
  auto chained = NKErrorAttachingUnderlying(b, a);
  EXPECT_NE(chained, b);
  EXPECT_EQ(chained->domain(), fd::String("other"));
  EXPECT_EQ(chained->underlyingError(), a);
  // Attaching b to a chain whose outer error already has b's domain and code returns the chain
  // unchanged instead of nesting again.
  EXPECT_EQ(NKErrorAttachingUnderlying(chained, b), chained);
  // The code search walks underlying errors and finds -1016 one level down; a null error contains
  // nothing.
  EXPECT_TRUE(NKErrorChainContainsCode(chained, kResponseDomain, -1016));
  EXPECT_FALSE(NKErrorChainContainsCode(b, kResponseDomain, -1016));
  EXPECT_FALSE(NKErrorChainContainsCode(nullptr, kResponseDomain, -1016));
  // A text with no localized entry comes back as the key itself.
  EXPECT_EQ(NKLocalizedString("No entry for this text"), fd::String("No entry for this text"));
}

TEST(ResponseSerializer, CopyAndSecureCoding) {
  // Every setting is moved off its default before copying, so a setting that comes back default
  // shows it was dropped.
  auto json = NKJSONResponseSerializer::serializerWithReadingOptions(fd::JSONReadingMutableContainers);
  json->setRemovesKeysWithNullValues(true);
  json->setAcceptableContentTypes(fd::Set::create({fd::StringObject::create("a/b")}));
  json->setAcceptableStatusCodes(fd::IndexSet::indexSetWithIndex(201));

  // Copies keep the subclass's own settings; codes and types return to the defaults.
  auto copy = rt::as<NKJSONResponseSerializer>(json->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->readingOptions(), fd::JSONReadingMutableContainers);
  EXPECT_TRUE(copy->removesKeysWithNullValues());
  EXPECT_EQ(copy->acceptableContentTypes()->count(), 3u);
  EXPECT_TRUE(copy->acceptableStatusCodes()->containsIndex(200));

  auto base = NKHTTPResponseSerializer::serializer();
  base->setAcceptableStatusCodes(fd::IndexSet::indexSetWithIndex(204));
  auto baseCopy = rt::as<NKHTTPResponseSerializer>(base->copy());
  // The base class's copy keeps a custom status-code set, unlike the JSON subclass's copy above.
  EXPECT_EQ(baseCopy->acceptableStatusCodes()->count(), 1u);
  EXPECT_TRUE(baseCopy->acceptableStatusCodes()->containsIndex(204));

  // Archives keep everything that is archived.
  Ref<fd::Error> error;
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(json, true, &error);
  ASSERT_TRUE(data) << text(error);
  auto decoded = rt::as<NKJSONResponseSerializer>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKJSONResponseSerializer::classObject(), data, &error));
  ASSERT_TRUE(decoded) << text(error);
  EXPECT_EQ(decoded->readingOptions(), fd::JSONReadingMutableContainers);
  EXPECT_TRUE(decoded->removesKeysWithNullValues());
  // The archive restores the one custom type and the custom code set, unlike copy(), which reset
  // them.
  EXPECT_EQ(decoded->acceptableContentTypes()->count(), 1u);
  EXPECT_TRUE(decoded->acceptableStatusCodes()->containsIndex(201));
  EXPECT_FALSE(decoded->acceptableStatusCodes()->containsIndex(200));

  auto compound = NKCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
      fd::Array::create({NKPropertyListResponseSerializer::serializerWithFormat(200, 1)}));
  data = fd::KeyedArchiver::archivedDataWithRootObject(compound, true, &error);
  ASSERT_TRUE(data) << text(error);
  auto decodedCompound = rt::as<NKCompoundResponseSerializer>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKCompoundResponseSerializer::classObject(), data, &error));
  ASSERT_TRUE(decodedCompound) << text(error);
  ASSERT_EQ(decodedCompound->responseSerializers()->count(), 1u);
  auto inner = rt::as<NKPropertyListResponseSerializer>(decodedCompound->responseSerializers()->objectAtIndex(0));
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->format(), 200u);
  EXPECT_EQ(inner->readOptions(), 1u);
}

}  // namespace response_serializer_test
