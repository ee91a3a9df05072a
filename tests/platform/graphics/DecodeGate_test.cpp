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

// A thread that enters `gate` with `bytes` (and `bufferBytes`) for `load` and holds its turn
// until let go.
class Holder {
 public:
  Holder(DecodeGate& gate, uint64_t bytes, std::shared_ptr<gfx::DecodeCancellation> load = nullptr,
         uint64_t bufferBytes = 0) {
    thread_ = std::thread([this, &gate, bytes, load, bufferBytes] {
      gfx::DecodeCancellation::Scope forLoad(load);
      auto turn = gate.enter(bytes, bufferBytes);
      givenUp_ = !turn;
      entered_ = bool(turn);
      answered_ = true;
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
  /// Whether the gate answered, with a turn or without, within `seconds`.
  bool answeredWithin(double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!answered_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return answered_;
  }
  /// Whether the gate gave back a turn holding nothing (its load cancelled) within `seconds`.
  bool givenUpWithin(double seconds) const { return answeredWithin(seconds) && givenUp_; }

 private:
  std::atomic<bool> entered_{false}, givenUp_{false}, answered_{false};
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

// The decoders' buffers have a bound of their own beside the pictures': a decode waits while
// either would pass its bound.
TEST(DecodeGateTest, ADecodeWaitsWhileTheBuffersUnderWayLeaveNoRoomForItsOwn) {
  struct Case {
    const char* name;
    uint64_t heldBytes, heldBuffers;    // by the decode under way
    uint64_t askedBytes, askedBuffers;  // by the next one
    bool waits;
  };
  constexpr uint64_t kBuffers = 3000;
  const std::vector<Case> cases = {
      {"buffers side by side within their bound", 100, kBuffers / 2, 100, kBuffers / 2, false},
      {"buffers past their bound", 100, kBuffers / 2, 100, kBuffers / 2 + 1, true},
      {"small pictures with buffers within theirs", 10, kBuffers / 3, 10, kBuffers / 3, false},
      {"pictures past their bound, little buffers", kBound, 1, 1, 1, true},
      {"buffers past the bound while none is under way", 0, 0, 1, kBuffers * 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeGate gate(kBound, kAtOnce, kBuffers);
    std::unique_ptr<Holder> under;
    if (c.heldBytes + c.heldBuffers) {
      under = std::make_unique<Holder>(gate, c.heldBytes, nullptr, c.heldBuffers);
      ASSERT_TRUE(under->entersWithin(10));
    }
    Holder next(gate, c.askedBytes, nullptr, c.askedBuffers);
    if (c.waits) {
      EXPECT_FALSE(next.entersWithin(kSettle));
      EXPECT_EQ(gate.bufferBytesInProgress(), c.heldBuffers);
      EXPECT_EQ(gate.decodesWaiting(), 1u);
      under.reset();
    }
    EXPECT_TRUE(next.entersWithin(10));
    EXPECT_EQ(gate.bufferBytesInProgress(), (under ? c.heldBuffers : 0) + c.askedBuffers);
    next.letGo();
  }
}

// A load cancelled while its decode waits takes it out of the line at once: it never begins,
// and those behind it keep their order. One cancelled before asking never begins either, even
// on the main thread; one under way keeps its turn to its end.
TEST(DecodeGateTest, ACancelledLoadsDecodesLeaveTheLineAndNeverBegin) {
  DecodeGate gate(kBound, kAtOnce);
  auto full = std::make_unique<Holder>(gate, kBound);
  ASSERT_TRUE(full->entersWithin(10));
  auto loadA = std::make_shared<gfx::DecodeCancellation>(), loadC = std::make_shared<gfx::DecodeCancellation>();
  // In line: a, b, c, d; b, d for no load at all.
  Holder a(gate, kBound / 2, loadA);
  ASSERT_FALSE(a.entersWithin(kSettle));
  Holder b(gate, kBound / 2);
  ASSERT_FALSE(b.entersWithin(kSettle));
  Holder c(gate, kBound / 2, loadC);
  ASSERT_FALSE(c.entersWithin(kSettle));
  Holder d(gate, kBound / 2);
  ASSERT_FALSE(d.entersWithin(kSettle));
  EXPECT_EQ(gate.decodesWaiting(), 4u);
  const uint64_t given = gate.turnsGiven();
  // The first in line, then one in the middle, the gate still full.
  loadA->cancel();
  EXPECT_TRUE(a.givenUpWithin(10));
  loadC->cancel();
  EXPECT_TRUE(c.givenUpWithin(10));
  EXPECT_EQ(gate.decodesWaiting(), 2u);
  EXPECT_EQ(gate.decodesInProgress(), 1u);
  EXPECT_EQ(gate.bytesInProgress(), kBound);
  // Room for two: the two left in line come in, in their order, past the places given up.
  full->letGo();
  full.reset();
  EXPECT_TRUE(b.entersWithin(10));
  EXPECT_TRUE(d.entersWithin(10));
  EXPECT_FALSE(a.entered());
  EXPECT_FALSE(c.entered());
  EXPECT_EQ(gate.turnsGiven(), given + 2);
  EXPECT_EQ(gate.bytesInProgress(), kBound);
  // A load already cancelled: its decode is given up at once, with room or without, on a
  // worker or the main thread (where the tests run).
  Holder late(gate, 1, loadA);
  EXPECT_TRUE(late.givenUpWithin(10));
  {
    gfx::DecodeCancellation::Scope forLoad(loadA);
    EXPECT_TRUE(gfx::DecodeCancellation::cancelledHere());
    auto turn = gate.enter(1);
    EXPECT_FALSE(turn);
  }
  EXPECT_FALSE(gfx::DecodeCancellation::cancelledHere());
  b.letGo();
  d.letGo();
  // Cancelled under way: its share stays counted until the decode ends, then goes.
  auto loadE = std::make_shared<gfx::DecodeCancellation>();
  Holder e(gate, kBound / 4, loadE);
  ASSERT_TRUE(e.entersWithin(10));
  loadE->cancel();
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettle));
  EXPECT_EQ(gate.bytesInProgress(), kBound / 4);
  e.letGo();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gate.decodesInProgress() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gate.bytesInProgress(), 0u);
  EXPECT_EQ(gate.decodesWaiting(), 0u);
}

// Many loads asked for and cancelled at random moments, others not: every decode not cancelled
// gets its turn, and the gate ends empty (no place in line left behind).
TEST(DecodeGateTest, LoadsCancelledAtAnyMomentLeaveNoPlaceBehind) {
  DecodeGate gate(kBound, kAtOnce);
  constexpr int kLoads = 64;
  std::vector<std::shared_ptr<gfx::DecodeCancellation>> loads;
  std::vector<std::unique_ptr<Holder>> decodes;
  uint32_t seed = 7;
  auto random = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < kLoads; ++i) {
    loads.push_back(std::make_shared<gfx::DecodeCancellation>());
    decodes.push_back(std::make_unique<Holder>(gate, 1 + random() % (kBound / 2), loads.back()));
  }
  std::vector<bool> cancelled(kLoads, false);
  for (int i = 0; i < kLoads; ++i) {
    const int at = int(random() % kLoads);
    if (random() % 2) {
      loads[size_t(at)]->cancel();
      cancelled[size_t(at)] = true;
    } else {
      decodes[size_t(at)]->letGo();
    }
  }
  for (auto& d : decodes) d->letGo();
  for (int i = 0; i < kLoads; ++i) {
    auto& d = *decodes[size_t(i)];
    EXPECT_TRUE(d.answeredWithin(10)) << "decode " << i << " neither entered nor was given up";
    if (!cancelled[size_t(i)]) {
      EXPECT_TRUE(d.entered()) << "decode " << i;
    }
  }
  decodes.clear();
  EXPECT_EQ(gate.decodesInProgress(), 0u);
  EXPECT_EQ(gate.decodesWaiting(), 0u);
  EXPECT_EQ(gate.bytesInProgress(), 0u);
  // The line goes on after them.
  Holder after(gate, kBound);
  EXPECT_TRUE(after.entersWithin(10));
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

// A photo like a camera's: smooth colour fields under fine grain.
std::vector<uint8_t> photo(uint32_t width, uint32_t height, bool progressive,
                           const testsupport::JpegSetup& setup = nullptr) {
  return testsupport::writeJpegRows(
      width, height, progressive, 90,
      [&](uint32_t y, uint8_t* rgb) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint32_t n = ((x * 2654435761u) ^ (y * 2246822519u)) >> 29;
          rgb[3 * x] = uint8_t(x * 248 / width + n);
          rgb[3 * x + 1] = uint8_t(y * 248 / height + n);
          rgb[3 * x + 2] = uint8_t(((x / 7 + y / 5) * 3) % 248 + n);
        }
      },
      setup);
}

