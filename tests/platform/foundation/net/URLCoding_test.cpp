// Requests, responses and URL errors survive a secure keyed archive.
#include <gtest/gtest.h>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLResponse.h"

using namespace fd;

namespace {

// Archives root with the flag argument set to true and returns the result even when archiving
// failed. The failure is reported here, and the caller's unarchive step still runs either way.
Ref<Data> archiveSecurely(const Id& root) {
  Ref<Error> error;
  auto data = KeyedArchiver::archivedDataWithRootObject(root, true, &error);
  // When no error object was set, an empty string is streamed instead, so the failure message
  // never reads through a null error.
  EXPECT_TRUE(data) << (error ? error->localizedDescription().utf8() : std::string());
  return data;
}

// Decodes the archive of root, naming T's class as the expected one, and hands the result back
// through rt::as<T>. Every test below asserts that result before reading from it.
template <class T> Ref<T> roundTrip(const Id& root) {
  Ref<Error> error;
  auto back = KeyedUnarchiver::unarchivedObjectOfClass(T::classObject(), archiveSecurely(root), &error);
  // Googletest builds the streamed message only when the expectation fails, which is when error is
  // set. So this dereference only ever runs on a non-null error.
  EXPECT_FALSE(error) << error->localizedDescription().utf8();
  return rt::as<T>(back);
}

}  // namespace

TEST(URLCoding, MutableRequestKeepsEverySetting) {
  // Every setting differs from a plain request's: a query in the URL, a non-default cache policy,
  // and a fractional timeout of 12.5.
  auto m = MutableURLRequest::requestWithURL(URL::URLWithString("https://a.test/upload?x=1"),
                                             URLRequestCachePolicy::ReturnCacheDataElseLoad, 12.5);
  m->setMainDocumentURL(URL::URLWithString("https://a.test/"));
  m->setHTTPMethod("PUT");
  // The names go in out of alphabetical order and in mixed case, "X-Zeta" before "x-Alpha". The
  // header comparison below therefore fails if decoding sorts the fields or folds the case of
  // their names.
  m->setValueForHTTPHeaderField(String("b"), "X-Zeta");
  m->setValueForHTTPHeaderField(String("a"), "x-Alpha");
  m->setHTTPBody(Data::create(std::string_view("payload")));
  m->setHTTPShouldHandleCookies(false);
  m->setHTTPShouldUsePipelining(true);
  m->setAllowsCellularAccess(false);
  m->setNetworkServiceType(URLRequestNetworkServiceType::Background);

  auto back = roundTrip<URLRequest>(m);
  ASSERT_TRUE(back);
  // URLRequest was the class asked for, yet the decoded object must still be a MutableURLRequest.
  EXPECT_TRUE(back->isKindOfClass(MutableURLRequest::classObject()));
  EXPECT_TRUE(back->isEqual(m.get()));
  EXPECT_EQ(back->URL()->absoluteString(), "https://a.test/upload?x=1");
  EXPECT_EQ(back->mainDocumentURL()->absoluteString(), "https://a.test/");
  EXPECT_EQ(back->cachePolicy(), URLRequestCachePolicy::ReturnCacheDataElseLoad);
  // Compared exactly, so the timeout must come back as the same double.
  EXPECT_EQ(back->timeoutInterval(), 12.5);
  EXPECT_EQ(back->HTTPMethod(), "PUT");
  EXPECT_EQ(back->headerFields(), m->headerFields());  // order and spelling kept
  EXPECT_TRUE(back->HTTPBody()->isEqual(m->HTTPBody().get()));
  EXPECT_FALSE(back->HTTPShouldHandleCookies());
  EXPECT_TRUE(back->HTTPShouldUsePipelining());
  EXPECT_FALSE(back->allowsCellularAccess());
  EXPECT_EQ(back->networkServiceType(), URLRequestNetworkServiceType::Background);
}

