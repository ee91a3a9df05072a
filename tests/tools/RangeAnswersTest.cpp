// Range requests for a clip answered by the real service: last positions past the end are
// brought to it, ranges past the end are dropped from a set, and 416 (naming only the length)
// comes only when none is left; players' ordinary requests are answered as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/RawConnection.h"
#include "tests/tools/ServiceClient.h"

namespace sampletest::ranges {
namespace {

const std::string kClip = "/media/hl20161201_5002_800k.mp4";

struct Part {
  std::string contentType, contentRange, body;
};

/// The parts of a multipart/byteranges body; empty when it is not one.
std::vector<Part> partsOf(const httplib::Response& answer) {
  const std::string type = answer.get_header_value("Content-Type");
  const std::string marker = "multipart/byteranges; boundary=";
  if (type.rfind(marker, 0) != 0) return {};
  const std::string delimiter = "--" + type.substr(marker.size());
  const std::string& body = answer.body;
  std::vector<Part> parts;
  size_t at = body.find(delimiter);
  while (at != std::string::npos && body.compare(at + delimiter.size(), 2, "--") != 0) {
    size_t headEnd = body.find("\r\n\r\n", at);
    size_t next = body.find("\r\n" + delimiter, headEnd);
    if (headEnd == std::string::npos || next == std::string::npos) return {};
    Part part;
    const std::string head = body.substr(at, headEnd - at);
    auto field = [&](const std::string& name) {
      size_t from = head.find("\r\n" + name + ": ");
      if (from == std::string::npos) return std::string();
      from += name.size() + 4;
      return head.substr(from, head.find("\r\n", from) - from);
    };
    part.contentType = field("Content-Type");
    part.contentRange = field("Content-Range");
    part.body = body.substr(headEnd + 4, next - headEnd - 4);
    parts.push_back(part);
    at = next + 2;
  }
  return parts;
}

std::string span(size_t first, size_t last, size_t length) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(length);
}

class RangeAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto whole = client_.Get(kClip);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    clip_ = whole->body;
    n_ = clip_.size();
    ASSERT_GT(n_, 1000u);
  }
  httplib::Result get(const std::string& range) { return client_.Get(kClip, {{"Range", range}}); }
  std::string at(size_t first, size_t last) const { return clip_.substr(first, last - first + 1); }

  RunningService service_;
  httplib::Client client_ = service_.client();
  std::string clip_;
  size_t n_ = 0;
};

struct OnePart {
  const char* name;
  std::string range;
  size_t first, last;
};

// One part asked for, or one left of a set: a single 206 whose Content-Range names bytes that
// are there.
TEST_F(RangeAnswersTest, OnePartNamesOnlyBytesTheClipHolds) {
  const size_t n = n_;
  const auto s = [](size_t v) { return std::to_string(v); };
  const OnePart cases[] = {
      {"a player's seek", "bytes=100-199", 100, 199},
      {"from a position to the end", "bytes=1000-", 1000, n - 1},
      {"the last byte exactly", "bytes=0-" + s(n - 1), 0, n - 1},
      {"a last position one past the end", "bytes=0-" + s(n), 0, n - 1},
      {"a last position far past the end", "bytes=0-" + s(n + 1000), 0, n - 1},
      {"the last ten, past the end", "bytes=" + s(n - 10) + "-" + s(n + 50), n - 10, n - 1},
      {"the last byte alone", "bytes=" + s(n - 1) + "-", n - 1, n - 1},
      {"a suffix", "bytes=-100", n - 100, n - 1},
      {"a suffix longer than the clip", "bytes=-" + s(n + 5), 0, n - 1},
      {"a set whose second range starts past the end", "bytes=0-9," + s(n + 1052) + "-" + s(n + 1062), 0, 9},
      {"a set whose last range starts at the end", "bytes=10-19," + s(n) + "-", 10, 19},
      {"the unit in capitals", "Bytes=5-14", 5, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.range);
    auto r = get(c.range);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_EQ(r->get_header_value("Content-Range"), span(c.first, c.last, n));
    EXPECT_EQ(r->get_header_value("Content-Type"), "video/x-msvideo");
    EXPECT_EQ(r->body, at(c.first, c.last));
  }
}

