// How the service's connection loop frames requests however they arrive, keeps and closes
// connections, and bounds its connections and workers, on a real socket with small limits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/tools/RawConnection.h"
#include "tools/sample-service/service/ConnectionLoop.h"
#include "tools/sample-service/service/RequestRouter.h"

namespace sampletest::connectionloop {
namespace {

using namespace std::chrono_literals;

/// Requests that wait inside their handler: each counts itself in, then waits for `open`.
class Gate {
 public:
  /// Waits until `count` requests are inside at once; false when they are not within 5 s.
  bool waitForInside(size_t count) {
    // Holds the mutex while waiting, so each `notify_all` from `meet` re-checks the count. It
    // gives up and returns false after 5 s.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return inside_ >= count; });
  }
  /// Counts the caller in and waits until `count` are inside together (true) or `open()`
  /// or 5 s pass (false).
  bool meet(size_t count) {
    std::unique_lock lock(mutex_);
    // Counts the caller in before waiting and wakes every waiter, so both `waitForInside` and
    // earlier `meet` callers see the new count.
    ++inside_;
    changed_.notify_all();
    // The trailing check tells a meeting apart from a release by `open()`. For example, four
    // handlers in `/meet/100` released by `open()` return false and answer "alone".
    return changed_.wait_for(lock, 5s, [&] { return open_ || inside_ >= count; }) && inside_ >= count;
  }
  // Releases every waiter at once. Later `meet` calls return at once, true only if the count is
  // already reached.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t inside_ = 0;
  bool open_ = false;
};

/// A loop on a free port answering "/hello", echoing POST bodies at "/echo" and holding
/// requests to "/meet/N" until N are inside together.
class LoopUnderTest {
 public:
  // Members are built in declaration order: gate, then `router_`, then `loop_`. The callback's
  // `router_` therefore exists before the loop starts and outlives it on destruction. Each request
  // the loop frames is handed to the router with the stream and close flags.
  explicit LoopUnderTest(sample::ConnectionLimits limits)
      : loop_(limits, [this](httplib::Stream& s, bool closeAfter, bool& clientClosed,
                             const std::optional<std::string>& range) {
          return router_.answerOne(s, closeAfter, clientClosed, range);
        }) {
    // Set to the same per-connection limit the loop gets. The close test expects the third of
    // three answers, and only that one, to carry "Connection: close".
    router_.set_keep_alive_max_count(limits.requestsPerConnection);
    router_.Get("/hello", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
    router_.Post("/echo", [](const httplib::Request& q, httplib::Response& r) { r.set_content(q.body, "text/plain"); });
    // The captured digits are the N of `/meet/N`, the count the handler waits for.
    router_.Get(R"(/meet/(\d+))", [this](const httplib::Request& q, httplib::Response& r) {
      r.set_content(gate.meet(std::stoul(q.matches[1].str())) ? "together" : "alone", "text/plain");
    });
    std::string error;
    // Port 0 takes a free port, which `port()` reads back for the clients.
    EXPECT_TRUE(loop_.listen(0, &error)) << error;
    loop_.start();
  }
  ~LoopUnderTest() {
    // Opens the gate before stopping, so no handler is left blocked in `meet` for its 5 s while
    // the loop stops.
    gate.open();
    loop_.stop();
  }
  int port() const { return loop_.port(); }
  sample::ConnectionLoop& loop() { return loop_; }
  Gate gate;

 private:
  sample::RequestRouter router_;
  sample::ConnectionLoop loop_;
};

// Defaults of 30 s keep-alive and 100 requests per connection are far beyond what the tests use.
// Only the bounds a test passes, or overrides afterwards, come into play.
sample::ConnectionLimits limits(size_t maxConnections = 512, size_t maxWorkers = 64) {
  sample::ConnectionLimits l;
  l.keepAlive = 30s;
  l.requestsPerConnection = 100;
  l.maxConnections = maxConnections;
  l.maxWorkers = maxWorkers;
  return l;
}

// An ASSERT failure here returns from this helper only. The calling test goes on to its next
// check.
void expectBody(std::optional<RawAnswer> answer, const std::string& body, const std::string& what) {
  ASSERT_TRUE(answer) << what << ": no answer";
  EXPECT_EQ(answer->status, 200) << what;
  EXPECT_EQ(answer->body, body) << what;
}

struct ShapeCase {
  const char* name;
  std::vector<std::string> sends;    // each sent by itself, in order
  std::vector<std::string> answers;  // the bodies expected, in order
};

TEST(SampleServiceConnectionLoop, RequestsAreAnsweredHoweverTheirBytesArrive) {
  const std::string hello = "GET /hello HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string echoHead = "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 6\r\n\r\n";
  std::vector<std::string> byteByByte;
  // Each element is a one-character string, so every byte goes in its own send.
  for (char c : hello) byteByByte.emplace_back(1, c);
  // The cases split the bytes at each framing boundary. For "ending split between CR and LF",
  // `hello` ends in "\r\n\r\n": the first piece keeps through the first "\r", then "\n\r" and "\n"
  // finish it. In "a request and half the next", the first 9 bytes are "GET /hell".
  const ShapeCase cases[] = {
      {"whole", {hello}, {"hello"}},
      {"a byte at a time", byteByByte, {"hello"}},
      {"ending split between CR and LF", {hello.substr(0, hello.size() - 3), "\n\r", "\n"}, {"hello"}},
      {"two requests in one write", {hello + hello}, {"hello", "hello"}},
      {"a request and half the next", {hello + hello.substr(0, 9), hello.substr(9)}, {"hello", "hello"}},
      {"body after its head", {echoHead, "abc", "def"}, {"abcdef"}},
      {"body and the next request in one write", {echoHead + "abcdef" + hello}, {"abcdef", "hello"}},
      {"body holding an empty line", {echoHead + "\r\n\r\nxy"}, {"\r\n\r\nxy"}},
  };
  // One server serves every case; each case opens its own connection.
  LoopUnderTest server(limits());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server.port());
    for (const auto& bytes : c.sends) {
      ASSERT_TRUE(connection.send(bytes));
      // The pause comes only between pieces, so a one-piece case arrives as a single write.
      if (c.sends.size() > 1) std::this_thread::sleep_for(2ms);  // lets the pieces arrive apart
    }
    // All answers are read after all sends, in request order.
    for (const auto& body : c.answers) expectBody(connection.readAnswer(), body, c.name);
    // Still kept alive afterwards.
    ASSERT_TRUE(connection.send(hello));
    expectBody(connection.readAnswer(), "hello", "next request");
  }
}

TEST(SampleServiceConnectionLoop, AConnectionClosesWhenAskedOrAfterItsLastRequest) {
  auto l = limits();
  // With three requests allowed, the loop below expects the close only on the third (i == 2).
  l.requestsPerConnection = 3;
  LoopUnderTest server(l);
  {
    RawConnection asked(server.port());
    ASSERT_TRUE(asked.send("GET /hello HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"));
    expectBody(asked.readAnswer(), "hello", "asked to close");
    EXPECT_TRUE(asked.closedByServer());
  }
  RawConnection counted(server.port());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(counted.send(getRequest("/hello")));
    auto answer = counted.readAnswer();
    expectBody(answer, "hello", "request " + std::to_string(i));
    if (answer) {
      EXPECT_EQ(answer->head.find("Connection: close") != std::string::npos, i == 2) << answer->head;
    }
  }
  EXPECT_TRUE(counted.closedByServer());
}

