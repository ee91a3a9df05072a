// Requests made to cost the service memory or workers, sent to the real service: range sets that
// would repeat a representation, heads that never end, bodies no route takes or that trickle in,
// and names made up by the thousand. Each is answered or refused at once and leaves honest
// requests as they were.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/tools/RawConnection.h"
#include "tests/tools/ServiceClient.h"
#include "tools/sample-service/service/MediaMaker.h"
#include "tools/sample-service/service/PictureMaker.h"
#include "tools/sample-service/service/RecentCache.h"
#include "tools/sample-service/service/RequestFrame.h"

namespace sampletest::hostile {
namespace {

const std::string kClip = "/media/hl20161201_5002_800k.mp4";
const std::string kVideoPage = "/mas/front/appList.jsp?id=1&pageNo=1";

std::string repeated(const std::string& piece, size_t times, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += (i ? separator : "") + piece;
  return out;
}

void expectVideoPage(const std::optional<RawAnswer>& answer, const std::string& what) {
  ASSERT_TRUE(answer) << what << ": no answer";
  EXPECT_EQ(answer->status, 200) << what;
  EXPECT_NE(answer->body.find("\"rows\""), std::string::npos) << what;
}

struct RangeCase {
  const char* name;
  std::string range;
  int status;  // 206: answered as asked; 200: the whole, the Range ignored
};

TEST(SampleServiceHostileRequests, RangeSetsThatWouldRepeatBytesAreAnsweredWhole) {
  RunningService service;
  auto client = service.client();
  auto whole = client.Get(kClip);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  const std::string& bytes = whole->body;
  const RangeCase cases[] = {
      {"one range", "bytes=100-199", 206},
      {"a suffix alone", "bytes=-100", 206},
      {"an open range alone", "bytes=1000-", 206},
      {"a few disjoint ranges in order", "bytes=0-9,20-29,40-49,60-", 206},
      {"the whole, over and over", "bytes=" + repeated("0-", 300, ","), 200},
      {"two overlapping", "bytes=0-99,50-149", 200},
      {"touching at one byte", "bytes=0-10,10-20", 200},
      {"out of order", "bytes=20-29,0-9", 200},
      {"a suffix among others", "bytes=0-9,-10", 200},
      {"an open range before another", "bytes=0-,100-199", 200},
      {"more than a few, disjoint", "bytes=0-0,2-2,4-4,6-6,8-8", 200},
      {"a number past 64 bits", "bytes=99999999999999999999999-", 200},
      {"another unit", "items=0-9", 200},
      {"no dash", "bytes=5", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = client.Get(kClip, {{"Range", c.range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(r->body, bytes);
    }
    // Never more than the whole and the parts' own heads.
    EXPECT_LE(r->body.size(), bytes.size() + 1024);
  }
  auto one = client.Get(kClip, {{"Range", "bytes=100-199"}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->body, bytes.substr(100, 100));
  auto several = client.Get(kClip, {{"Range", "bytes=0-9,20-29"}});
  ASSERT_TRUE(several);
  EXPECT_NE(several->get_header_value("Content-Type").find("multipart/byteranges"), std::string::npos);
  EXPECT_NE(several->body.find(bytes.substr(20, 10)), std::string::npos);

  // A head filled with Range lines: only the first is heeded, whether it is answered or not.
  for (const std::string first : {"bytes=0-9", "x"}) {
    SCOPED_TRACE(first);
    RawConnection connection(service.server().port());
    ASSERT_TRUE(connection.send("GET " + kClip + " HTTP/1.1\r\nHost: a\r\nRange: " + first + "\r\n" +
                                repeated("Range: bytes=20-29", 3000, "\r\n") + "\r\n\r\n"));
    auto answer = connection.readAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, first == "x" ? 200 : 206);
    EXPECT_TRUE(answer->body == (first == "x" ? bytes : bytes.substr(0, 10))) << answer->body.size() << " bytes";
  }
}

// A head that never ends is refused once the head limit has come, not read on to its end;
// a refused connection is closed, and new ones are answered meanwhile.
TEST(SampleServiceHostileRequests, AHeadPastItsLimitIsRefusedAtOnce) {
  RunningService service;
  const int port = service.server().port();
  const std::string endless[] = {
      "GET /" + std::string(200 * 1024, 'a'),
      "GET / HTTP/1.1\r\nHost: a\r\nX-Padding: " + std::string(200 * 1024, 'a'),
      "GET / HTTP/1.1\r\nHost: a\r\n" + repeated("X-Padding: a", 20000, "\r\n"),
  };
  for (const auto& head : endless) {
    SCOPED_TRACE(head.substr(0, 40));
    RawConnection attacker(port);
    // The client stops there, waiting: the refusal must come without more bytes or a line end.
    attacker.send(head);
    auto answer = attacker.readAnswer();
    ASSERT_TRUE(answer) << "refused with an answer, not left waiting";
    EXPECT_EQ(answer->status, 431);
    EXPECT_TRUE(attacker.closedByServer());
  }
  // Many at once hold no worker: a new request is answered while they send.
  std::vector<std::thread> senders;
  for (int i = 0; i < 100; ++i) {
    senders.emplace_back([port] {
      RawConnection attacker(port);
      attacker.send("GET /" + std::string(1024 * 1024, 'a'));
      attacker.closedByServer();
    });
  }
  RawConnection fresh(port);
  ASSERT_TRUE(fresh.send(getRequest(kVideoPage)));
  expectVideoPage(fresh.readAnswer(), "a new request among them");
  for (auto& t : senders) t.join();
}

struct BodyCase {
  const char* name;
  std::string head;
  int status;
};

// A body no route takes, or one whose length is not given, is refused as soon as its head has
// come: the client need not send it, and nothing of it is read or kept.
TEST(SampleServiceHostileRequests, ABodyNoRouteTakesIsRefusedBeforeItIsSent) {
  RunningService service;
  const std::string post = "POST /api.php/App/loading HTTP/1.1\r\nHost: a\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n";
  const BodyCase cases[] = {
      {"a terabyte", post + "Content-Length: 1000000000000\r\n\r\n", 413},
      {"past 64 bits", post + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
      {"one byte past the limit", post + "Content-Length: " + std::to_string(sample::kBodyLimit + 1) + "\r\n\r\n", 413},
      {"a large body on a GET", "GET " + kVideoPage + " HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\n", 413},
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n", 411},
      {"a length that is no number", post + "Content-Length: 12a\r\n\r\n", 400},
      {"two lengths that differ", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection client(service.server().port());
    ASSERT_TRUE(client.send(c.head));
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << "refused at once, the body unsent";
    EXPECT_EQ(answer->status, c.status);
    EXPECT_TRUE(client.closedByServer());
  }
  // Bodies up to the limit are read and answered as before, whole or in pieces, and so is a
  // client that waits to be told to go on.
  const std::string body = "a=" + std::string(sample::kBodyLimit - 2, 'b');
  const std::string head = post + "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::vector<std::vector<std::string>> honest = {
      {head + "\r\n" + body},
      {head + "\r\n", body.substr(0, 3000), body.substr(3000)},
      {head + "Expect: 100-continue\r\n\r\n"},
  };
  for (const auto& sends : honest) {
    RawConnection client(service.server().port());
    for (const auto& bytes : sends) ASSERT_TRUE(client.send(bytes));
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer);
    if (answer->status == 100) {
      ASSERT_TRUE(client.send(body));
      answer = client.readAnswer();
      ASSERT_TRUE(answer);
    }
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("\"status\""), std::string::npos) << answer->body.substr(0, 200);
    // Kept alive: the whole body was taken as this request's.
    ASSERT_TRUE(client.send(getRequest(kVideoPage)));
    expectVideoPage(client.readAnswer(), "the next request");
  }
}

// Bodies sent a byte at a time wait with the connection loop, not on workers: more of them than
// there are workers leave a new request answered, and each is answered once it is whole.
TEST(SampleServiceHostileRequests, TrickledBodiesHoldNoWorker) {
  RunningService service;
  const std::string head = "POST /api.php/App/loading HTTP/1.1\r\nHost: a\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\n";
  std::vector<RawConnection> slow;
  for (int i = 0; i < 100; ++i) {
    slow.emplace_back(service.server().port());
    ASSERT_TRUE(slow.back().send(head + "a"));
  }
  for (const char* piece : {"=", "b"}) {
    for (auto& c : slow) ASSERT_TRUE(c.send(piece));
    RawConnection fresh(service.server().port());
    ASSERT_TRUE(fresh.send(getRequest(kVideoPage)));
    expectVideoPage(fresh.readAnswer(), "a new request among the trickling ones");
  }
  for (auto& c : slow) {
    ASSERT_TRUE(c.send("&c"));
    auto answer = c.readAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
}

TEST(SampleServiceHostileRequests, TheCacheKeepsTheRecentlyUsedWithinItsBounds) {
  sample::RecentCache<int> cache(3, 100);
  cache.keep("a", 1, 10);
  cache.keep("b", 2, 10);
  cache.keep("c", 3, 10);
  EXPECT_EQ(cache.find("a"), 1);  // now the most recent
  cache.keep("d", 4, 10);
  EXPECT_FALSE(cache.find("b")) << "the least recently used goes first";
  EXPECT_EQ(cache.keep("a", 9, 10), 1) << "a kept value is not replaced";
  cache.keep("e", 5, 85);  // past the bytes: the least recent go until it fits
  EXPECT_EQ(cache.entries(), 2u);
  EXPECT_FALSE(cache.holds("c") || cache.holds("d"));
  EXPECT_LE(cache.bytes(), 100u);
  EXPECT_TRUE(cache.find("e") && cache.find("a"));
  EXPECT_EQ(cache.keep("f", 6, 101), 6) << "too large to keep, but still given back";
  EXPECT_FALSE(cache.find("f"));
}

// Every made-up clip id or picture name is answered, but only recent ones are kept: the caches
// stay within their bounds, and an answer made again is the same as the first.
TEST(SampleServiceHostileRequests, MadeUpNamesByTheHundredKeepOnlyRecentAnswers) {
  sample::MediaMaker media;
  auto clip = [](int n) { return "hl20161201_" + std::to_string(1000 + n) + ".mp4"; };
  auto first = media.media(clip(0));
  ASSERT_TRUE(first);
  for (int n = 1; n <= 200; ++n) ASSERT_TRUE(media.media(clip(n)));
  EXPECT_LE(media.kept().entries(), sample::MediaMaker::kKeptMedia);
  EXPECT_LE(media.kept().bytes(), sample::MediaMaker::kKeptBytes);
  EXPECT_FALSE(media.kept().holds("hl20161201_1000")) << "the first has gone";
  auto again = media.media(clip(0));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->bytes, *first->bytes);

  sample::PictureMaker pictures(7);
  auto request = [](int n) { return *sample::parsePicturePath("thumb/p" + std::to_string(n) + ".png"); };
  auto firstPicture = pictures.picture(request(0));
  ASSERT_TRUE(firstPicture);
  for (int n = 1; n <= static_cast<int>(sample::PictureMaker::kKeptPictures) + 50; ++n) ASSERT_TRUE(pictures.picture(request(n)));
  EXPECT_LE(pictures.kept().entries(), sample::PictureMaker::kKeptPictures);
  EXPECT_LE(pictures.kept().bytes(), sample::PictureMaker::kKeptBytes);
  EXPECT_EQ(*pictures.picture(request(0)), *firstPicture);

  // Through the service, a clip asked for again after a hundred others is the same clip.
  RunningService service;
  auto client = service.client();
  auto served = client.Get("/media/" + clip(0));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  for (int n = 1; n <= 100; ++n) ASSERT_TRUE(client.Get("/media/" + clip(n)));
  auto servedAgain = client.Get("/media/" + clip(0));
  ASSERT_TRUE(servedAgain);
  EXPECT_EQ(servedAgain->body, served->body);
}

}  // namespace
}  // namespace sampletest::hostile
