// The decode gate: decodes run side by side, up to as many as it lets in, while the bytes they
// hold together fit within its bound; a larger one runs alone, those waiting enter in the order
// they came, and neither the main thread nor a decode inside a decode waits.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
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

// The gate of most tests: 1000 bytes, three decodes at once.
constexpr uint64_t kBound = 1000;
constexpr size_t kAtOnce = 3;

// A thread that enters `gate` with `bytes` and holds its turn until let go.
class Holder {
 public:
  Holder(DecodeGate& gate, uint64_t bytes) {
    thread_ = std::thread([this, &gate, bytes] {
      auto turn = gate.enter(bytes);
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
    std::vector<uint64_t> held;  // by decodes under way
    uint64_t asked;              // by the next one
    bool waits;
  };
  const std::vector<Case> cases = {
      {"two decodes at the bound", {kBound}, kBound, true},
      {"two small decodes", {kBound / 4}, kBound / 4, false},
      {"small ones filling the bound", {kBound / 2}, kBound / 2, false},
      {"a large one beside half the bound", {kBound / 2}, kBound, true},
      {"a byte beside one past the bound", {kBound * 4}, 1, true},
      {"one past the bound while none is under way", {}, kBound * 4, false},
      {"a third small one beside two", {1, 1}, 1, false},
      {"a fourth small one beside as many as the gate lets in", {1, 1, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeGate gate(kBound, kAtOnce);
    std::vector<std::unique_ptr<Holder>> under;
    uint64_t held = 0;
    for (uint64_t bytes : c.held) {
      under.push_back(std::make_unique<Holder>(gate, bytes));
      ASSERT_TRUE(under.back()->entersWithin(10));
      held += bytes;
    }
    auto next = std::make_unique<Holder>(gate, c.asked);
    if (c.waits) {
      EXPECT_FALSE(next->entersWithin(kSettle));
      EXPECT_EQ(gate.bytesInProgress(), held);
      EXPECT_EQ(gate.decodesInProgress(), c.held.size());
      under.front().reset();  // gone once its thread has left
      held -= c.held.front();
    }
    EXPECT_TRUE(next->entersWithin(10));
    EXPECT_EQ(gate.bytesInProgress(), held + c.asked);
    next.reset();
    under.clear();
    EXPECT_EQ(gate.bytesInProgress(), 0u);
    EXPECT_EQ(gate.decodesInProgress(), 0u);
  }
}

// Many decodes asking at once: as many run side by side as fit, both by bytes and by count,
// and each one that leaves lets the next in.
TEST(DecodeGateTest, DecodesRunSideBySideUpToTheBoundAndTheCount) {
  struct Case {
    const char* name;
    uint64_t each;
    size_t together;  // that fit at once
  };
  const std::vector<Case> cases = {
      {"the bytes bind", kBound * 3 / 10, 3},
      {"the bytes bind first", kBound * 4 / 10, 2},
      {"the count binds", kBound / 10, kAtOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeGate gate(kBound, kAtOnce);
    std::vector<std::unique_ptr<Holder>> decodes;
    for (int i = 0; i < 8; ++i) decodes.push_back(std::make_unique<Holder>(gate, c.each));
    // Those that have entered so far, whether or not they have left since.
    auto entered = [&] {
      size_t n = 0;
      for (auto& d : decodes) n += d->entered();
      return n;
    };
    auto enteredReaches = [&](size_t n) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (entered() < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return entered() >= n;
    };
    EXPECT_TRUE(enteredReaches(c.together));
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
    EXPECT_EQ(entered(), c.together);
    EXPECT_EQ(gate.decodesInProgress(), c.together);
    EXPECT_EQ(gate.bytesInProgress(), c.together * c.each);
    EXPECT_LE(gate.bytesInProgress(), kBound);
    for (auto& d : decodes)
      if (d->entered()) {
        d->letGo();
        break;
      }
    EXPECT_TRUE(enteredReaches(c.together + 1));
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
    EXPECT_EQ(entered(), c.together + 1);  // one gone, one in
    EXPECT_EQ(gate.decodesInProgress(), c.together);
    // All let go before any is joined: one waiting is joined only once those ahead have left.
    for (auto& d : decodes) d->letGo();
    decodes.clear();
    EXPECT_EQ(gate.bytesInProgress(), 0u);
    EXPECT_EQ(gate.decodesInProgress(), 0u);
  }
}

TEST(DecodeGateTest, WaitingDecodesEnterInTheOrderTheyCame) {
  DecodeGate gate(kBound, kAtOnce);
  auto under = std::make_unique<Holder>(gate, kBound / 2);
  ASSERT_TRUE(under->entersWithin(10));
  Holder large(gate, kBound);
  ASSERT_FALSE(large.entersWithin(kSettle));
  // It would fit beside the one under way, but the large one came first.
  Holder small(gate, kBound / 4);
  EXPECT_FALSE(small.entersWithin(kSettle));
  under->letGo();
  EXPECT_TRUE(large.entersWithin(10));
  EXPECT_FALSE(small.entersWithin(kSettle));  // no room beside the large one
  large.letGo();
  EXPECT_TRUE(small.entersWithin(10));
}

TEST(DecodeGateTest, TheMainThreadAndADecodeInsideADecodeNeverWait) {
  DecodeGate gate(kBound, 1);
  Holder full(gate, kBound);
  ASSERT_TRUE(full.entersWithin(10));
  {
    // The tests run on the process's main thread: neither the bytes nor the count hold it.
    auto turn = gate.enter(kBound);
    EXPECT_EQ(gate.bytesInProgress(), 2 * kBound);
    EXPECT_EQ(gate.decodesInProgress(), 2u);
  }
  std::atomic<bool> inner{false};
  std::thread nested([&] {
    auto outer = gate.enter(kBound / 2);
    auto embedded = gate.enter(kBound);
    inner = true;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  full.letGo();  // lets the outer decode in; the embedded one must not wait for it
  while (!inner && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(inner);
  nested.join();
  EXPECT_EQ(gate.bytesInProgress(), 0u);
  EXPECT_EQ(gate.decodesInProgress(), 0u);
}

TEST(DecodeGateTest, TheProcessGateLetsInAsManyDecodesAsThereAreCores) {
  // The cores this process may run on (a machine's may be shared out by affinity).
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const size_t cores = size_t(CPU_COUNT(&set));
  EXPECT_EQ(DecodeGate::shared().decodesAtOnce(), cores);
  // Eight pictures at the display budget.
  EXPECT_EQ(DecodeGate::shared().bytesAtOnce(), 8 * gfx::kDisplayPixelBudget * 4);
}

// Sixteen threads decoding large photos at once through image sources, each letting go of its
// picture as soon as it has it: several decode side by side (as many as the machine has cores,
// up to what fits in the gate's bytes), and what they hold together stays within the bound.
TEST(DecodeGateTest, LargePicturesDecodedOnManyThreadsRunSideBySideWithinTheBound) {
  constexpr uint32_t kSide = 2048;
  constexpr size_t kThreads = 16;
  const auto jpeg = testsupport::writeJpeg(kSide, kSide, false, 85, [](uint32_t x, uint32_t y) {
    return (x * 255 / kSide) << 16 | (y * 255 / kSide) << 8 | ((x + y) & 0xff);
  });
  const auto bytes = fd::Data::create(jpeg.data(), jpeg.size());
  DecodeGate& gate = DecodeGate::shared();
  const size_t before = testsupport::heapInUse();
  std::atomic<size_t> peak{0}, mostDecodes{0};
  std::atomic<uint64_t> mostBytes{0};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      const size_t now = testsupport::heapInUse();
      if (now > before && now - before > peak) peak = now - before;
      mostDecodes = std::max<size_t>(mostDecodes, gate.decodesInProgress());
      mostBytes = std::max<uint64_t>(mostBytes, gate.bytesInProgress());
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
  const uint64_t picture = uint64_t(kSide) * kSide * 4;
  const size_t fit = std::min<size_t>(gate.decodesAtOnce(), gate.bytesAtOnce() / picture);
  if (fit > 1) {
    EXPECT_GT(mostDecodes, 1u) << "the decodes took turns one at a time";
  }
  EXPECT_LE(mostDecodes, fit);
  EXPECT_LE(mostBytes, gate.bytesAtOnce());
  // The pictures being made, and the few made and not yet let go beside them: not the sixteen.
  EXPECT_LT(peak, gate.bytesAtOnce() + 4 * picture) << "held together at most: " << peak / (1 << 20) << " MiB";
}

}  // namespace decode_gate_test