// Sixteen threads decoding large photos at once through image sources, each letting go of its
// picture as soon as it has it: several decode side by side (as many as the machine has cores,
// up to what fits in the gate's bounds), progressive ones as baseline ones, and what they hold
// together stays within the bounds.
TEST(DecodeGateTest, LargePicturesDecodedOnManyThreadsRunSideBySideWithinTheBound) {
  struct Case {
    const char* name;
    uint32_t width, height;
    bool progressive;
    uint32_t madeWidth, madeHeight;  // at the display budget
  };
  const std::vector<Case> cases = {
      {"baseline 2048 x 2048", 2048, 2048, false, 2048, 2048},
      {"progressive 4000 x 3000, a camera's", 4000, 3000, true, 2000, 1500},
  };
  constexpr size_t kThreads = 16;
  DecodeGate& gate = DecodeGate::shared();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = photo(c.width, c.height, c.progressive);
    const auto bytes = fd::Data::create(jpeg.data(), jpeg.size());
    const uint64_t picture = uint64_t(c.madeWidth) * c.madeHeight * 4;
    const size_t before = testsupport::heapInUse();
    const uint64_t givenBefore = gate.turnsGiven();
    // Pictures the threads have let go of: each decode that has left the gate made one, held
    // until then by the decoding thread.
    std::atomic<uint64_t> released{0};
    std::atomic<size_t> mostDecodes{0}, consistentSamples{0};
    std::atomic<uint64_t> mostBytes{0}, mostBuffers{0}, mostBeyond{0};
    std::atomic<bool> done{false};
    struct Counts {
      uint64_t given, decodes, bytes, buffers, released;
      bool operator==(const Counts&) const = default;
    };
    auto counts = [&] {
      return Counts{gate.turnsGiven(), gate.decodesInProgress(), gate.bytesInProgress(), gate.bufferBytesInProgress(),
                    released.load()};
    };
    std::thread sampler([&] {
      while (!done) {
        // Only a heap read with no decode entering or leaving and no picture let go around it
        // is compared with the counts.
        const Counts first = counts();
        const size_t now = testsupport::heapInUse();
        if (counts() == first) {
          ++consistentSamples;
          const uint64_t left = first.given - givenBefore - first.decodes;
          const uint64_t counted = first.bytes + first.buffers + (left - first.released) * picture;
          if (now > before && now - before > counted)
            mostBeyond = std::max<uint64_t>(mostBeyond, now - before - counted);
        }
        mostDecodes = std::max<size_t>(mostDecodes, first.decodes);
        mostBytes = std::max<uint64_t>(mostBytes, first.bytes);
        mostBuffers = std::max<uint64_t>(mostBuffers, first.buffers);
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
        if (picture && picture->width() == c.madeWidth && picture->height() == c.madeHeight) ++decoded;
        picture = nullptr;
        source = nullptr;  // which may keep it too
        ++released;
      });
    for (auto& t : threads) t.join();
    done = true;
    sampler.join();
    EXPECT_EQ(decoded, kThreads);
    // Eight such pictures fit in the pictures' bound: the cores bind first here.
    ASSERT_GE(gate.bytesAtOnce() / picture, 8u);
    const size_t cores = std::min<size_t>(gate.decodesAtOnce(), 8);
    if (cores > 2) {
      EXPECT_GT(mostDecodes, 2u) << "the decodes took turns two at a time at most";
    }
    EXPECT_LE(mostDecodes, gate.decodesAtOnce());
    EXPECT_LE(mostBytes, gate.bytesAtOnce());
    EXPECT_LE(mostBuffers, gate.bufferBytesAtOnce());
    // The heap holds what the gate counts and the pictures made and not yet let go, and beside
    // them no more than a decoder's few rows each: the count is the memory.
    EXPECT_GT(consistentSamples, 0u);
    EXPECT_LT(mostBeyond, uint64_t(8) << 20)
        << "held beyond what was counted: " << mostBeyond / (1 << 20) << " MiB";
  }
}

