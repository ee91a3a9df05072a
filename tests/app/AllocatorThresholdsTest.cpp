// The allocator's thresholds the program runs with: a label measuring a long title again and
// again keeps the pages its shaping used, and a picture-sized block still goes back to the
// system each time it is freed. The sanitizers' allocator takes no thresholds, so these run in
// the optimised build only.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/launch/KDAllocatorThresholds.h"
#include "platform/ui/controls/Label.h"
#include "tests/support/FreshProcess.h"

#if defined(__SANITIZE_ADDRESS__)
#define KD_ALLOCATOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_ALLOCATOR_SANITIZED 1
#endif
#endif

namespace allocator_thresholds_test {

namespace {

#ifdef KD_ALLOCATOR_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

long minorFaultsOfThisThread() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// Whether the allocator mapped `block` on its own, which it gives back to the system when
// freed: glibc marks such a block in the size word before it.
bool mappedOnItsOwn(void* block) {
  size_t sizeWord = 0;
  std::memcpy(&sizeWord, static_cast<const char*>(block) - sizeof sizeWord, sizeof sizeWord);
  return (sizeWord & 0x2) != 0;
}

// A base letter and 20,000 combining marks: one character of a great many glyphs.
std::string markedTitle() {
  std::string s = "a";
  for (int i = 0; i < 20000; ++i) {
    const char32_t mark = 0x300 + static_cast<char32_t>(i % 0x70);
    s += static_cast<char>(0xC0 | (mark >> 6));
    s += static_cast<char>(0x80 | (mark & 0x3F));
  }
  return s;
}

}  // namespace

TEST(AllocatorThresholds, ALabelMeasuringALongTitleAgainFaultsInNoPagesAnew) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator takes no thresholds";
  app::holdAllocatorThresholds();
  // A thread of its own, as a list's main thread: its heap holds the shaping's buffers at its
  // top, where they are handed back (or kept) as they are freed.
  long faults = -1;
  std::thread([&] {
    auto label = rt::make<ui::Label>(gfx::RectMake(0, 0, 230, 50));
    label->setNumberOfLines(2);
    label->setText(rt::String(markedTitle()));
    // The first measures load the fonts and grow the heap to what measuring takes.
    for (int i = 0; i < 3; ++i) label->sizeThatFits({230, 0});
    const long before = minorFaultsOfThisThread();
    for (int i = 0; i < 10; ++i) label->sizeThatFits({230, 0});
    faults = minorFaultsOfThisThread() - before;
  }).join();
  // Handing the buffers' pages back took hundreds of faults a measure to bring them in again.
  ASSERT_GE(faults, 0) << "not measured";
  EXPECT_LT(faults, 100);
}

TEST(AllocatorThresholds, APictureSizedBlockGoesBackEachTimeItIsFreed) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator takes no thresholds";
  // A heap that earlier tests left holding a free block this large serves it from there
  // whatever the thresholds, so the case runs in a fresh process, as the program starts.
  if (testsupport::ranInAFreshProcess()) return;
  app::holdAllocatorThresholds();
  constexpr size_t kPicture = 8 << 20;
  // The allocator's default maps such a block once, then, freed, raises its threshold past it
  // and serves the next from a heap that keeps it: the second round tells them apart. The
  // block's own header says how it was served (the process's totals move with other threads).
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    void* volatile block = std::malloc(kPicture);
    ASSERT_NE(block, nullptr);
    std::memset(block, round + 1, kPicture);
    EXPECT_TRUE(mappedOnItsOwn(block));
    std::free(block);
  }
}

}  // namespace allocator_thresholds_test
