// Answers read into memory have a bound, counted in decoded bytes as they arrive: a small
// compressed body that expands without end fails at once, through the operation manager and the
// session manager alike, and a stream to a file takes any length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "net/http/NKHTTPRequestOperationManager.h"
#include "net/http/NKURLSessionManager.h"
#include "platform/foundation/files/Stream.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLSessionConfiguration.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "tests/net/http/OperationTestSupport.h"
#include "tests/support/GzipBomb.h"
#include "tests/support/HostileServer.h"

// A namespace of its own: test programs compile several files as one.
namespace response_size_limit_test {

using namespace net;
using nettest::waitUntil;
using testsupport::HostileScript;
using testsupport::HostileServer;

namespace {

// One mebibyte, 2^20 bytes, the unit for limits and body lengths.
constexpr int64_t kMiB = int64_t(1) << 20;

// Builds a scripted 200 JSON answer that closes the connection; gzip adds Content-Encoding, and
// announceLength chooses between Content-Length and chunked framing.
HostileScript answer(const std::string& body, bool gzip, bool announceLength = true) {
  std::vector<std::string> lines = {"Content-Type: application/json", "Connection: close"};
  if (gzip) lines.push_back("Content-Encoding: gzip");
  if (!announceLength) {
    // Chunked: nothing tells the length before the bytes come.
    std::string chunked;
    // Splits the body into chunks of at most 65536 bytes, each led by its length in hex and CRLF;
    // e.g. 70000 bytes give a 10000 chunk and an 1170 chunk, and the zero-length chunk ends the
    // body.
    for (size_t at = 0; at < body.size(); at += 65536) {
      size_t n = std::min<size_t>(65536, body.size() - at);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", n);
      chunked += size + body.substr(at, n) + "\r\n";
    }
    chunked += "0\r\n\r\n";
    lines.push_back("Transfer-Encoding: chunked");
    return HostileScript::answer("HTTP/1.1 200 OK", lines, chunked);
  }
  lines.push_back("Content-Length: " + std::to_string(body.size()));
  return HostileScript::answer("HTTP/1.1 200 OK", lines, body);
}

// Filled by whichever callback fires; calls counts them so a test can check that exactly one
// fired.
struct Outcome {
  int calls = 0;
  Ref<fd::Error> error;
  Ref<NKHTTPRequestOperation> operation;
};

/// One GET through a fresh manager with the given limit (nullopt: the manager's default) and
/// the plain serializer, so that any body would do.
Outcome get(HostileServer& server, const std::string& path, std::optional<int64_t> limit,
            Ref<fd::OutputStream> stream = nullptr) {
  // The callbacks capture this shared pointer, so what they write stays valid even if they run
  // after the wait gives up.
  auto outcome = std::make_shared<Outcome>();
  auto manager = NKHTTPRequestOperationManager::manager();
  // The plain serializer answers the body as it is, so only the size limit can fail the request.
  manager->setResponseSerializer(NKHTTPResponseSerializer::serializer());
  if (limit) manager->setMaximumResponseDataLength(*limit);
  auto op = manager->HTTPRequestOperationWithRequest(
      nettest::requestFor(server.url(path)),
      [outcome](const Ref<NKHTTPRequestOperation>& op, const rt::Id&) {
        ++outcome->calls;
        outcome->operation = op;
      },
      [outcome](const Ref<NKHTTPRequestOperation>& op, const Ref<fd::Error>& e) {
        ++outcome->calls;
        outcome->error = e;
        outcome->operation = op;
      });
  // With a stream set, the body goes to the stream instead of into memory.
  if (stream) op->setOutputStream(stream);
  manager->operationQueue()->addOperation(op);
  // After 60 seconds without a callback the queue is cancelled and the wait repeats at its default
  // timeout, so the cancellation's callback can still be collected.
  if (!waitUntil([&] { return outcome->calls > 0; }, 60)) {
    manager->operationQueue()->cancelAllOperations();
    waitUntil([&] { return outcome->calls > 0; });
  }
  // Returns a copy of the outcome, detached from the shared state the callbacks hold.
  return *outcome;
}

fd::String underlyingText(const Ref<fd::Error>& e) {
  // The limit's message sits in the underlying error; empty when there is none.
  auto underlying = e ? e->underlyingError() : nullptr;
  return underlying ? underlying->localizedDescription() : fd::String();
}

}  // namespace

TEST(ResponseSizeLimit, GzipBombFailsAtTheDefaultLimit) {
  HostileServer server;
  server.route("/bomb", answer(testsupport::gigabyteGzipBomb(), true));
  Outcome o = get(server, "/bomb", std::nullopt);
  ASSERT_EQ(o.calls, 1);
  ASSERT_TRUE(o.error);
  EXPECT_EQ(o.error->domain(), fd::String(fd::NSURLErrorDomain));
  EXPECT_EQ(o.error->code(), fd::NSURLErrorDataLengthExceedsMaximum) << underlyingText(o.error).utf8();
  // The underlying message names the default limit in decimal bytes.
  EXPECT_TRUE(underlyingText(o.error).contains(fd::String(std::to_string(fd::kDefaultMaximumResponseDataLength).c_str())))
      << underlyingText(o.error).utf8();
  ASSERT_TRUE(o.operation);
  auto data = o.operation->responseData();
  // Whatever was buffered before the failure stays within the default limit.
  EXPECT_LE(data ? static_cast<int64_t>(data->length()) : 0, fd::kDefaultMaximumResponseDataLength);
}

TEST(ResponseSizeLimit, ManagersLimitCountsDecodedBytesWhateverTheFraming) {
  struct Case {
    const char* name;
    int64_t limit;
    int64_t bodyLength;
    bool gzip;
    bool announced;
    bool fits;
  };
  // Each row fixes a limit, a decoded body length, compression and framing; a row fits only when
  // the decoded length is at most the limit, and a limit of 0 accepts any length, as the last row
  // shows.
  const Case cases[] = {
      {"plain, exactly the limit", kMiB, kMiB, false, true, true},
      {"plain, one byte over, length announced", kMiB, kMiB + 1, false, true, false},
      {"plain, far over, length announced", kMiB, 16 * kMiB, false, true, false},
      {"plain, one byte over, chunked", kMiB, kMiB + 1, false, false, false},
      // Bytes refused while the operation catches up come again: they count once.
      {"plain, exactly a limit the reader lags behind", 8 * kMiB, 8 * kMiB, false, false, true},
      {"gzip, exactly the limit", kMiB, kMiB, true, true, true},
      {"gzip, one byte over", kMiB, kMiB + 1, true, true, false},
      {"gzip, chunked, far over", kMiB, 256 * kMiB, true, false, false},
      {"no limit", 0, 3 * kMiB, true, false, true},
  };
  HostileServer server;
  // Each case gets its own path on one server, so no route from an earlier case answers a later
  // one.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Gzip cases compress that many zero bytes, so the limit is judged on the decompressed length,
    // not on the much smaller length sent.
    std::string body = c.gzip ? testsupport::gzipOfZeros(static_cast<uint64_t>(c.bodyLength))
                              : std::string(static_cast<size_t>(c.bodyLength), 'x');
    std::string path = "/case" + std::to_string(i);
    server.route(path, answer(body, c.gzip, c.announced));
    Outcome o = get(server, path, c.limit);
    ASSERT_EQ(o.calls, 1);
    if (c.fits) {
      EXPECT_FALSE(o.error) << (o.error ? underlyingText(o.error).utf8() : "");
      ASSERT_TRUE(o.operation && o.operation->responseData());
      // A fitting body arrives in full: its buffered length equals the decoded length.
      EXPECT_EQ(static_cast<int64_t>(o.operation->responseData()->length()), c.bodyLength);
    } else {
      ASSERT_TRUE(o.error);
      EXPECT_EQ(o.error->code(), fd::NSURLErrorDataLengthExceedsMaximum) << underlyingText(o.error).utf8();
    }
  }
}

