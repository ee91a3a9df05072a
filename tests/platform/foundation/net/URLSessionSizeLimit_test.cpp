// A body held in memory has a bound counted in decoded bytes: a session's data tasks and an
// asynchronous connection load fail at once past it, downloads to a file take any length, and
// the configuration keeps its bound through copies and archives.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/net/URLConnection.h"
#include "platform/foundation/net/URLError.h"
#include "platform/foundation/net/URLResponse.h"
#include "platform/foundation/net/URLSession.h"
#include "platform/foundation/net/URLSessionConfiguration.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/values/Data.h"
#include "tests/support/ConnectionRecorder.h"
#include "tests/support/GzipBomb.h"
#include "tests/support/HostileServer.h"

// A namespace of its own: test programs compile several files as one.
namespace urlsession_size_limit_test {

using namespace fd;
using testsupport::HostileScript;
using testsupport::HostileServer;

namespace {

// 2 * kMiB, 2,097,152 bytes, is the decoded size of the "/two" body used below.
constexpr int64_t kMiB = int64_t(1) << 20;

// Content-Length carries the compressed size, so the length announced in the headers is far below
// the decoded size. A bound checked only against the announced length would let these bodies
// through.
HostileScript gzipAnswer(const std::string& body) {
  return HostileScript::answer("HTTP/1.1 200 OK",
                               {"Content-Type: application/octet-stream", "Content-Encoding: gzip",
                                "Content-Length: " + std::to_string(body.size()), "Connection: close"},
                               body);
}

// Shared through a shared_ptr between the test thread and the completion handler, so the handler's
// copy stays alive if an assertion ends the test before the task finishes.
struct Outcome {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Stays -1 when the handler got no data or no readable file.
  int64_t length = -1;  // of the data, or of the downloaded file
  Ref<Error> error;

  void finish(int64_t bodyLength, Ref<Error> e) {
    std::lock_guard l(m);
    length = bodyLength;
    error = std::move(e);
    done = true;
    cv.notify_all();
  }
  // Returns false if finish was not called within 60 seconds; callers assert on the result.
  bool wait() {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(60), [&] { return done; });
  }
};

// An ephemeral session with no URL cache, so each case reaches the server. The bound is set only
// when a limit is given; otherwise the default stays in place, which the "default bound" cases
// rely on.
Ref<URLSessionConfiguration> configuration(std::optional<int64_t> limit) {
  auto config = URLSessionConfiguration::ephemeralSessionConfiguration();
  config->setURLCache(nullptr);
  if (limit) config->setMaximumResponseDataLength(*limit);
  return config;
}

// Prefers the underlying error's description, then the error's own, and gives an empty string for
// a null error. It only feeds failure messages.
fd::String why(const Ref<Error>& e) {
  auto u = e ? e->underlyingError() : nullptr;
  return u ? u->localizedDescription() : e ? e->localizedDescription() : fd::String();
}

}  // namespace

TEST(URLSessionSizeLimit, DataTasksFailPastTheirBound) {
  HostileServer server;
  server.route("/bomb", gzipAnswer(testsupport::gigabyteGzipBomb()));
  server.route("/two", gzipAnswer(testsupport::gzipOfZeros(2 * kMiB)));
  struct Case {
    const char* name;
    const char* path;
    std::optional<int64_t> configLimit;
    std::optional<int64_t> taskLimit;
    int64_t expectedLength;  // -1: fails with -1103
  };
  // Traced: "no bound on the task" sets kMiB on the configuration and 0 on the task, and still
  // gets all 2 * kMiB bytes, so a task bound of 0 lifts the limit. "a task's own bound" keeps the
  // default configuration but puts kMiB on the task, and fails.
  const Case cases[] = {
      {"gzip bomb, the default bound", "/bomb", std::nullopt, std::nullopt, -1},
      {"two MiB over a configured MiB", "/two", kMiB, std::nullopt, -1},
      {"two MiB under the default", "/two", std::nullopt, std::nullopt, 2 * kMiB},
      {"no bound on the task", "/two", kMiB, 0, 2 * kMiB},
      {"a task's own bound", "/two", std::nullopt, kMiB, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = URLSession::sessionWithConfiguration(configuration(c.configLimit));
    auto out = std::make_shared<Outcome>();
    auto task = session->dataTaskWithRequest(
        MutableURLRequest::requestWithURL(testsupport::urlOf(server.url(c.path))),
        [out](Ref<Data> data, Ref<URLResponse>, Ref<Error> e) {
          out->finish(data ? static_cast<int64_t>(data->length()) : -1, e);
        });
    // Before any override, a new task takes the configuration's bound, or the default when none
    // was set.
    EXPECT_EQ(task->maximumResponseDataLength(), c.configLimit.value_or(kDefaultMaximumResponseDataLength));
    // Set before resume, so the bound is in force for the whole load.
    if (c.taskLimit) task->setMaximumResponseDataLength(*c.taskLimit);
    task->resume();
    ASSERT_TRUE(out->wait());
    // Each case has its own session, torn down here so that no session outlives its case.
    session->invalidateAndCancel();
    if (c.expectedLength >= 0) {
      EXPECT_FALSE(out->error) << why(out->error).utf8();
      EXPECT_EQ(out->length, c.expectedLength);
      continue;
    }
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->code(), NSURLErrorDataLengthExceedsMaximum) << why(out->error).utf8();
    // The effective bound is the task's own if set, else the configuration's, else the default.
    // The failing cases never set a task bound of 0, so this chain never yields 0.
    EXPECT_LE(task->countOfBytesReceived(), c.taskLimit.value_or(c.configLimit.value_or(kDefaultMaximumResponseDataLength)));
  }
}

