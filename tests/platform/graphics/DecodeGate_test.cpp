// The process's decode gate: large pictures decoded on many threads take turns, so that the
// memory of pictures half decoded stays about one large picture; smaller ones decode together,
// those waiting enter in the order they came, and neither the main thread nor a decode inside
// a decode waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/DecodeGate.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/ImageFileBuilders.h"

using gfx::DecodeGate;

namespace decode_gate_test {

constexpr uint64_t kBound = DecodeGate::kPixelsAtOnce;

// A thread that enters the gate with `pixels` and holds its turn until let go.
class Holder {
 public:
  explicit Holder(uint64_t pixels) {
    thread_ = std::thread([this, pixels] {
      auto turn = DecodeGate::shared().enter(pixels);
      entered_ = true;
      leave_.get_future().wait();
    });
  }
  ~Holder() {
    letGo();
    thread_.join();
  }
  bool entered() const { return entered_; }
  /// Whether it is in within `seconds`.
  bool entersWithin(double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!entered_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return entered_;
  }
  void letGo() {
    if (!left_) leave_.set_value();
    left_ = true;
  }

 private:
  std::atomic<bool> entered_{false};
  std::promise<void> leave_;
  bool left_ = false;
  std::thread thread_;
};

// Long enough for a thread that may enter to have entered.
constexpr double kSettle = 0.2;

TEST(DecodeGateTest, ADecodeWaitsOnlyWhileTheOnesUnderWayLeaveNoRoomForIt) {
  struct Case {
    const char* name;
    uint64_t held;    // by a decode under way
    uint64_t asked;   // by the next one
    bool waits;
  };
  const std::vector<Case> cases = {
      {"two pictures at the bound", kBound, kBound, true},
      {"two small pictures", kBound / 4, kBound / 4, false},
      {"small ones filling the bound", kBound / 2, kBound / 2, false},
      {"a large one beside half the bound", kBound / 2, kBound, true},
      {"a pixel beside one past the bound", kBound * 4, 1, true},
      {"one past the bound while none is under way", 0, kBound * 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Holder> first;
    if (c.held) {
      first = std::make_unique<Holder>(c.held);
      ASSERT_TRUE(first->entersWithin(10));
    }
    Holder next(c.asked);
    if (c.waits) {
      EXPECT_FALSE(next.entersWithin(kSettle));
      EXPECT_EQ(DecodeGate::shared().pixelsInProgress(), c.held);
      first->letGo();
    }
    EXPECT_TRUE(next.entersWithin(10));
    EXPECT_EQ(DecodeGate::shared().pixelsInProgress(), c.asked + (c.waits ? 0 : c.held));
    next.letGo();
    if (first) first->letGo();
  }
  EXPECT_EQ(DecodeGate::shared().pixelsInProgress(), 0u);
}

TEST(DecodeGateTest, WaitingDecodesEnterInTheOrderTheyCame) {
  auto under = std::make_unique<Holder>(kBound / 2);
  ASSERT_TRUE(under->entersWithin(10));
  Holder large(kBound);
  ASSERT_FALSE(large.entersWithin(kSettle));
  // It would fit beside the one under way, but the large one came first.
  Holder small(kBound / 4);
  EXPECT_FALSE(small.entersWithin(kSettle));
  under->letGo();
  EXPECT_TRUE(large.entersWithin(10));
  EXPECT_FALSE(small.entersWithin(kSettle));  // no room beside the large one
  large.letGo();
  EXPECT_TRUE(small.entersWithin(10));
}

TEST(DecodeGateTest, TheMainThreadAndADecodeInsideADecodeNeverWait) {
  Holder full(kBound);
  ASSERT_TRUE(full.entersWithin(10));
  {
    // The tests run on the process's main thread.
    auto turn = DecodeGate::shared().enter(kBound);
    EXPECT_EQ(DecodeGate::shared().pixelsInProgress(), 2 * kBound);
  }
  std::atomic<bool> inner{false};
  std::thread nested([&] {
    auto outer = DecodeGate::shared().enter(kBound / 2);
    auto embedded = DecodeGate::shared().enter(kBound);
    inner = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  full.letGo();  // lets the outer decode in; the embedded one must not wait for it
  while (!inner && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(inner);
  nested.join();
  EXPECT_EQ(DecodeGate::shared().pixelsInProgress(), 0u);
}

// Six threads decoding large photos at once, each letting go of its picture as soon as it has
// it: what they hold together at any moment is about the picture being decoded and the one just
// made, not six pictures.
TEST(DecodeGateTest, LargePicturesDecodedOnManyThreadsAtOnceTakeTurns) {
  constexpr uint32_t kSide = 2048;
  constexpr size_t kThreads = 6;
  const auto jpeg = testsupport::writeJpeg(kSide, kSide, false, 85, [](uint32_t x, uint32_t y) {
    return (x * 255 / kSide) << 16 | (y * 255 / kSide) << 8 | ((x + y) & 0xff);
  });
  const auto bytes = fd::Data::create(jpeg.data(), jpeg.size());
  const size_t before = testsupport::heapInUse();
  std::atomic<size_t> peak{0};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      const size_t now = testsupport::heapInUse();
      if (now > before && now - before > peak) peak = now - before;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::atomic<size_t> ready{0}, decoded{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      auto source = gfx::ImageSource::createWithData(bytes);
      source->setPixelBudget(gfx::kDisplayPixelBudget);
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      auto picture = source->createImageAtIndex(0);
      if (picture && picture->width() == kSide && picture->height() == kSide) ++decoded;
    });
  for (auto& t : threads) t.join();
  done = true;
  sampler.join();
  EXPECT_EQ(decoded, kThreads);
  const size_t picture = size_t(kSide) * kSide * 4;
  EXPECT_LT(peak, 3 * picture) << "held together at most: " << peak / (1 << 20) << " MiB";
}

}  // namespace decode_gate_test