TEST(ResponseSizeLimit, AStreamToAFileTakesAnyLength) {
  HostileServer server;
  const int64_t length = 3 * kMiB;
  server.route("/big", answer(testsupport::gzipOfZeros(static_cast<uint64_t>(length)), true));
  // The process id keeps the file name apart from that of other runs at the same time.
  auto path = std::filesystem::temp_directory_path() / ("kd-size-limit-" + std::to_string(::getpid()));
  // A 1 MiB limit against a 3 MiB decoded body: the file must still receive all of it.
  Outcome o = get(server, "/big", kMiB, fd::OutputStream::outputStreamToFileAtPath(fd::String(path.c_str()), false));
  ASSERT_EQ(o.calls, 1);
  EXPECT_FALSE(o.error) << (o.error ? underlyingText(o.error).utf8() : "");
  std::error_code ec;
  // With an error_code, file_size does not throw for a missing file; it answers -1 after the cast,
  // so the comparison fails instead.
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path, ec)), length);
  std::filesystem::remove(path, ec);
}

TEST(ResponseSizeLimit, SessionManagerBoundsItsTasks) {
  HostileServer server;
  server.route("/bomb", answer(testsupport::gigabyteGzipBomb(), true));
  server.route("/two", answer(testsupport::gzipOfZeros(2 * kMiB), true));
  server.route("/json", answer("{\"a\":1}", false));
  struct Case {
    const char* name;
    std::string path;
    std::optional<int64_t> limit;
    int64_t expected;  // 0: success
  };
  const Case cases[] = {
      {"gzip bomb at the default limit", "/bomb", std::nullopt, fd::NSURLErrorDataLengthExceedsMaximum},
      {"two MiB over a one MiB limit", "/two", kMiB, fd::NSURLErrorDataLengthExceedsMaximum},
      {"two MiB under the default", "/two", std::nullopt, 0},
      {"small JSON under a small limit", "/json", 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = fd::URLSessionConfiguration::ephemeralSessionConfiguration();
    // No URL cache, so every case fetches from the server.
    config->setURLCache(nullptr);
    auto manager = NKURLSessionManager::create(config);
    manager->setResponseSerializer(NKHTTPResponseSerializer::serializer());
    // The small JSON route gets the JSON serializer, so its body is also parsed under a 64-byte
    // limit.
    if (c.path == "/json") manager->setResponseSerializer(NKJSONResponseSerializer::serializer());
    // The session manager starts at the same default limit, checked before any override.
    EXPECT_EQ(manager->maximumResponseDataLength(), fd::kDefaultMaximumResponseDataLength);
    if (c.limit) manager->setMaximumResponseDataLength(*c.limit);
    auto result = std::make_shared<std::pair<int, Ref<fd::Error>>>();
    auto task = manager->dataTaskWithRequest(nettest::requestFor(server.url(c.path)),
                                             [result](const Ref<fd::URLResponse>&, const rt::Id&, const Ref<fd::Error>& e) {
                                               ++result->first;
                                               result->second = e;
                                             });
    ASSERT_TRUE(task);
    task->resume();
    ASSERT_TRUE(waitUntil([&] { return result->first > 0; }, 60));
    if (c.expected == 0) {
      EXPECT_FALSE(result->second) << underlyingText(result->second).utf8();
    } else {
      ASSERT_TRUE(result->second);
      EXPECT_EQ(result->second->code(), c.expected) << underlyingText(result->second).utf8();
      // Bytes received stay within the limit in force, the explicit one or else the default.
      EXPECT_LE(task->countOfBytesReceived(), c.limit.value_or(fd::kDefaultMaximumResponseDataLength));
    }
    // Invalidating cancels any leftover task, so no session carries into the next case.
    manager->invalidateSessionCancelingTasks(true);
  }
}

}  // namespace response_size_limit_test
