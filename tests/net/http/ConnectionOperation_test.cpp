/*
 * Drives the connection operation against a local test server, from its defaults to how the
 * process ends. It covers the guarded state machine and its key-value notices, loading on the
 * network thread with reports on the main thread, and response text encodings. It also covers
 * cancel, pause and resume, progress, failing output streams, redirects and timeouts, batches,
 * archiving and copying, trust decisions and the cache block. Each test builds an operation from a
 * URL through the local helper, starts it and polls with waitUntil until it is done, then checks
 * its results. Tests whose replies are held back or stalled call releaseStalls before they return.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/http/NKSecurityPolicy.h"
#include "net/http/NKURLConnectionOperation.h"
#include "platform/foundation/net/CachedURLResponse.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/files/Stream.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLResponse.h"
#include "tests/net/http/OperationTestSupport.h"
#include "tests/support/HostileServer.h"
#include "tests/support/TestServer.h"

using namespace net;
using nettest::NotificationLog;
using nettest::requestFor;
using nettest::str;
using nettest::waitUntil;
using testsupport::Reply;
using testsupport::TestServer;

namespace {

// The values state() reports, as the transition table and the archive checks compare them; paused
// is the only negative one and sits below ready.
constexpr int64_t kPaused = -1, kReady = 1, kExecuting = 2, kFinished = 3;

/// A stream that never takes a byte.
class FullOutputStream : public fd::OutputStream {
  RT_CLASS(FullOutputStream, fd::OutputStream)
 public:
  // Claims room but takes zero bytes on every write, which the load ends with a POSIX no-space
  // error, as the output stream test expects.
  int64_t write(const uint8_t*, size_t) override { return 0; }
  bool hasSpaceAvailable() const override { return true; }
};
RT_IMPLEMENT(FullOutputStream) {}

/// A stream that reports no room and no error.
class RoomlessOutputStream : public fd::OutputStream {
  RT_CLASS(RoomlessOutputStream, fd::OutputStream)
 public:
  // With no room and no stream error of its own, the load still ends with the POSIX no-space error
  // the output stream test checks.
  bool hasSpaceAvailable() const override { return false; }
};
RT_IMPLEMENT(RoomlessOutputStream) {}

// Wraps a plain request from the shared test support, so every test here starts from a ready
// operation.
Ref<NKURLConnectionOperation> operation(const std::string& url) { return NKURLConnectionOperation::create(requestFor(url)); }

// Returns exactly n bytes of counting text. For n = 5 the loop builds "0;", "0;1;", "0;1;2;" (six
// bytes) and the resize cuts it to "0;1;2".
std::string bigText(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += std::to_string(i) + ";";
  s.resize(n);
  return s;
}

}  // namespace

// An operation made without a request is null. One made from a request starts ready and
// concurrent, uses credential storage, has a security policy and a named lock, lists only the
// common run loop mode, has an output stream and uses the class-wide network thread.
TEST(ConnectionOperation, PlainInitYieldsNothingAndDefaultsAreSet) {
  EXPECT_FALSE(rt::make<NKURLConnectionOperation>());
  auto op = operation("http://127.0.0.1:1/x");
  ASSERT_TRUE(op);
  EXPECT_EQ(op->state(), kReady);
  EXPECT_TRUE(op->isReady());
  EXPECT_TRUE(op->isConcurrent());
  EXPECT_TRUE(op->shouldUseCredentialStorage());
  EXPECT_TRUE(op->securityPolicy());
  EXPECT_EQ(op->lock().name(), fd::String("com.trevanode.networking.operation.lock"));
  ASSERT_EQ(op->runLoopModes()->count(), 1u);
  // The set's objects are copied into an indexable list to read its only member.
  EXPECT_EQ(fd::stringValue(op->runLoopModes()->objects().copy()[0]), fd::String(fd::NSRunLoopCommonModes));
  EXPECT_TRUE(op->outputStream());
  EXPECT_EQ(op->networkRequestThread(), NKURLConnectionOperation::networkRequestThread());
}

// Each case moves an operation to from, may cancel it, then asks for to. An allowed move changes
// the state and posts will/did notices for the old and new key paths. A refused move changes
// nothing and posts nothing. Ready to finished is refused unless the operation was cancelled.
TEST(ConnectionOperation, StateTransitionTable) {
  struct Case {
    int64_t from;
    int64_t to;
    bool cancelled;
    bool allowed;
  };
  Case cases[] = {
      {kReady, kPaused, false, true},     {kReady, kExecuting, false, true},  {kReady, kFinished, false, false},
      {kReady, kFinished, true, true},    {kExecuting, kPaused, false, true}, {kExecuting, kFinished, false, true},
      {kExecuting, kReady, false, false}, {kFinished, kReady, false, false},  {kFinished, kExecuting, false, false},
      {kPaused, kReady, false, true},     {kPaused, kExecuting, false, false}, {kPaused, kFinished, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    auto op = operation("http://127.0.0.1:1/x");
    // Walk to the starting state through allowed steps.
    if (c.from == kExecuting || c.from == kFinished) op->setState(kExecuting);
    if (c.from == kFinished) op->setState(kFinished);
    // Paused is reached straight from ready.
    if (c.from == kPaused) op->setState(kPaused);
    ASSERT_EQ(op->state(), c.from);
    // The qualified call runs the base Operation's cancel, not any override in the connection
    // operation, so only the base cancellation flag is set before the move.
    if (c.cancelled) op->fd::Operation::cancel();
    std::vector<std::string> events;
    for (const char* key : {"isPaused", "isReady", "isExecuting", "isFinished"}) {
      // The prior option makes each key report twice, once before the change (isPrior) and once
      // after it.
      op->observe(key, rt::KeyValueObservingOptionPrior,
                  [&events, key](rt::Object*, const rt::KeyValueChange& ch) {
                    events.push_back(std::string(ch.isPrior ? "will " : "did ") + key);
                  });
    }
    op->setState(c.to);
    EXPECT_EQ(op->state(), c.allowed ? c.to : c.from);
    if (!c.allowed) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    std::string oldKey = NKURLConnectionOperation::keyPathForState(c.from);
    std::string newKey = NKURLConnectionOperation::keyPathForState(c.to);
    // The new key's notices enclose the old key's: will new, will old, did old, did new.
    EXPECT_EQ(events, (std::vector<std::string>{"will " + newKey, "will " + oldKey, "did " + oldKey, "did " + newKey}));
  }
  // A number that is not a state maps to the generic "state" key path.
  EXPECT_STREQ(NKURLConnectionOperation::keyPathForState(7), "state");
}

// The redirect block is also called for the first request, with no redirect response, which it
// passes through. It records the thread it runs on, whose name shows that the load runs on the
// network thread. The completion block and the notifications arrive on the main thread.
TEST(ConnectionOperation, LoadsOnTheNetworkThreadAndReportsOnTheMainQueue) {
  TestServer server;
  Reply reply = Reply::text("hello operation");
  reply.contentType = "text/plain; charset=utf-8";
  server.route("/hello", reply);
  auto op = operation(server.url("/hello"));
  NotificationLog log(op);
  std::atomic<bool> completed{false};
  bool completionOnMain = false;
  op->setCompletionBlock([&] {
    completionOnMain = fd::Thread::isMainThread();
    completed = true;
  });
  std::string threadName;
  op->setRedirectResponseBlock([&](const Ref<fd::URLConnection>&, const Ref<fd::URLRequest>& r, const Ref<fd::URLResponse>&) {
    threadName = fd::Thread::currentThread()->name().utf8();
    return r;
  });
  op->start();
  EXPECT_TRUE(op->isExecuting());
  // Waits for both the completion flag and exactly one finish notification, because they are
  // delivered separately.
  ASSERT_TRUE(waitUntil([&] { return completed.load() && log.count("finish") == 1; }));
  EXPECT_TRUE(op->isFinished());
  EXPECT_FALSE(op->error());
  EXPECT_EQ(str(op->responseData()), "hello operation");
  EXPECT_EQ(op->responseString(), fd::String("hello operation"));
  EXPECT_EQ(rt::as<fd::HTTPURLResponse>(op->response())->statusCode(), 200);
  // 15 is the byte length of "hello operation".
  EXPECT_EQ(op->totalBytesRead(), 15);
  EXPECT_EQ(threadName, "NKNetworking");
  EXPECT_TRUE(completionOnMain);
  EXPECT_EQ(log.names, (std::vector<std::string>{"start", "finish"}));
  EXPECT_TRUE(log.allOnMain);
}

// Each case pairs a Content-Type with the encoding the operation reports and the UTF-8 text it
// decodes. No charset gives UTF-8, Latin-1 byte E9 comes back as the UTF-8 pair C3 A9, and an
// unknown charset falls back to UTF-8.
TEST(ConnectionOperation, ResponseTextEncodingTable) {
  TestServer server;
  struct Case {
    const char* path;
    std::string contentType;
    std::string body;
    fd::StringEncoding encoding;
    std::string text;
  };
  Case cases[] = {
      {"/none", "text/plain", "caf\xC3\xA9", fd::UTF8StringEncoding, "caf\xC3\xA9"},
      {"/latin", "text/plain; charset=iso-8859-1", "caf\xE9", fd::ISOLatin1StringEncoding, "caf\xC3\xA9"},
      {"/unknown", "text/plain; charset=x-no-such-set", "abc", fd::UTF8StringEncoding, "abc"},
  };
  // All routes are registered before any request runs.
  for (auto& c : cases) {
    Reply r = Reply::text(c.body);
    r.contentType = c.contentType;
    server.route(c.path, r);
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto op = operation(server.url(c.path));
    // Before any load the encoding reads as zero.
    EXPECT_EQ(op->responseStringEncoding(), 0u);
    op->start();
    ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }));
    EXPECT_EQ(op->responseStringEncoding(), c.encoding);
    ASSERT_TRUE(op->responseString());
    EXPECT_EQ(op->responseString()->utf8(), c.text);
  }
}

// Cancel runs both during a load and before start. Either way the operation finishes with the
// URL-domain cancelled error -999, and that error carries the failing URL. A later cancel leaves
// that error in place.
TEST(ConnectionOperation, CancellationFinishesWithCancelledErrorAndFailingURL) {
  TestServer server;
  Reply slow = Reply::text("late");
  // The headers wait five seconds, longer than the three the wait below allows, so only
  // cancellation can finish the operation in time.
  slow.delayBeforeHeaders = 5;
  server.route("/slow", slow);

  struct Case {
    const char* name;
    bool startFirst;
  };
  for (Case c : {Case{"while running", true}, Case{"before start", false}}) {
    SCOPED_TRACE(c.name);
    auto url = server.url("/slow");
    auto op = operation(url);
    NotificationLog log(op);
    if (c.startFirst) {
      op->start();
      // Cancels only after the start notification, so the cancel reaches a running load.
      ASSERT_TRUE(waitUntil([&] { return log.count("start") == 1; }));
      op->cancel();
    } else {
      op->cancel();
      // Cancel alone does not finish a ready operation; it finishes once it is started.
      EXPECT_FALSE(op->isFinished());
      op->start();
    }
    ASSERT_TRUE(waitUntil([&] { return op->isFinished() && log.count("finish") == 1; }, 3));
    ASSERT_TRUE(op->error());
    EXPECT_EQ(op->error()->domain(), fd::String(fd::NSURLErrorDomain));
    EXPECT_EQ(op->error()->code(), -999);
    auto failing = rt::as<fd::URL>(op->error()->userInfo()->objectForKey(fd::String(fd::NSURLErrorFailingURLErrorKey)));
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->absoluteString().utf8(), url);
    EXPECT_TRUE(op->isCancelled());
    op->cancel();  // a finished operation ignores it
    EXPECT_EQ(op->error()->code(), -999);
  }
  // Releases the held reply before the server goes out of scope.
  server.releaseStalls();
}

// A paused ready operation is not ready, and start() does nothing: no notification is posted and
// no request reaches the server. Resume lets it run to the end.
TEST(ConnectionOperation, PausingAReadyOperationAndResumingIt) {
  TestServer server;
  server.route("/p", Reply::text("resumed body"));
  auto op = operation(server.url("/p"));
  NotificationLog log(op);
  op->pause();
  EXPECT_TRUE(op->isPaused());
  EXPECT_FALSE(op->isReady());
  op->start();  // paused operations do not start
  EXPECT_TRUE(op->isPaused());
  // Waits a fixed 0.1 s on a condition that never holds, giving a stray start time to show.
  waitUntil([] { return false; }, 0.1);
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(server.requestCount(), 0u);
  op->resume();
  ASSERT_TRUE(waitUntil([&] { return op->isFinished() && log.count("finish") == 1; }));
  EXPECT_EQ(str(op->responseData()), "resumed body");
}

// Pausing a load in progress posts the finish notification, yet the operation is neither finished
// nor failed.
TEST(ConnectionOperation, PausingARunningOperationPostsFinish) {
  TestServer server;
  Reply stall = Reply::text(bigText(50000));
  // The server stops after 20000 of the 50000 bytes, so the load is still open when it is paused.
  stall.stallAfter = 20000;
  server.route("/stall", stall);
  auto op = operation(server.url("/stall"));
  NotificationLog log(op);
  op->start();
  ASSERT_TRUE(waitUntil([&] { return op->totalBytesRead() >= 20000; }));
  op->pause();
  EXPECT_TRUE(op->isPaused());
  ASSERT_TRUE(waitUntil([&] { return log.count("finish") == 1; }));
  EXPECT_FALSE(op->isFinished());
  EXPECT_FALSE(op->error());
  server.releaseStalls();
}

// Download progress calls add up to the body size over more than one call, and all run on the main
// thread. The last call reports the running total and the expected length, both equal to the body
// size. Upload progress ends at the number of bytes sent, and the server echoes that count back.
TEST(ConnectionOperation, ProgressReportsEveryByte) {
  TestServer server;
  std::string body = bigText(300000);
  Reply reply = Reply::text(body);
  // Spacing the chunks spreads the body over several reads.
  reply.delayBetweenChunks = 0.001;
  server.route("/big", reply);
  // Answers with the byte size of the body it received.
  server.route("/upload", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.body.size()), "text/plain");
  });

  auto download = operation(server.url("/big"));
  uint64_t steps = 0, sum = 0;
  int64_t lastTotal = 0, expected = 0;
  bool onMain = true;
  download->setDownloadProgressBlock([&](uint64_t bytes, int64_t total, int64_t exp) {
    ++steps;
    sum += bytes;
    lastTotal = total;
    expected = exp;
    onMain = onMain && fd::Thread::isMainThread();
  });
  download->start();
  // The wait needs the progress sum to reach the body size, not only the finish.
  ASSERT_TRUE(waitUntil([&] { return download->isFinished() && sum == body.size(); }));
  EXPECT_GT(steps, 1u);
  EXPECT_EQ(lastTotal, static_cast<int64_t>(body.size()));
  EXPECT_EQ(expected, static_cast<int64_t>(body.size()));
  EXPECT_TRUE(onMain);

  auto request = requestFor(server.url("/upload"));
  request->setHTTPMethod("POST");
  std::string sent = body.substr(0, 60000);
  request->setHTTPBody(fd::Data::create(sent));
  request->setValueForHTTPHeaderField(fd::String("application/octet-stream"), "Content-Type");
  auto upload = NKURLConnectionOperation::create(request);
  int64_t written = 0, uploadExpected = 0;
  upload->setUploadProgressBlock([&](uint64_t, int64_t total, int64_t exp) {
    written = total;
    uploadExpected = exp;
  });
  upload->start();
  // Likewise, the upload wait needs the last reported total to equal the bytes sent.
  ASSERT_TRUE(waitUntil([&] { return upload->isFinished() && written == static_cast<int64_t>(sent.size()); }));
  ASSERT_FALSE(upload->error()) << upload->error()->description().utf8();
  EXPECT_EQ(rt::as<fd::HTTPURLResponse>(upload->response())->statusCode(), 200);
  EXPECT_EQ(uploadExpected, static_cast<int64_t>(sent.size()));
  EXPECT_EQ(str(upload->responseData()), std::to_string(sent.size()));
}

// Every failing stream ends the load with an error, and no bytes count as read. The file streams
// fail in the Cocoa domain, and the two custom streams fail with POSIX ENOSPC. A stream that holds
// its own error hands that same error object to the operation.
TEST(ConnectionOperation, FailingOutputStreamsEndTheLoad) {
  TestServer server;
  server.route("/body", Reply::text(bigText(10000)));
  struct Case {
    const char* name;
    Ref<fd::OutputStream> stream;
    const char* domain;
  };
  Case cases[] = {
      {"write fails", fd::OutputStream::outputStreamToFileAtPath("/dev/full", false), fd::NSCocoaErrorDomain},
      {"cannot open", fd::OutputStream::outputStreamToFileAtPath("/no/such/folder/out", false), fd::NSCocoaErrorDomain},
      {"takes nothing", rt::make<FullOutputStream>(), fd::NSPOSIXErrorDomain},
      {"no room, no error", rt::make<RoomlessOutputStream>(), fd::NSPOSIXErrorDomain},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = operation(server.url("/body"));
    op->setOutputStream(c.stream);
    op->start();
    ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }, 5));
    ASSERT_TRUE(op->error());
    EXPECT_EQ(op->error()->domain(), fd::String(c.domain));
    if (op->error()->domain() == fd::String(fd::NSPOSIXErrorDomain)) {
      EXPECT_EQ(op->error()->code(), ENOSPC);
    }
    // Only streams that report an error get the identity check; the two custom streams report
    // none.
    if (auto streamError = c.stream->streamError()) {
      EXPECT_EQ(op->error(), streamError);
    }
    EXPECT_EQ(op->totalBytesRead(), 0);
  }
}

// A redirect is followed by default. A redirect block can put another request in its place. A
// request timeout shorter than the reply's delay fails with -1001.
TEST(ConnectionOperation, RedirectBlockAndTimeout) {
  TestServer server;
  server.route("/from", Reply::redirect("/to"));
  server.route("/to", Reply::text("arrived"));
  server.route("/other", Reply::text("diverted"));
  Reply slow = Reply::text("late");
  slow.delayBeforeHeaders = 3;
  server.route("/slow", slow);

  auto followed = operation(server.url("/from"));
  followed->start();
  ASSERT_TRUE(waitUntil([&] { return followed->isFinished(); }));
  EXPECT_EQ(str(followed->responseData()), "arrived");

  auto diverted = operation(server.url("/from"));
  int redirects = 0;
  diverted->setRedirectResponseBlock(
      [&](const Ref<fd::URLConnection>&, const Ref<fd::URLRequest>& request, const Ref<fd::URLResponse>& redirect) {
        // Lets the initial call, which has no redirect response, go through unchanged; only a real
        // redirect is diverted.
        if (!redirect) return request;
        ++redirects;
        return Ref<fd::URLRequest>(requestFor(server.url("/other")));
      });
  diverted->start();
  ASSERT_TRUE(waitUntil([&] { return diverted->isFinished(); }));
  EXPECT_EQ(redirects, 1);
  EXPECT_EQ(str(diverted->responseData()), "diverted");

  // 0.3 goes to requestFor as the request's timeout, well under the reply's 3 second delay.
  auto timed = NKURLConnectionOperation::create(requestFor(server.url("/slow"), 0.3));
  timed->start();
  ASSERT_TRUE(waitUntil([&] { return timed->isFinished(); }, 5));
  ASSERT_TRUE(timed->error());
  EXPECT_EQ(timed->error()->code(), -1001);
  server.releaseStalls();
}

// An empty batch still yields one operation, and starting it calls the completion with no
// operations. Two operations yield three: the two loads and a final one that depends on both.
// Progress is reported once per finished load, ending at 2 of 2. The operations come back in their
// given order, and each one's own completion block still runs once.
TEST(ConnectionOperation, Batches) {
  std::vector<size_t> reported;
  bool emptyDone = false;
  auto empty = NKURLConnectionOperation::batchOfRequestOperations(
      {}, nullptr, [&](const std::vector<Ref<NKURLConnectionOperation>>& ops) {
        emptyDone = ops.empty();
      });
  ASSERT_EQ(empty.size(), 1u);
  empty[0]->start();
  ASSERT_TRUE(waitUntil([&] { return emptyDone; }));

  TestServer server;
  server.route("/a", Reply::text("a"));
  server.route("/b", Reply::text("b"));
  std::vector<Ref<NKURLConnectionOperation>> ops = {operation(server.url("/a")), operation(server.url("/b"))};
  int originalRuns = 0;
  ops[0]->setCompletionBlock([&] { ++originalRuns; });
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<Ref<NKURLConnectionOperation>> completed;
  auto batch = NKURLConnectionOperation::batchOfRequestOperations(
      ops, [&](uint64_t done, uint64_t total) { progress.emplace_back(done, total); },
      [&](const std::vector<Ref<NKURLConnectionOperation>>& all) { completed = all; });
  ASSERT_EQ(batch.size(), 3u);
  // Only the final operation waits on the two loads.
  EXPECT_EQ(batch[2]->dependencies().size(), 2u);
  auto queue = fd::OperationQueue::create();
  for (auto& op : batch) queue->addOperation(op);
  ASSERT_TRUE(waitUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(originalRuns, 1);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress.back(), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(completed[0], ops[0]);
}

// Archiving a running load pauses it first. The unarchived operation comes back ready, with the
// same URL, response and byte count. copy() shares the request, completion queue and progress
// block, but it starts ready with no response or data. The description holds the class, address,
// state key path and cancelled flag.
TEST(ConnectionOperation, ArchivingCopyingAndDescription) {
  TestServer server;
  Reply stall = Reply::text(bigText(40000));
  stall.stallAfter = 10000;
  server.route("/stall", stall);
  auto op = operation(server.url("/stall"));
  op->setCompletionQueue(dispatch::globalQueue());
  op->setDownloadProgressBlock([](uint64_t, int64_t, int64_t) {});
  op->start();
  ASSERT_TRUE(waitUntil([&] { return op->totalBytesRead() >= 10000; }));

  Ref<fd::Error> error;
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(op, true, &error);
  ASSERT_TRUE(data) << (error ? error->description().utf8() : "");
  EXPECT_TRUE(op->isPaused());  // archiving pauses first
  auto decoded = rt::as<NKURLConnectionOperation>(
      fd::KeyedUnarchiver::unarchivedObjectOfClass(NKURLConnectionOperation::classObject(), data, &error));
  ASSERT_TRUE(decoded) << (error ? error->description().utf8() : "");
  EXPECT_EQ(decoded->state(), kReady);
  EXPECT_EQ(decoded->request()->URL()->absoluteString(), op->request()->URL()->absoluteString());
  EXPECT_EQ(rt::as<fd::HTTPURLResponse>(decoded->response())->statusCode(), 200);
  EXPECT_EQ(decoded->totalBytesRead(), op->totalBytesRead());

  auto copy = rt::as<NKURLConnectionOperation>(op->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, op);
  EXPECT_EQ(copy->request(), op->request());
  EXPECT_EQ(copy->completionQueue(), op->completionQueue());
  EXPECT_TRUE(copy->downloadProgress());
  EXPECT_FALSE(copy->response());
  EXPECT_FALSE(copy->responseData());
  EXPECT_EQ(copy->state(), kReady);

  std::string d = op->description().utf8();
  EXPECT_NE(d.find("<NKURLConnectionOperation: 0x"), std::string::npos) << d;
  EXPECT_NE(d.find("state: isPaused, cancelled: NO request: "), std::string::npos) << d;
  server.releaseStalls();
}

// A self-signed identity is refused by the default policy and accepted once invalid certificates
// are allowed and the domain is not checked. A refusal is a URL-domain error with an empty body.
TEST(ConnectionOperation, ServerTrustIsDecidedByTheSecurityPolicy) {
  TestServer server(testsupport::TestIdentity::selfSigned("127.0.0.1"));
  server.route("/secure", Reply::text("secret"));
  struct Case {
    const char* name;
    bool allowInvalid;
    bool validatesDomain;
    bool accepted;
  };
  Case cases[] = {
      {"default policy refuses a self-signed server", false, true, false},
      {"a policy that allows invalid certificates accepts it", true, false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto op = operation(server.url("/secure"));
    auto policy = NKSecurityPolicy::defaultPolicy();
    policy->setAllowInvalidCertificates(c.allowInvalid);
    policy->setValidatesDomainName(c.validatesDomain);
    op->setSecurityPolicy(policy);
    op->start();
    ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }));
    if (c.accepted) {
      EXPECT_FALSE(op->error());
      EXPECT_EQ(str(op->responseData()), "secret");
    } else {
      ASSERT_TRUE(op->error());
      EXPECT_EQ(op->error()->domain(), fd::String(fd::NSURLErrorDomain));
      EXPECT_TRUE(str(op->responseData()).empty());
    }
  }
  // A challenge block takes the decision away from the policy.
  auto op = operation(server.url("/secure"));
  // Counts the calls; cancelling the challenge through its sender fails the load.
  int challenges = 0;
  op->setWillSendRequestForAuthenticationChallengeBlock(
      [&](const Ref<fd::URLConnection>&, const Ref<fd::URLAuthenticationChallenge>& challenge) {
        ++challenges;
        challenge->sender()->cancelAuthenticationChallenge(challenge);
      });
  op->start();
  ASSERT_TRUE(waitUntil([&] { return op->isFinished(); }));
  EXPECT_EQ(challenges, 1);
  EXPECT_TRUE(op->error());
}

// With a chunked reply of 100000 bytes, the proposed cached response already holds the full body.
// These are the same bytes the operation keeps as its response data.
TEST(ConnectionOperation, CacheResponseBlockSeesTheWholeBody) {
  TestServer server;
  Reply reply = Reply::text(std::string(100000, 'c'));
  reply.chunked = true;
  server.route("/cache", reply);
  auto op = operation(server.url("/cache"));
  std::atomic<bool> completed{false};
  op->setCompletionBlock([&] { completed = true; });
  std::string seen;
  op->setCacheResponseBlock([&](const Ref<fd::URLConnection>&, const Ref<fd::CachedURLResponse>& proposed) {
    seen = str(proposed->data());
    return proposed;
  });
  op->start();
  ASSERT_TRUE(waitUntil([&] { return completed.load(); }));
  EXPECT_EQ(seen, std::string(100000, 'c'));
  EXPECT_EQ(str(op->responseData()), seen);
}

// A program may end while its requests are still finishing: their completions run on worker
// threads during the exit handlers and must not meet shared queues that static destruction took
// away. The ending runs in a child process of its own.
TEST(ConnectionOperation, TheProcessMayEndWhileOperationsFinish) {
  // The threadsafe style runs the child by running the test binary again rather than forking a
  // threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto endWhileFinishing = [] {
    // The raw server touches no shared state of its own, so it goes on answering while the
    // process's static destructors run.
    testsupport::HostileServer server;
    server.route("/x", testsupport::HostileScript::answer("HTTP/1.1 200 OK",
                                                          {"Content-Length: 1", "Connection: close"}, "x"));
    // At most 16 of the 400 loads run at once, so many are still queued or running when the child
    // exits.
    auto queue = fd::OperationQueue::create();
    queue->setMaxConcurrentOperationCount(16);
    std::atomic<int> completions{0};
    std::vector<Ref<NKURLConnectionOperation>> ops;
    for (int i = 0; i < 400; ++i) {
      auto op = operation(server.url("/x"));
      op->setCompletionQueue(dispatch::globalQueue());
      op->setCompletionBlock([&completions] { ++completions; });
      ops.push_back(op);
      queue->addOperation(op);
    }
    // Ends with most of them in flight or finishing.
    if (!waitUntil([&] { return completions.load() >= 40; })) std::_Exit(4);
    // std::exit runs the exit handlers and static destructors while completions may still be
    // running. The _Exit(4) above skips them and marks a child that never saw 40 completions.
    std::exit(0);
  };
  // Requests in flight at the end are not leaks; the child checks only how it ends.
  const char* before = std::getenv("ASAN_OPTIONS");
  std::string saved = before ? before : "";
  // Appends detect_leaks=0 to any existing options with a colon, so "a=1" becomes
  // "a=1:detect_leaks=0"; the child picks it up from the environment.
  setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  EXPECT_EXIT(endWhileFinishing(), ::testing::ExitedWithCode(0), "");
  // Puts the variable back as it was, or removes it if it was unset.
  if (before) {
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}