TEST(SampleServiceConnectionLoop, AtTheConnectionBoundTheLongestWaitingMakesRoom) {
  // Eight kept connections fill the bound of eight. The ninth must still be answered: the longest
  // idle, the front one, is closed, and the most recent stays usable.
  LoopUnderTest server(limits(8));
  std::vector<RawConnection> idle;
  for (int i = 0; i < 8; ++i) {
    idle.emplace_back(server.port());
    ASSERT_TRUE(idle.back().send(getRequest("/hello")));
    expectBody(idle.back().readAnswer(), "hello", "kept connection");
  }
  RawConnection fresh(server.port());
  ASSERT_TRUE(fresh.send(getRequest("/hello")));
  expectBody(fresh.readAnswer(), "hello", "connection past the bound");
  EXPECT_LE(server.loop().openConnections(), 8u);
  EXPECT_TRUE(idle.front().closedByServer());
  ASSERT_TRUE(idle.back().send(getRequest("/hello")));
  expectBody(idle.back().readAnswer(), "hello", "most recent kept connection");
}

TEST(SampleServiceConnectionLoop, WhenEveryConnectionIsBusyANewOneWaitsItsTurnAndIsNotLost) {
  LoopUnderTest server(limits(4));
  std::vector<RawConnection> busy;
  for (int i = 0; i < 4; ++i) {
    busy.emplace_back(server.port());
    // N is 100, far more than four, so each request stays inside `meet` and keeps every connection
    // busy until the gate opens.
    ASSERT_TRUE(busy.back().send(getRequest("/meet/100")));
  }
  ASSERT_TRUE(server.gate.waitForInside(4));
  RawConnection waiting(server.port());
  ASSERT_TRUE(waiting.send(getRequest("/hello")));
  // The fifth connection waits without being counted past the bound. It is answered only after
  // `open()` frees the busy ones, which answer "alone".
  EXPECT_LE(server.loop().openConnections(), 4u);
  server.gate.open();
  for (auto& c : busy) expectBody(c.readAnswer(), "alone", "busy connection");
  expectBody(waiting.readAnswer(), "hello", "waiting connection");
}

