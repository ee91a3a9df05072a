// Reduced copies: each pixel of the copy is the mean of the block of pixels it stands for,
// whatever the source's layout; opaque sources stay opaque; sizes beyond the source give none.
#include <gtest/gtest.h>

#include "platform/graphics/BitmapReduction.h"
#include "tests/platform/graphics/CodecSamples.h"

namespace bitmap_reduction_test {

using namespace gfx;
using codec_samples::bitmapFromPixels;

constexpr uint32_t kBlack = 0xff000000, kWhite = 0xffffffff, kRed = 0xffff0000, kClear = 0;

// `w` x `h` pixels where the block (x / bw, y / bh) takes colours[block index].
Ref<BitmapImage> blocks(uint32_t w, uint32_t h, uint32_t bw, uint32_t bh, const std::vector<uint32_t>& colours) {
  std::vector<uint32_t> px(size_t(w) * h);
  const uint32_t across = w / bw;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = colours[(y / bh) * across + x / bw];
  return bitmapFromPixels(px, w, h);
}

TEST(BitmapReduction, EachPixelIsTheMeanOfItsBlock) {
  struct Case {
    const char* name;
    Ref<BitmapImage> source;
    size_t width, height;
    std::vector<uint32_t> expected;  // row by row
  };
  const std::vector<Case> cases = {
      {"four blocks of 2x2", blocks(4, 4, 2, 2, {kBlack, kWhite, kRed, kClear}), 2, 2, {kBlack, kWhite, kRed, kClear}},
      {"black beside white", blocks(2, 1, 1, 1, {kBlack, kWhite}), 1, 1, {0xff808080}},
      {"half clear", blocks(2, 2, 1, 2, {kRed, kClear}), 1, 1, {0x80800000}},
      {"blocks of 3x5 to 2x1", blocks(6, 5, 3, 5, {kWhite, kBlack}), 2, 1, {kWhite, kBlack}},
      {"the same size", blocks(2, 2, 1, 1, {kBlack, kWhite, kRed, kClear}), 2, 2, {kBlack, kWhite, kRed, kClear}},
      {"a row of 1000 to one pixel", blocks(1000, 1, 500, 1, {kBlack, kWhite}), 1, 1, {0xff808080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto copy = reducedBitmap(*c.source, c.width, c.height);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->width(), c.width);
    ASSERT_EQ(copy->height(), c.height);
    EXPECT_TRUE(copy->format().isNative());
    for (size_t y = 0; y < c.height; ++y)
      for (size_t x = 0; x < c.width; ++x) EXPECT_EQ(copy->pixel(x, y), c.expected[y * c.width + x]) << x << "," << y;
  }
}

TEST(BitmapReduction, OtherLayoutsAndOpaqueSourcesReduceAlike) {
  // Big-endian RGBA bytes, not premultiplied: what a foreign bitmap may hold.
  PixelFormat rgba;
  rgba.width = 2, rgba.height = 2, rgba.bytesPerRow = 8;
  rgba.bitmapInfo = BitmapByteOrder32Big | ImageAlphaLast;
  rgba.colorSpace = ColorSpace::deviceRGB();
  const uint8_t bytes[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  auto foreign = BitmapImage::createCopying(rgba, bytes);
  ASSERT_TRUE(foreign);
  auto copy = reducedBitmap(*foreign, 1, 2);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pixel(0, 0), kRed);
  EXPECT_EQ(copy->pixel(0, 1), 0xff0000ffu);

  auto opaque = BitmapImage::createNative(4, 4, true);
  auto reduced = reducedBitmap(*opaque, 2, 2);
  ASSERT_TRUE(reduced);
  EXPECT_TRUE(reduced->isOpaque());
  EXPECT_EQ(reduced->pixel(1, 1), kBlack);
}

TEST(BitmapReduction, SizesOutsideTheSourceGiveNone) {
  auto source = blocks(4, 3, 1, 1, std::vector<uint32_t>(12, kWhite));
  for (auto [w, h] : std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 0}, {5, 3}, {4, 4}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_FALSE(reducedBitmap(*source, w, h));
  }
}

}  // namespace bitmap_reduction_test
