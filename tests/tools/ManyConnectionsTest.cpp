// The service answers a new connection at once however many connections clients keep open,
// idle or half-sent. Idle connections are kept for 30 s here, so that a server whose workers
// wait on them would leave the new request unanswered past the clients' 5 s read time-out.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/tools/RawConnection.h"
#include "tests/tools/ServiceClient.h"

namespace sampletest::manyconnections {
namespace {

const std::string kVideoPage = "/mas/front/appList.jsp?id=1&pageNo=1";

sample::ServiceOptions keptLong() {
  sample::ServiceOptions options;
  options.keepAliveSeconds = 30;
  return options;
}

void expectVideoPage(const std::optional<RawAnswer>& answer, const std::string& what) {
  ASSERT_TRUE(answer) << what << ": no answer";
  EXPECT_EQ(answer->status, 200) << what;
  EXPECT_NE(answer->body.find("\"rows\""), std::string::npos) << what << ": " << answer->body.substr(0, 200);
}

std::vector<RawConnection> connectMany(int port, size_t count) {
  std::vector<RawConnection> connections;
  for (size_t i = 0; i < count; ++i) {
    connections.emplace_back(port);
    EXPECT_TRUE(connections.back().connected()) << "connection " << i;
  }
  return connections;
}

TEST(SampleServiceConnections, ANewConnectionIsAnsweredWhileOthersAreKeptIdle) {
  for (size_t held : {8u, 9u, 32u, 200u}) {
    SCOPED_TRACE(held);
    RunningService service(keptLong());
    auto idle = connectMany(service.server().port(), held);
    for (size_t i = 0; i < held; ++i) {
      ASSERT_TRUE(idle[i].send(getRequest(kVideoPage)));
      ASSERT_NO_FATAL_FAILURE(expectVideoPage(idle[i].readAnswer(), "kept connection " + std::to_string(i)));
    }
    RawConnection fresh(service.server().port());
    ASSERT_TRUE(fresh.send(getRequest(kVideoPage)));
    ASSERT_NO_FATAL_FAILURE(expectVideoPage(fresh.readAnswer(), "new connection"));
    // The kept connections were kept, not dropped to make room.
    for (size_t i = 0; i < held; ++i) {
      ASSERT_TRUE(idle[i].send(getRequest(kVideoPage)));
      ASSERT_NO_FATAL_FAILURE(expectVideoPage(idle[i].readAnswer(), "second request on " + std::to_string(i)));
    }
  }
}

struct HeldShape {
  const char* name;
  std::string sent;       // what each held connection sends before the new one comes
  std::string rest;       // what completes its request afterwards
  bool answeredAsVideoPage;
};

TEST(SampleServiceConnections, ANewConnectionIsAnsweredWhileOthersHoldUnfinishedRequests) {
  const std::string post = "POST /api.php/App/loading HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\n";
  const std::string get = getRequest(kVideoPage);
  const HeldShape shapes[] = {
      {"silent", "", get, true},
      {"head cut in its request line", get.substr(0, 10), get.substr(10), true},
      {"head cut before its blank line", get.substr(0, get.size() - 2), get.substr(get.size() - 2), true},
      {"head whole, body still to come", post, "a=b&c", false},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    RunningService service(keptLong());
    auto held = connectMany(service.server().port(), 32);
    for (auto& c : held) ASSERT_TRUE(shape.sent.empty() || c.send(shape.sent));
    RawConnection fresh(service.server().port());
    ASSERT_TRUE(fresh.send(get));
    ASSERT_NO_FATAL_FAILURE(expectVideoPage(fresh.readAnswer(), "new connection"));
    // Nothing a held connection sent was lost while it waited.
    for (auto& c : held) {
      ASSERT_TRUE(c.send(shape.rest));
      auto answer = c.readAnswer();
      if (shape.answeredAsVideoPage) {
        ASSERT_NO_FATAL_FAILURE(expectVideoPage(answer, "held connection"));
      } else {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_NE(answer->body.find("\"status\""), std::string::npos) << answer->body;
      }
    }
  }
}

TEST(SampleServiceConnections, StoppingClosesKeptConnectionsAtOnce) {
  RunningService service(keptLong());
  auto idle = connectMany(service.server().port(), 32);
  for (auto& c : idle) {
    ASSERT_TRUE(c.send(getRequest(kVideoPage)));
    ASSERT_NO_FATAL_FAILURE(expectVideoPage(c.readAnswer(), "kept connection"));
  }
  // Each close must come within the clients' read time-out, far short of the 30 s keep-alive.
  std::thread stopping([&] { service.server().stop(); });
  for (auto& c : idle) EXPECT_TRUE(c.closedByServer());
  stopping.join();
  EXPECT_FALSE(service.server().isRunning());
}

}  // namespace
}  // namespace sampletest::manyconnections