// The session bound is kMiB, half the file's 2 * kMiB, yet the download must finish with the full
// length.
TEST(URLSessionSizeLimit, ADownloadTakesAnyLength) {
  HostileServer server;
  server.route("/two", gzipAnswer(testsupport::gzipOfZeros(2 * kMiB)));
  auto session = URLSession::sessionWithConfiguration(configuration(kMiB));
  auto out = std::make_shared<Outcome>();
  auto task = session->downloadTaskWithRequest(
      MutableURLRequest::requestWithURL(testsupport::urlOf(server.url("/two"))),
      [out](Ref<URL> location, Ref<URLResponse>, Ref<Error> e) {
        std::error_code ec;
        // The error_code overload of file_size does not throw; a missing location or a failed size
        // read both leave the length at -1.
        auto size = location ? std::filesystem::file_size(location->path().utf8(), ec) : 0;
        out->finish(location && !ec ? static_cast<int64_t>(size) : -1, e);
      });
  task->resume();
  ASSERT_TRUE(out->wait());
  EXPECT_FALSE(out->error) << why(out->error).utf8();
  EXPECT_EQ(out->length, 2 * kMiB);
}

TEST(URLSessionSizeLimit, AnAsynchronousConnectionLoadIsBounded) {
  HostileServer server;
  // A length past the default bound fails as soon as it is announced, before any body.
  server.route("/announced", HostileScript()
                                 .send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                       std::to_string(kDefaultMaximumResponseDataLength + 1) + "\r\n\r\nabc")
                                 .hold());
  auto out = std::make_shared<Outcome>();
  // The connection call runs outside any session, on a fresh operation queue, and must apply the
  // same default bound.
  URLConnection::sendAsynchronousRequest(MutableURLRequest::requestWithURL(testsupport::urlOf(server.url("/announced"))),
                                         OperationQueue::create(),
                                         [out](Ref<URLResponse>, Ref<Data> data, Ref<Error> e) {
                                           out->finish(data ? static_cast<int64_t>(data->length()) : -1, e);
                                         });
  ASSERT_TRUE(out->wait());
  ASSERT_TRUE(out->error);
  EXPECT_EQ(out->error->code(), NSURLErrorDataLengthExceedsMaximum) << why(out->error).utf8();
}

TEST(URLSessionSizeLimit, TheConfigurationKeepsItsBound) {
  auto config = URLSessionConfiguration::defaultSessionConfiguration();
  EXPECT_EQ(config->maximumResponseDataLength(), kDefaultMaximumResponseDataLength);
  config->setMaximumResponseDataLength(12345);
  // The bound carries over to a copy of the configuration and, below, through a secure archive.
  EXPECT_EQ(config->copyConfiguration()->maximumResponseDataLength(), 12345);
  Ref<Error> error;
  auto data = KeyedArchiver::archivedDataWithRootObject(config, true, &error);
  ASSERT_TRUE(data);
  auto back = rt::as<URLSessionConfiguration>(
      KeyedUnarchiver::unarchivedObjectOfClass(URLSessionConfiguration::classObject(), data, &error));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->maximumResponseDataLength(), 12345);
}

}  // namespace urlsession_size_limit_test