TEST(URLCoding, PlainRequestStaysImmutableWithDefaults) {
  auto r = URLRequest::requestWithURL(URL::URLWithString("http://a.test/x"));
  auto back = roundTrip<URLRequest>(r);
  ASSERT_TRUE(back);
  // Compared with getClass equality rather than isKindOfClass, so a plain request that came back
  // as a MutableURLRequest fails here.
  EXPECT_EQ(back->getClass(), URLRequest::classObject());
  EXPECT_TRUE(back->isEqual(r.get()));
  // Fields that were never set must come back absent: no body, no main document URL and an empty
  // header map.
  EXPECT_FALSE(back->HTTPBody());
  EXPECT_FALSE(back->mainDocumentURL());
  EXPECT_TRUE(back->headerFields().empty());
}

TEST(URLCoding, HTTPResponseKeepsStatusHeadersAndDerivedFields) {
  // Content-Type is written as "application/JSON" with a quoted "UTF-8" charset. The checks below
  // expect the MIME type lower-cased to "application/json", the encoding name unquoted and
  // lower-cased to "utf-8", and the expected length of 17 taken from Content-Length.
  auto r = HTTPURLResponse::create(URL::URLWithString("http://a.test/p.json"), 404, String("HTTP/1.1"),
                                   {{"Content-Type", "application/JSON; charset=\"UTF-8\""},
                                    {"Content-Length", "17"},
                                    {"X-Req", "1"}});
  auto back = roundTrip<HTTPURLResponse>(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->statusCode(), 404);
  EXPECT_EQ(back->httpVersion(), std::optional<String>("HTTP/1.1"));
  EXPECT_EQ(back->headerFields(), r->headerFields());
  // Looking up "x-req" finds the field sent as "X-Req", so header lookup on the decoded response
  // ignores case.
  EXPECT_EQ(back->valueForHTTPHeaderField("x-req"), std::optional<String>("1"));
  EXPECT_EQ(back->MIMEType(), std::optional<String>("application/json"));
  EXPECT_EQ(back->textEncodingName(), std::optional<String>("utf-8"));
  EXPECT_EQ(back->expectedContentLength(), 17);
  EXPECT_EQ(back->URL()->absoluteString(), "http://a.test/p.json");
}

TEST(URLCoding, PlainResponseKeepsMissingValuesMissing) {
  // Every optional value is left out here. The checks below catch an archive that turns a missing
  // MIME type or encoding into a present value, or the unknown length into another number.
  auto r = rt::make<URLResponse>(URL::URLWithString("file:///tmp/x"), std::nullopt, NSURLResponseUnknownLength,
                                 std::nullopt);
  auto back = roundTrip<URLResponse>(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getClass(), URLResponse::classObject());
  EXPECT_FALSE(back->MIMEType());
  EXPECT_FALSE(back->textEncodingName());
  EXPECT_EQ(back->expectedContentLength(), NSURLResponseUnknownLength);
}

TEST(URLCoding, URLErrorKeepsDomainCodeAndFailingURL) {
  auto e = makeURLError(NSURLErrorTimedOut, URL::URLWithString("http://a.test/slow"));
  auto back = roundTrip<Error>(e);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->domain(), e->domain());
  EXPECT_EQ(back->code(), NSURLErrorTimedOut);
  // The whole userInfo dictionary is compared rather than single keys, so every entry made by
  // makeURLError must survive decoding.
  EXPECT_TRUE(back->userInfo()->isEqual(e->userInfo().get()));
}

TEST(URLCoding, ResponseArchiveIsNotARequest) {
  auto r = HTTPURLResponse::create(URL::URLWithString("http://a.test/"), 200, std::nullopt, {});
  Ref<Error> error;
  // A response archive decoded with URLRequest as the expected class yields no object and an error
  // in the Cocoa domain, rather than an object of the wrong type.
  auto back = KeyedUnarchiver::unarchivedObjectOfClass(URLRequest::classObject(), archiveSecurely(r), &error);
  EXPECT_FALSE(back);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), String(NSCocoaErrorDomain));
}