TEST(SampleServiceConnectionLoop, WorkersGrowWithRequestsInFlightUpToTheirBound) {
  {
    // A fixed handful of workers would never let sixteen requests meet.
    LoopUnderTest server(limits());
    std::vector<RawConnection> clients;
    for (int i = 0; i < 16; ++i) {
      clients.emplace_back(server.port(), 15);
      ASSERT_TRUE(clients.back().send(getRequest("/meet/16")));
    }
    for (auto& c : clients) expectBody(c.readAnswer(), "together", "request in flight");
    EXPECT_EQ(server.loop().workerCount(), 16u);
  }
  // With three workers, only three of the six requests get inside `meet`. The count stays three
  // after the gate opens and all six are answered.
  LoopUnderTest server(limits(512, 3));
  std::vector<RawConnection> clients;
  for (int i = 0; i < 6; ++i) {
    clients.emplace_back(server.port());
    ASSERT_TRUE(clients.back().send(getRequest("/meet/100")));
  }
  ASSERT_TRUE(server.gate.waitForInside(3));
  EXPECT_EQ(server.loop().workerCount(), 3u);
  server.gate.open();
  for (auto& c : clients) expectBody(c.readAnswer(), "alone", "request past the worker bound");
  EXPECT_EQ(server.loop().workerCount(), 3u);
}

// A request goes to a worker only once its body has come too: bodies trickling in on more
// connections than there are workers leave a new request answered.
TEST(SampleServiceConnectionLoop, BodiesStillToComeHoldNoWorker) {
  auto l = limits(16, 2);
  // The long request time keeps the half-sent bodies from being closed while the fresh request is
  // served.
  l.requestTimeout = 30s;
  LoopUnderTest server(l);
  std::vector<RawConnection> slow;
  for (int i = 0; i < 4; ++i) {
    slow.emplace_back(server.port());
    // Each sends 3 of its 6 promised body bytes. If such requests held either of the two workers,
    // the fresh request would go unanswered.
    ASSERT_TRUE(slow.back().send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 6\r\n\r\nabc"));
  }
  std::this_thread::sleep_for(50ms);  // lets them arrive
  RawConnection fresh(server.port());
  ASSERT_TRUE(fresh.send(getRequest("/hello")));
  expectBody(fresh.readAnswer(), "hello", "new request");
  for (auto& c : slow) {
    ASSERT_TRUE(c.send("def"));
    expectBody(c.readAnswer(), "abcdef", "trickled body");
  }
}

TEST(SampleServiceConnectionLoop, ConnectionsThatNeverFinishARequestAreClosed) {
  auto l = limits(16, 2);
  // Short times let each stalled shape below be closed within the clients' wait.
  l.keepAlive = 300ms;
  l.requestTimeout = 300ms;
  LoopUnderTest server(l);
  const std::string head = "GET /hello HTTP/1.1\r\nHost: a\r\nX-Padding: ";
  {
    SCOPED_TRACE("silent");
    RawConnection silent(server.port());
    EXPECT_TRUE(silent.closedByServer());
  }
  {
    SCOPED_TRACE("head cut short");
    RawConnection cut(server.port());
    ASSERT_TRUE(cut.send(head));
    EXPECT_TRUE(cut.closedByServer());
  }
  {
    SCOPED_TRACE("body promised, never sent");
    RawConnection promised(server.port());
    // Only 3 of 10 promised bytes come. An answer, if one is sent, must be an error, and the
    // connection must be closed either way.
    ASSERT_TRUE(promised.send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc"));
    auto answer = promised.readAnswer();
    if (answer) {
      EXPECT_GE(answer->status, 400);
    }
    EXPECT_TRUE(promised.closedByServer());
  }
  {
    SCOPED_TRACE("head trickled past the request time");
    RawConnection trickle(server.port());
    ASSERT_TRUE(trickle.send(head));
    bool closed = false;
    // One byte every 50 ms, for up to 5 s, extends a padding value whose line never ends. A failed
    // send shows the server has closed.
    for (int i = 0; i < 100 && !closed; ++i) {
      std::this_thread::sleep_for(50ms);
      closed = !trickle.send("a");
    }
    EXPECT_TRUE(closed || trickle.closedByServer());
  }
  {
    SCOPED_TRACE("head without end past the read limit");
    RawConnection endless(server.port());
    // The send is not asserted, since either an error answer or a close is accepted below.
    endless.send(head + std::string(200 * 1024, 'a'));
    auto answer = endless.readAnswer();
    if (answer) {
      EXPECT_GE(answer->status, 400);
    }
    EXPECT_TRUE(answer || endless.closedByServer());
  }
  // A fresh request after the stalled ones shows the loop still answers.
  RawConnection fresh(server.port());
  ASSERT_TRUE(fresh.send(getRequest("/hello")));
  expectBody(fresh.readAnswer(), "hello", "afterwards");
}

}  // namespace
}  // namespace sampletest::connectionloop
