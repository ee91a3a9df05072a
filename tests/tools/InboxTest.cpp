// A connection's inbox: whether its unread bytes hold a whole request head, however the bytes
// arrive, are taken and are taken out, checked against the definition on random pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tools/sample-service/service/Inbox.h"

namespace sampletest::inbox {
namespace {

TEST(SampleServiceInbox, HoldsAHeadExactlyWhenItsUnreadBytesHoldAnEmptyLine) {
  std::mt19937 random(20261212);
  const char alphabet[] = {'\r', '\n', 'a', ':'};
  for (int run = 0; run < 300; ++run) {
    sample::Inbox inbox;
    std::string unread;  // the model: every byte appended and not yet taken
    for (int step = 0; step < 60; ++step) {
      if (random() % 3 == 0 && !unread.empty()) {
        std::string taken(random() % (unread.size() + 2), '\0');
        taken.resize(inbox.take(taken.data(), taken.size()));
        ASSERT_EQ(taken, unread.substr(0, taken.size()));
        unread.erase(0, taken.size());
      } else if (random() % 4 == 0 && !unread.empty()) {
        // Spans in order, apart or touching, taken out at once.
        std::vector<std::pair<size_t, size_t>> spans;
        for (size_t at = random() % unread.size(); at < unread.size() && spans.size() < 4;) {
          const size_t length = 1 + random() % 3;
          spans.push_back({at, std::min(length, unread.size() - at)});
          at += length + random() % 3;
        }
        inbox.erase(spans);
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) unread.erase(span->first, span->second);
        ASSERT_EQ(inbox.unread(), unread) << "run " << run << " step " << step;
      } else {
        std::string piece(random() % 5, 'a');
        for (char& c : piece) c = alphabet[random() % 4];
        inbox.append(piece.data(), piece.size());
        unread += piece;
      }
      ASSERT_EQ(inbox.size(), unread.size());
      ASSERT_EQ(inbox.holdsHead(), unread.find("\r\n\r\n") != std::string::npos) << "run " << run << " step " << step;
    }
  }
}

TEST(SampleServiceInbox, KeepsBytesInOrderAcrossLargeTakesAndAppends) {
  sample::Inbox inbox;
  std::string sent, received;
  // More comes than is taken, so that taken bytes pile up in front and are dropped on the way.
  for (int i = 0; i < 6000; ++i) {
    std::string piece = std::to_string(i) + ",";
    inbox.append(piece.data(), piece.size());
    sent += piece;
    if (i % 2) continue;
    char buffer[7];
    received.append(buffer, inbox.take(buffer, sizeof buffer));
  }
  std::string rest(inbox.size(), '\0');
  received.append(rest.data(), inbox.take(rest.data(), rest.size()));
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(inbox.empty());
}

}  // namespace
}  // namespace sampletest::inbox