// What the gate counts for a decode is what the decode holds at its height, measured by the
// heap: the picture it makes and, for a JPEG of several scans, every coefficient of the file
// at its own size whatever size it is decoded to.
TEST(DecodeGateTest, TheGateCountsWhatADecodeHoldsAtItsHeight) {
  const testsupport::JpegSetup sampledFully = [](jpeg_compress_struct& c) {
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  };
  struct Case {
    const char* name;
    uint32_t width, height;
    bool progressive;
    testsupport::JpegSetup setup;
    uint64_t budget;
  };
  const std::vector<Case> cases = {
      {"progressive 4000 x 3000 at the display budget", 4000, 3000, true, nullptr, gfx::kDisplayPixelBudget},
      {"progressive 4000 x 3000 at its own size", 4000, 3000, true, nullptr, 0},
      {"progressive 1600 x 1200, colour at every pixel", 1600, 1200, true, sampledFully, 0},
      {"progressive 3000 x 2000 reduced past the smallest scaling", 3000, 2000, true, nullptr, 20000},
      {"baseline 4000 x 3000 at the display budget", 4000, 3000, false, nullptr, gfx::kDisplayPixelBudget},
      {"baseline 2048 x 2048 at its own size", 2048, 2048, false, nullptr, gfx::kDisplayPixelBudget},
  };
  DecodeGate& gate = DecodeGate::shared();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto jpeg = photo(c.width, c.height, c.progressive, c.setup);
    const auto bytes = fd::Data::create(jpeg.data(), jpeg.size());
    size_t held = 0;
    uint64_t counted = 0;
    std::thread worker([&] {
      auto source = gfx::ImageSource::createWithData(bytes);
      if (c.budget) source->setPixelBudget(c.budget);
      const size_t before = testsupport::heapInUse();
      std::atomic<size_t> peak{0};
      std::atomic<uint64_t> most{0};
      std::atomic<bool> done{false};
      std::thread sampler([&] {
        while (!done) {
          const size_t now = testsupport::heapInUse();
          if (now > before && now - before > peak) peak = now - before;
          most = std::max<uint64_t>(most, gate.bytesInProgress() + gate.bufferBytesInProgress());
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      });
      auto picture = source->createImageAtIndex(0);
      done = true;
      sampler.join();
      EXPECT_TRUE(picture);
      held = peak;
      counted = most;
    });
    worker.join();
    const double ratio = double(counted) / double(std::max<size_t>(held, 1));
    EXPECT_NEAR(double(counted), double(held), double(held) * 0.05 + (256 << 10))
        << "counted " << counted / 1024 << " KiB, held at most " << held / 1024 << " KiB (" << ratio << ")";
  }
}

}  // namespace decode_gate_test
