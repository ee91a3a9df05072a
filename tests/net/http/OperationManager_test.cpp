/*
 * Tests NKHTTPRequestOperationManager against a local TestServer: its default configuration, how a
 * base URL is stored and joined with relative paths, how each verb places parameters on the wire,
 * HEAD callbacks, a request that cannot be built, status and content-type rejection, the
 * completion queue, multipart uploads, and copying, archiving and description. Each network test
 * hands the manager callbacks from an Outcome and then polls with waitUntil until they have fired.
 * The verb and validation tests route several requests through one server and one manager.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "net/http/NKHTTPRequestOperationManager.h"
#include "net/http/NKNetworkReachabilityManager.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLResponse.h"
#include "tests/net/http/OperationTestSupport.h"
#include "tests/support/TestServer.h"

// A namespace of its own: test programs compile several files as one.
namespace operation_manager_test {

// The resolver headers the server library pulls in define DELETE.
#undef DELETE

using namespace net;
using nettest::str;
using nettest::waitUntil;
using testsupport::Reply;
using testsupport::TestServer;

namespace {

// Collects what the manager's callbacks report. The blocks capture `this`, so an Outcome must stay
// alive until its callbacks have run; each test waits for calls() before it leaves scope.
struct Outcome {
  int successes = 0;
  int failures = 0;
  rt::Id object;
  Ref<fd::Error> error;
  Ref<NKHTTPRequestOperation> operation;
  // Set only by the failure block; it is false when the manager fails before it has made an
  // operation.
  bool failureHadOperation = false;
  int calls() const { return successes + failures; }
  NKHTTPRequestOperationManager::SuccessBlock success() {
    return [this](const Ref<NKHTTPRequestOperation>& op, const rt::Id& object) {
      ++successes;
      this->object = object;
      operation = op;
    };
  }
  NKHTTPRequestOperationManager::FailureBlock failure() {
    return [this](const Ref<NKHTTPRequestOperation>& op, const Ref<fd::Error>& e) {
      ++failures;
      error = e;
      failureHadOperation = op != nullptr;
    };
  }
};

// Builds a parameter dictionary of string values. For example, {"b", "x y"} is sent as b=x%20y in
// a query or a form body.
Ref<fd::Dictionary> params(std::vector<std::pair<const char*, const char*>> entries) {
  std::vector<std::pair<fd::String, rt::Id>> list;
  for (auto& [k, v] : entries) list.emplace_back(fd::String(k), fd::StringObject::create(fd::String(v)));
  return fd::Dictionary::withStrings(list);
}

// Sets the JSON content type so the default JSON response serializer accepts the body and does not
// reject it by type.
Reply jsonReply(const std::string& body, int status = 200) {
  Reply r = Reply::text(body, status);
  r.contentType = "application/json";
  return r;
}

}  // namespace

TEST(OperationManager, Defaults) {
  auto manager = NKHTTPRequestOperationManager::manager();
  EXPECT_FALSE(manager->baseURL());
  EXPECT_TRUE(rt::as<NKHTTPRequestSerializer>(manager->requestSerializer()));
  EXPECT_EQ(manager->responseSerializer()->getClass(), NKJSONResponseSerializer::classObject());
  EXPECT_TRUE(manager->operationQueue());
  EXPECT_TRUE(manager->shouldUseCredentialStorage());
  EXPECT_TRUE(manager->securityPolicy());
  // The manager uses the shared reachability manager rather than making one of its own.
  EXPECT_EQ(manager->reachabilityManager(), NKNetworkReachabilityManager::sharedManager());
  EXPECT_FALSE(manager->completionQueue());
  EXPECT_FALSE(manager->completionGroup());
  // manager() builds a new manager, with a new operation queue, on every call.
  EXPECT_NE(NKHTTPRequestOperationManager::manager(), manager);
  EXPECT_NE(NKHTTPRequestOperationManager::manager()->operationQueue(), manager->operationQueue());
}

TEST(OperationManager, BaseURLTable) {
  struct Case {
    const char* base;
    const char* stored;
    const char* relative;
    const char* resolved;
  };
  Case cases[] = {
      {"http://a.test/api", "http://a.test/api/", "list?p=1", "http://a.test/api/list?p=1"},
      {"http://a.test/api/v2", "http://a.test/api/v2/", "x", "http://a.test/api/v2/x"},
      {"http://a.test/api/", "http://a.test/api/", "x", "http://a.test/api/x"},
      {"http://a.test", "http://a.test", "x", "http://a.test/x"},
      {"http://a.test/api", "http://a.test/api/", "/root", "http://a.test/root"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.base);
    auto manager = rt::make<NKHTTPRequestOperationManager>(fd::URL::URLWithString(fd::String(c.base)));
    EXPECT_EQ(manager->baseURL()->absoluteString().utf8(), c.stored);
    auto op = manager->HTTPRequestOperationWithHTTPMethod("GET", fd::String(c.relative), nullptr, nullptr, nullptr);
    ASSERT_TRUE(op);
    EXPECT_EQ(op->request()->URL()->absoluteString().utf8(), c.resolved);
  }
}

TEST(OperationManager, VerbsOnTheWire) {
  TestServer server;
  server.route("/echo", [](const httplib::Request& req, httplib::Response& res) {
    std::string target = req.path;
    if (!req.params.empty()) target = req.target;
    // Echoes the method, the raw target with its query, and the body, so the test can see where
    // each verb put the parameters.
    res.set_content("{\"method\":\"" + req.method + "\",\"target\":\"" + req.target + "\",\"body\":\"" + req.body + "\"}",
                    "application/json");
  });
  // The base ends in "/", so the relative "echo" resolves to "/echo".
  auto manager = rt::make<NKHTTPRequestOperationManager>(fd::URL::URLWithString(fd::String(server.url("/").c_str())));
  struct Case {
    const char* method;
    std::string target;
    std::string body;
  };
  // GET and DELETE carry the encoded parameters in the query, while POST, PUT and PATCH carry them
  // as the body with an empty query.
  Case cases[] = {
      {"GET", "/echo?a=1&b=x%20y", ""},
      {"DELETE", "/echo?a=1&b=x%20y", ""},
      {"POST", "/echo", "a=1&b=x%20y"},
      {"PUT", "/echo", "a=1&b=x%20y"},
      {"PATCH", "/echo", "a=1&b=x%20y"},
  };
  auto parameters = params({{"a", "1"}, {"b", "x y"}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.method);
    Outcome out;
    std::string m = c.method;
    Ref<NKHTTPRequestOperation> op;
    if (m == "GET") op = manager->GET("echo", parameters, out.success(), out.failure());
    if (m == "DELETE") op = manager->DELETE("echo", parameters, out.success(), out.failure());
    if (m == "POST") op = manager->POST("echo", parameters, out.success(), out.failure());
    if (m == "PUT") op = manager->PUT("echo", parameters, out.success(), out.failure());
    if (m == "PATCH") op = manager->PATCH("echo", parameters, out.success(), out.failure());
    ASSERT_TRUE(op);
    ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
    ASSERT_EQ(out.successes, 1) << (out.error ? out.error->description().utf8() : "");
    // The success block receives the same operation that the call returned.
    EXPECT_EQ(out.operation, op);
    auto answer = rt::as<fd::Dictionary>(out.object);
    ASSERT_TRUE(answer);
    EXPECT_EQ(fd::stringValue(answer->objectForKey(fd::String("method")))->utf8(), c.method);
    EXPECT_EQ(fd::stringValue(answer->objectForKey(fd::String("target")))->utf8(), c.target);
    EXPECT_EQ(fd::stringValue(answer->objectForKey(fd::String("body")))->utf8(), c.body);
  }
  auto captured = server.requests();
  ASSERT_FALSE(captured.empty());
  // Index 2 is the POST, because each case waits for its answer before the next one starts, so
  // requests arrive in case order.
  EXPECT_EQ(captured[2].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(OperationManager, HeadSuccessHearsOnlyTheOperation) {
  TestServer server;
  server.route("/h", jsonReply("{}"));
  auto manager = NKHTTPRequestOperationManager::manager();
  Ref<NKHTTPRequestOperation> heard;
  int failures = 0;
  // The success block for HEAD takes only the operation, because a HEAD answer has no body to
  // decode.
  auto op = manager->HEAD(fd::String(server.url("/h").c_str()), nullptr,
                          [&](const Ref<NKHTTPRequestOperation>& o) { heard = o; },
                          [&](const Ref<NKHTTPRequestOperation>&, const Ref<fd::Error>&) { ++failures; });
  ASSERT_TRUE(op);
  ASSERT_TRUE(waitUntil([&] { return heard != nullptr; }));
  EXPECT_EQ(heard, op);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(server.requests().at(0).method, "HEAD");
}

TEST(OperationManager, UnbuildableRequestFailsOnceWithoutAnOperation) {
  auto manager = NKHTTPRequestOperationManager::manager();
  Outcome out;
  // The space and newline stop a request from being built, so GET returns no operation and nothing
  // is queued. The failure block still runs, with a null operation.
  auto op = manager->GET("http://a.test/bad path\n", nullptr, out.success(), out.failure());
  EXPECT_FALSE(op);
  EXPECT_EQ(manager->operationQueue()->operationCount(), 0u);
  ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
  // Sleeps for 50 ms; the predicate is never true. A second failure call would arrive in this time
  // and change the count checked below.
  waitUntil([] { return false; }, 0.05);
  EXPECT_EQ(out.failures, 1);
  EXPECT_FALSE(out.failureHadOperation);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->domain(), fd::String("com.trevanode.error.serialization.request"));
  EXPECT_EQ(out.error->code(), -1000);
}

TEST(OperationManager, StatusAndContentTypeValidation) {
  TestServer server;
  server.route("/missing", jsonReply("{\"info\":\"nope\"}", 404));
  server.route("/html", Reply::text("<html></html>"));
  auto manager = NKHTTPRequestOperationManager::manager();
  struct Case {
    const char* path;
    int64_t code;
  };
  // A 404 fails status validation (-1011), and an HTML body under the default accepted types fails
  // content-type validation (-1016). In both cases the failure block receives the operation.
  for (Case c : {Case{"/missing", -1011}, Case{"/html", -1016}}) {
    SCOPED_TRACE(c.path);
    Outcome out;
    manager->GET(fd::String(server.url(c.path).c_str()), nullptr, out.success(), out.failure());
    ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
    ASSERT_EQ(out.failures, 1);
    EXPECT_TRUE(out.failureHadOperation);
    EXPECT_EQ(out.error->code(), c.code);
  }
  // The application widens the accepted types; the HTML answer then fails only as JSON.
  auto json = NKJSONResponseSerializer::serializer();
  // The widened set covers whatever text type Reply::text uses, so the type check passes. Decoding
  // the HTML as JSON then fails, and that error is in NSCocoaErrorDomain rather than the
  // serializer's domain.
  json->setAcceptableContentTypes(fd::Set::create({fd::StringObject::create("application/json"),
                                                   fd::StringObject::create("text/html"),
                                                   fd::StringObject::create("text/plain")}));
  manager->setResponseSerializer(json);
  Outcome out;
  manager->GET(fd::String(server.url("/html").c_str()), nullptr, out.success(), out.failure());
  ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
  ASSERT_EQ(out.failures, 1);
  EXPECT_EQ(out.error->domain(), fd::String(fd::NSCocoaErrorDomain));
}

TEST(OperationManager, CompletionQueueIsHonoured) {
  TestServer server;
  server.route("/j", jsonReply("[1]"));
  auto manager = NKHTTPRequestOperationManager::manager();
  auto queue = dispatch::Queue::createSerial("test.manager.completion");
  manager->setCompletionQueue(queue);
  // These are atomics because the success block runs on the completion queue's thread while the
  // test thread polls them.
  std::atomic<bool> done{false};
  std::atomic<bool> onMain{true};
  manager->GET(
      fd::String(server.url("/j").c_str()), nullptr,
      [&](const Ref<NKHTTPRequestOperation>&, const rt::Id&) {
        onMain = fd::Thread::isMainThread();
        done = true;
      },
      nullptr);
  ASSERT_TRUE(waitUntil([&] { return done.load(); }));
  EXPECT_FALSE(onMain.load());
}

TEST(OperationManager, MultipartPost) {
  TestServer server;
  server.route("/up", [](const httplib::Request& req, httplib::Response& res) {
    std::string names;
    // The server library keeps parts in a map keyed by name, so names are listed in key order.
    for (auto& [name, file] : req.files) names += name + "=" + file.content + ";";
    res.set_content("{\"parts\":\"" + names + "\"}", "application/json");
  });
  auto manager = NKHTTPRequestOperationManager::manager();
  Outcome out;
  // The parameters become form parts alongside the part added by the block, so the server sees
  // both "k" and "n".
  auto op = manager->POST(
      fd::String(server.url("/up").c_str()), params({{"k", "v"}}),
      [](const Ref<NKMultipartFormData>& form) { form->appendPartWithFormData(fd::Data::create(std::string("42")), "n"); },
      out.success(), out.failure());
  ASSERT_TRUE(op);
  ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
  ASSERT_EQ(out.successes, 1) << (out.error ? out.error->description().utf8() : "");
  auto answer = rt::as<fd::Dictionary>(out.object);
  EXPECT_EQ(fd::stringValue(answer->objectForKey(fd::String("parts")))->utf8(), "k=v;n=42;");
}

TEST(OperationManager, CopyCodingAndDescription) {
  auto manager = rt::make<NKHTTPRequestOperationManager>(fd::URL::URLWithString("http://a.test/api"));
  auto json = NKJSONResponseSerializer::serializer();
  json->setRemovesKeysWithNullValues(true);
  manager->setResponseSerializer(json);

  auto copy = rt::as<NKHTTPRequestOperationManager>(manager->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->baseURL()->absoluteString(), fd::String("http://a.test/api/"));
  // A copy gets its own serializers and security policy, not shared ones, and keeps their
  // settings, such as removesKeysWithNullValues.
  EXPECT_NE(copy->responseSerializer(), manager->responseSerializer());
  EXPECT_TRUE(rt::as<NKJSONResponseSerializer>(copy->responseSerializer())->removesKeysWithNullValues());
  EXPECT_NE(copy->requestSerializer(), manager->requestSerializer());
  EXPECT_NE(copy->securityPolicy(), manager->securityPolicy());

  Ref<fd::Error> error;
  // After the archive round trip, the normalized base URL, the serializer's class and its
  // settings, and a security policy all come back.
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(manager, true, &error);
  ASSERT_TRUE(data) << (error ? error->description().utf8() : "");
  auto decoded = rt::as<NKHTTPRequestOperationManager>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKHTTPRequestOperationManager::classObject(), data, &error));
  ASSERT_TRUE(decoded) << (error ? error->description().utf8() : "");
  EXPECT_EQ(decoded->baseURL()->absoluteString(), fd::String("http://a.test/api/"));
  auto decodedJSON = rt::as<NKJSONResponseSerializer>(decoded->responseSerializer());
  ASSERT_TRUE(decodedJSON);
  EXPECT_TRUE(decodedJSON->removesKeysWithNullValues());
  EXPECT_TRUE(decoded->securityPolicy());

  std::string d = manager->description().utf8();
  // The description starts with the class name and address, then lists the base URL and the
  // operation queue in that order.
  EXPECT_EQ(d.rfind("<NKHTTPRequestOperationManager: 0x", 0), 0u) << d;
  EXPECT_NE(d.find(", baseURL: http://a.test/api/, operationQueue: "), std::string::npos) << d;
}

}  // namespace operation_manager_test