// Several parts left: each part's Content-Range names bytes that are there, the last brought
// to the end.
TEST_F(RangeAnswersTest, PartsOfASetNameOnlyBytesTheClipHolds) {
  const size_t n = n_;
  const auto s = [](size_t v) { return std::to_string(v); };
  struct Case {
    std::string range;
    std::vector<std::pair<size_t, size_t>> parts;
  };
  const Case cases[] = {
      {"bytes=0-9,20-29", {{0, 9}, {20, 29}}},
      {"bytes=0-9 , 20-29", {{0, 9}, {20, 29}}},
      {"bytes=0-9," + s(n - 5) + "-" + s(n + 100), {{0, 9}, {n - 5, n - 1}}},
      {"bytes=0-9,40-49," + s(n + 10) + "-", {{0, 9}, {40, 49}}},
      {"bytes=0-9,100-", {{0, 9}, {100, n - 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto r = get(c.range);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_FALSE(r->has_header("Content-Range"));
    auto parts = partsOf(*r);
    ASSERT_EQ(parts.size(), c.parts.size()) << r->get_header_value("Content-Type");
    for (size_t i = 0; i < parts.size(); ++i) {
      const auto [first, last] = c.parts[i];
      EXPECT_EQ(parts[i].contentRange, span(first, last, n));
      EXPECT_EQ(parts[i].contentType, "video/x-msvideo");
      EXPECT_EQ(parts[i].body, at(first, last));
    }
  }
}

// Nothing the clip can give: 416 with the length alone, no body and no multipart type.
TEST_F(RangeAnswersTest, OnlyASetWithNothingSatisfiableIsRefused) {
  const size_t n = n_;
  const auto s = [](size_t v) { return std::to_string(v); };
  for (const std::string& range : std::vector<std::string>{"bytes=" + s(n) + "-", "bytes=-0", "bytes=" + s(n + 5) + "-" + s(n + 10),
                                                          "bytes=" + s(n) + "-" + s(n + 9) + "," + s(n + 20) + "-"}) {
    SCOPED_TRACE(range);
    auto r = get(range);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 416);
    EXPECT_EQ(r->get_header_value("Content-Range"), "bytes */" + s(n));
    EXPECT_FALSE(r->has_header("Content-Type")) << r->get_header_value("Content-Type");
    EXPECT_EQ(r->body, "");
  }
}

// The range belongs to its request alone: the next one on the connection, without a Range, is
// answered whole, and a Range on another route applies to that route's answer.
TEST_F(RangeAnswersTest, ARangeAppliesToItsOwnRequestOnly) {
  RawConnection connection(service_.server().port());
  ASSERT_TRUE(connection.connected());
  const std::string ranged = "GET " + kClip + " HTTP/1.1\r\nHost: a\r\nRange: bytes=0-" + std::to_string(n_ + 9) + "\r\n\r\n";
  const std::string plain = "GET " + kClip + " HTTP/1.1\r\nHost: a\r\n\r\n";
  ASSERT_TRUE(connection.send(ranged + plain));
  auto first = connection.readAnswer();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 206);
  EXPECT_NE(first->head.find("Content-Range: " + span(0, n_ - 1, n_)), std::string::npos) << first->head;
  auto second = connection.readAnswer();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->head.find("Content-Range"), std::string::npos) << second->head;
  EXPECT_EQ(second->body, clip_);

  auto page = client_.Get("/web/radio.html");
  ASSERT_TRUE(page);
  auto part = client_.Get("/web/radio.html", {{"Range", "bytes=0-" + std::to_string(page->body.size() + 100)}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->get_header_value("Content-Range"), span(0, page->body.size() - 1, page->body.size()));
  EXPECT_EQ(part->body, page->body);
  auto missing = client_.Get("/media/x.mp4", {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

}  // namespace
}  // namespace sampletest::ranges
