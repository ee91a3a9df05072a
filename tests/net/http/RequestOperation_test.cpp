/*
 * Tests NKHTTPRequestOperation on its own: construction defaults, the success and failure paths
 * through a JSON response serializer, transport errors, swapping serializers after completion,
 * completion queue and group, and pausing and resuming downloads. operationWithOutcome wires an
 * operation's completion blocks into an Outcome that the test polls. ResumableFile runs a server
 * route that sends part of a file and then stalls, so a test can pause at a known byte count and
 * see how the resumed answer is merged with the saved bytes.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "net/http/NKHTTPRequestOperation.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URLResponse.h"
#include "tests/net/http/OperationTestSupport.h"
#include "tests/support/TestServer.h"

// A namespace of its own: test programs compile several files as one.
namespace request_operation_test {

using namespace net;
using nettest::requestFor;
using nettest::str;
using nettest::waitUntil;
using testsupport::Reply;
using testsupport::TestServer;

namespace {

struct Outcome {
  int successes = 0;
  int failures = 0;
  rt::Id object;
  Ref<fd::Error> error;
  Ref<NKHTTPRequestOperation> operation;
  // Starts true and is ANDed with each call's thread check, so a single call off the main thread
  // leaves it false.
  bool onMain = true;
  int calls() const { return successes + failures; }
};

// The blocks capture `out` by reference, so the Outcome must outlive the operation's completion. A
// null serializer leaves the operation's default in place.
Ref<NKHTTPRequestOperation> operationWithOutcome(const std::string& url, Outcome& out,
                                                 Ref<NKHTTPResponseSerializer> serializer = nullptr) {
  auto op = NKHTTPRequestOperation::create(requestFor(url));
  if (serializer) op->setResponseSerializer(serializer);
  op->setCompletionBlockWithSuccess(
      [&out](const Ref<NKHTTPRequestOperation>& o, const rt::Id& object) {
        ++out.successes;
        out.object = object;
        out.operation = o;
        out.onMain = out.onMain && fd::Thread::isMainThread();
      },
      [&out](const Ref<NKHTTPRequestOperation>& o, const Ref<fd::Error>& error) {
        ++out.failures;
        out.error = error;
        out.operation = o;
        out.onMain = out.onMain && fd::Thread::isMainThread();
      });
  return op;
}

// Returns exactly n characters cycling a to z; for example, body(28) is the alphabet followed by
// "ab". Distinct bytes make a misplaced resumed slice show up in the comparison.
std::string body(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

/// Serves `content` with an ETag; the first plain request stops after `stopAfter` bytes and
/// holds the connection until released; ranged requests are answered as `rangeMode` says.
/// The server's handlers share the state, so a server that stops after this object is gone
/// still reads live state (and finds it released).
class ResumableFile {
 public:
  enum class RangeMode { Honour, Ignore, WrongStart };

  // The route captures its own shared_ptr to the state, so handlers still running after the server
  // outlives this object read valid state.
  ResumableFile(TestServer& server, std::string content, size_t stopAfter, RangeMode mode)
      : state_(std::make_shared<State>(std::move(content), stopAfter, mode)) {
    server.route("/file", [state = state_](const httplib::Request& req, httplib::Response& res) {
      serve(state, req, res);
    });
  }
  // Releasing on destruction lets a stalled handler return at once instead of waiting out its
  // 5-second loop.
  ~ResumableFile() { release(); }
  ResumableFile(const ResumableFile&) = delete;
  ResumableFile& operator=(const ResumableFile&) = delete;
  void release() { state_->released = true; }

 private:
  struct State {
    State(std::string c, size_t s, RangeMode m) : content(std::move(c)), stopAfter(s), mode(m) {}
    const std::string content;
    const size_t stopAfter;
    const RangeMode mode;
    std::atomic<bool> released{false};
  };

  static void serve(const std::shared_ptr<State>& state, const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"v7\"");
    const std::string& content = state->content;
    std::string range = req.get_header_value("Range");
    if (range.empty()) {
      // The declared length is the full content. The first provider call, at offset 0, writes
      // stopAfter bytes; the next call comes at offset stopAfter and waits up to 500 × 10 ms for
      // release. Returning false then aborts the connection before the body is complete.
      res.set_content_provider(content.size(), "application/octet-stream",
                               [state](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < state->stopAfter) {
                                   sink.write(state->content.data(), state->stopAfter);
                                   return true;
                                 }
                                 for (int i = 0; i < 500 && !state->released; ++i)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 return false;
                               });
      return;
    }
    // Skips "bytes=", so "bytes=1500-" gives start 1500.
    size_t start = std::stoul(range.substr(6));
    switch (state->mode) {
      case RangeMode::Honour:  // the server library answers the range itself
        res.set_content(content, "application/octet-stream");
        break;
      // Chunked bodies keep the server library from slicing the answer by the range.
      case RangeMode::Ignore:
        res.status = 200;
        sendChunked(res, content);
        break;
      case RangeMode::WrongStart:
        // A 206 that starts at half the requested offset. For start 1500 on 6000 bytes, it sends
        // "bytes 750-5999/6000" and the 5250 bytes from 750 onward.
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(start / 2) + "-" +
                                            std::to_string(content.size() - 1) + "/" + std::to_string(content.size()));
        sendChunked(res, content.substr(start / 2));
        break;
    }
  }

  static void sendChunked(httplib::Response& res, std::string text) {
    auto shared = std::make_shared<std::string>(std::move(text));
    // The first call sends everything from the offset and the next call ends the stream.
    res.set_chunked_content_provider("application/octet-stream", [shared](size_t offset, httplib::DataSink& sink) {
      if (offset < shared->size()) {
        sink.write(shared->data() + offset, shared->size() - offset);
      } else {
        sink.done();
      }
      return true;
    });
  }

  std::shared_ptr<State> state_;
};

}  // namespace

TEST(RequestOperation, PlainInitYieldsNothingAndDefaultSerializerIsHTTP) {
  // A plain init with no request yields no operation.
  EXPECT_FALSE(rt::make<NKHTTPRequestOperation>());
  auto op = NKHTTPRequestOperation::create(requestFor("http://127.0.0.1:1/"));
  ASSERT_TRUE(op);
  EXPECT_EQ(op->responseSerializer()->getClass(), NKHTTPResponseSerializer::classObject());
  EXPECT_EQ(NKHTTPRequestOperation::processingQueue()->label(), "com.trevanode.networking.http-request.processing");
}

TEST(RequestOperation, OutcomesTable) {
  TestServer server;
  Reply ok = Reply::text("{\"k\":[1,2]}");
  ok.contentType = "application/json";
  server.route("/ok", ok);
  Reply missing = Reply::text("{\"e\":\"gone\"}", 404);
  missing.contentType = "application/json";
  server.route("/missing", missing);
  server.route("/plain", Reply::text("not json"));

  struct Case {
    const char* name;
    std::string url;
    bool success;
    std::string domain;
    int64_t code;
  };
  // Port 1 on localhost refuses the connection, which gives the transport error NSURLErrorDomain
  // -1004. The 404 and the plain-text body fail in the response serializer's domain.
  Case cases[] = {
      {"success", server.url("/ok"), true, "", 0},
      {"status rejected", server.url("/missing"), false, "com.trevanode.error.serialization.response", -1011},
      {"type rejected", server.url("/plain"), false, "com.trevanode.error.serialization.response", -1016},
      {"transport", "http://127.0.0.1:1/refused", false, "NSURLErrorDomain", -1004},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out;
    auto op = operationWithOutcome(c.url, out, NKJSONResponseSerializer::serializer());
    op->start();
    ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
    // Sleeps for 50 ms so that a second completion would be counted before the check that exactly
    // one call arrived.
    waitUntil([] { return false; }, 0.05);
    EXPECT_EQ(out.calls(), 1);
    // Without a completion queue, the blocks run on the main thread.
    EXPECT_TRUE(out.onMain);
    EXPECT_EQ(out.operation, op);
    if (c.success) {
      EXPECT_EQ(out.successes, 1);
      auto dict = rt::as<fd::Dictionary>(out.object);
      ASSERT_TRUE(dict);
      EXPECT_TRUE(dict->objectForKey(fd::String("k")));
      EXPECT_FALSE(op->error());
      continue;
    }
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->domain().utf8(), c.domain);
    EXPECT_EQ(out.error->code(), c.code);
    // On failure, the operation's error() is the same object that was passed to the failure block.
    EXPECT_EQ(op->error(), out.error);
  }
}

TEST(RequestOperation, TransportErrorsNeverRunTheSerializer) {
  Outcome out;
  auto op = operationWithOutcome("http://127.0.0.1:1/refused", out, NKJSONResponseSerializer::serializer());
  op->start();
  ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
  EXPECT_FALSE(op->responseObject());
  EXPECT_FALSE(op->responseSerializationError());
  EXPECT_EQ(out.error->domain(), fd::String(fd::NSURLErrorDomain));
}

TEST(RequestOperation, StatusErrorKeepsTheDecodedBodyAndReplacingTheSerializerDropsIt) {
  TestServer server;
  Reply missing = Reply::text("{\"e\":1}", 404);
  missing.contentType = "application/json";
  server.route("/missing", missing);
  Outcome out;
  auto op = operationWithOutcome(server.url("/missing"), out, NKJSONResponseSerializer::serializer());
  op->start();
  ASSERT_TRUE(waitUntil([&] { return out.calls() > 0; }));
  // The 404 body is still decoded and kept, while the status error is held as the serialization
  // error. The underlying connection reports no error, so error() comes from serialization.
  EXPECT_TRUE(rt::as<fd::Dictionary>(op->responseObject()));
  EXPECT_EQ(op->responseSerializationError()->code(), -1011);
  EXPECT_FALSE(op->NKURLConnectionOperation::error());

  auto lenient = NKHTTPResponseSerializer::serializer();
  // A null set of acceptable status codes accepts any status. Setting a new serializer discards
  // the cached result, so the object and error are recomputed: the raw body comes back as data and
  // no error remains.
  lenient->setAcceptableStatusCodes(nullptr);
  op->setResponseSerializer(lenient);
  EXPECT_FALSE(op->responseSerializationError());
  EXPECT_FALSE(op->error());
  EXPECT_EQ(str(rt::as<fd::Data>(op->responseObject())), "{\"e\":1}");
}

TEST(RequestOperation, CompletionQueueAndGroup) {
  TestServer server;
  server.route("/x", Reply::text("x"));
  Outcome out;
  auto op = operationWithOutcome(server.url("/x"), out);
  auto queue = dispatch::Queue::createSerial("test.completion");
  auto group = dispatch::Group::create();
  op->setCompletionQueue(queue);
  op->setCompletionGroup(group);
  std::atomic<bool> notified{false};
  // With the queue held, the success block waits there inside the group, which stays busy.
  queue->suspend();
  op->start();
  ASSERT_TRUE(waitUntil([&] { return op->isFinished() && !group->wait(0); }));
  EXPECT_EQ(out.calls(), 0);
  // The notification is queued behind the held success block on the same serial queue. It fires
  // only after the group empties, which happens once the queue resumes.
  group->notify(queue, [&] { notified = true; });
  queue->resume();
  ASSERT_TRUE(group->wait(5));
  ASSERT_TRUE(waitUntil([&] { return notified.load(); }));
  EXPECT_EQ(out.successes, 1);
  // The block ran on the completion queue, not the main thread.
  EXPECT_FALSE(out.onMain);
}

TEST(RequestOperation, PauseSetsRangeAndIfRange) {
  TestServer server;
  ResumableFile file(server, body(5000), 1000, ResumableFile::RangeMode::Honour);
  auto op = NKHTTPRequestOperation::create(requestFor(server.url("/file")));
  op->start();
  // The server stalls after 1000 bytes, so the byte count settles there before the pause.
  ASSERT_TRUE(waitUntil([&] { return op->totalBytesRead() == 1000; }));
  op->pause();
  // Pausing turns the bytes already read into an open-ended range and pins it to the server's
  // ETag, so a changed file is sent whole.
  EXPECT_EQ(op->request()->valueForHTTPHeaderField("Range"), fd::String("bytes=1000-"));
  EXPECT_EQ(op->request()->valueForHTTPHeaderField("If-Range"), fd::String("\"v7\""));
}

TEST(RequestOperation, ResumeKeepsEarlierBytesOnlyForAMatchingPartialAnswer) {
  struct Case {
    const char* name;
    ResumableFile::RangeMode mode;
    int expectedStatus;
  };
  // Honour returns a 206 from 1500, so the saved bytes plus the rest give the full 6000. Ignore
  // returns a 200 with the full file, so the saved bytes are dropped rather than doubled to 7500.
  // WrongStart returns a 206 from 750.
  Case cases[] = {
      {"206 from the saved offset", ResumableFile::RangeMode::Honour, 206},
      {"server ignores the range", ResumableFile::RangeMode::Ignore, 200},
      {"206 from another offset", ResumableFile::RangeMode::WrongStart, 206},
  };
  const std::string content = body(6000);
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    ResumableFile file(server, content, 1500, c.mode);
    auto op = NKHTTPRequestOperation::create(requestFor(server.url("/file")));
    op->start();
    ASSERT_TRUE(waitUntil([&] { return op->totalBytesRead() == 1500; }));
    op->pause();
    // Releases the stalled first request before resuming, so it ends instead of holding the
    // connection.
    file.release();
    op->resume();
    ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }));
    ASSERT_FALSE(op->error());
    EXPECT_EQ(op->response()->statusCode(), c.expectedStatus);
    std::string got = str(op->responseData());
    std::string wanted = content;
    // A partial answer that does not continue the saved bytes is the body on its own.
    if (c.mode == ResumableFile::RangeMode::WrongStart) wanted = content.substr(750);
    EXPECT_EQ(got.size(), wanted.size());
    EXPECT_TRUE(got == wanted);
    // The byte count catches up with the kept data, so it does not still include the discarded
    // 1500 saved bytes.
    ASSERT_TRUE(waitUntil([&] { return op->totalBytesRead() == static_cast<int64_t>(got.size()); }));
  }
}

TEST(RequestOperation, ArchivingAndCopyingCarryTheSerializer) {
  auto op = NKHTTPRequestOperation::create(requestFor("http://127.0.0.1:1/a"));
  auto serializer = NKJSONResponseSerializer::serializer();
  serializer->setRemovesKeysWithNullValues(true);
  op->setResponseSerializer(serializer);
  Ref<fd::Error> error;
  // The response serializer's class and setting survive archiving. A copy gets a separate
  // serializer object with the same setting.
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(op, true, &error);
  ASSERT_TRUE(data);
  auto decoded = rt::as<NKHTTPRequestOperation>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKHTTPRequestOperation::classObject(), data, &error));
  ASSERT_TRUE(decoded) << (error ? error->description().utf8() : "");
  auto decodedSerializer = rt::as<NKJSONResponseSerializer>(decoded->responseSerializer());
  ASSERT_TRUE(decodedSerializer);
  EXPECT_TRUE(decodedSerializer->removesKeysWithNullValues());

  auto copy = rt::as<NKHTTPRequestOperation>(op->copy());
  ASSERT_TRUE(copy);
  auto copied = rt::as<NKJSONResponseSerializer>(copy->responseSerializer());
  ASSERT_TRUE(copied);
  EXPECT_NE(copied, serializer);
  EXPECT_TRUE(copied->removesKeysWithNullValues());
}

}  // namespace request_operation_test
