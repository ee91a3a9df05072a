// Animated WebPs whose canvas is past the pixel budget: every frame comes out reduced, as the
// same frame composed at full size and then reduced, whether its frames cover the canvas or
// are laid in part of it, blended or not, and whether the file is whole or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/BitmapReduction.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/AnimatedWebPFiles.h"

namespace animated_webp_reduced_test {

using testsupport::WebPFrame;

// A frame painted `seed`: soft shading, as photos and drawings have, and an alpha that runs
// from nearly clear to opaque across it when `alpha`. Hard edges come from where frames lie.
Ref<gfx::BitmapImage> painted(uint32_t w, uint32_t h, uint32_t seed, bool alpha) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t a = alpha ? 40 + 215 * x / std::max<uint32_t>(1, w - 1) : 255;
      auto wave = [](double t) { return uint32_t(128 + 100 * std::sin(t)); };
      const uint32_t r = wave(x / 23.0 + seed), g = wave(y / 17.0 + 2 * seed), b = wave((x + y) / 31.0 - seed);
      px[size_t(y) * w + x] = codec_samples::premultiply(a << 24 | r << 16 | g << 8 | b);
    }
  return codec_samples::bitmapFromPixels(px, w, h);
}

// The most a channel differs between two pictures of one size.
int largestDifference(const gfx::BitmapImage& a, const gfx::BitmapImage& b) {
  int largest = 0;
  for (size_t y = 0; y < a.height(); ++y)
    for (size_t x = 0; x < a.width(); ++x)
      for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a.pixel(x, y) >> shift) & 0xff) - int((b.pixel(x, y) >> shift) & 0xff)));
  return largest;
}

double psnr(const gfx::BitmapImage& a, const gfx::BitmapImage& b) {
  double squares = 0;
  for (size_t y = 0; y < a.height(); ++y)
    for (size_t x = 0; x < a.width(); ++x)
      for (int shift = 0; shift < 32; shift += 8) {
        const double d = double((a.pixel(x, y) >> shift) & 0xff) - double((b.pixel(x, y) >> shift) & 0xff);
        squares += d * d;
      }
  const double mse = squares / (4.0 * double(a.width() * a.height()));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

Ref<gfx::ImageSource> sourceOf(const Ref<fd::Data>& data, uint64_t budget) {
  auto source = gfx::ImageSource::createWithData(data);
  if (source) source->setPixelBudget(budget);
  return source;
}

struct Animation {
  const char* name;
  uint32_t width, height;
  std::vector<WebPFrame> frames;
  bool covering;  // every frame covers the canvas
};

std::vector<Animation> animations() {
  return {
      // As the platform's own writer makes them: each frame covers the canvas, in its place.
      {"frames covering the canvas",
       301,
       203,
       {{painted(301, 203, 0, false)}, {painted(301, 203, 1, true)}, {painted(301, 203, 2, false)}},
       true},
      // Frames in part of the canvas at places no block edge meets, blended over what is there
      // or put in its place, some cleared when the next comes.
      {"frames in part of the canvas",
       301,
       203,
       {{painted(301, 203, 3, false)},
        {painted(91, 61, 4, true), 34, 22, true, true},
        {painted(120, 50, 5, true), 150, 100, false, false},
        {painted(41, 39, 6, true), 2, 150, true, false},
        {painted(301, 40, 7, true), 0, 162, true, false}},
       false},
  };
}

TEST(AnimatedWebPReduced, EveryFrameComesWithinTheBudgetAsItsFullSizeFrameReduced) {
  for (const Animation& a : animations()) {
    const std::string bytes = testsupport::animatedWebP(a.width, a.height, a.frames);
    const uint64_t pixels = uint64_t(a.width) * a.height;
    // Whole, and cut short in its last frame's data (which then shows the frames before it).
    for (size_t length : {bytes.size(), bytes.size() - 200}) {
      auto data = fd::Data::create(bytes.data(), length);
      auto full = sourceOf(data, pixels);
      ASSERT_TRUE(full);
      const size_t count = full->count();
      ASSERT_GE(count, a.frames.size() - 1);
      for (uint64_t budget : {pixels - 1, pixels / 4, pixels / 30}) {
        SCOPED_TRACE(std::string(a.name) + (length < bytes.size() ? ", cut short" : ", whole") + ", budget " +
                     std::to_string(budget));
        const auto size = gfx::codecs::sizeWithinBudget(a.width, a.height, budget);
        auto source = sourceOf(data, budget);
        ASSERT_TRUE(source);
        // Counted reduced before any is decoded, as the animation budgets count them.
        ASSERT_EQ(source->count(), count);
        EXPECT_EQ(source->pixelCountOfFrames(), uint64_t(size.width) * size.height * count);
        for (size_t i = 0; i < count; ++i) {
          SCOPED_TRACE("frame " + std::to_string(i));
          auto expected = full->createImageAtIndex(i);
          auto frame = source->createImageAtIndex(i);
          ASSERT_TRUE(expected && frame);
          ASSERT_EQ(frame->width(), size.width);
          ASSERT_EQ(frame->height(), size.height);
          expected = gfx::reducedBitmap(*expected, size.width, size.height);
          ASSERT_TRUE(expected);
          // Frames covering the canvas are scaled by libwebp as it decodes, as stills are: within
          // the few levels its weighting strays. Where a frame covers part of a block, that
          // block's part it leaves counts as the block's average.
          EXPECT_GE(psnr(*frame, *expected), 38.0);
          if (a.covering) {
            EXPECT_LE(largestDifference(*frame, *expected), 12);
          }
          // The frame keeps the canvas's size in points.
          EXPECT_EQ(source->pixelsShownBy(i, *frame), (gfx::Size{double(a.width), double(a.height)}));
        }
        // Frames asked for out of order are the same frames.
        auto again = source->createImageAtIndex(1);
        auto first = sourceOf(data, budget)->createImageAtIndex(1);
        ASSERT_TRUE(again && first);
        EXPECT_TRUE(codec_samples::samePixels(*again, *first));
      }
    }
  }
}

TEST(AnimatedWebPReduced, ACanvasWithinTheBudgetIsComposedAtItsOwnSize) {
  const Animation a = animations()[1];
  auto data = testsupport::dataOf(testsupport::animatedWebP(a.width, a.height, a.frames));
  const uint64_t pixels = uint64_t(a.width) * a.height;
  auto exact = sourceOf(data, pixels), roomy = sourceOf(data, gfx::codecs::kDecodedPixelBudget);
  for (size_t i = 0; i < a.frames.size(); ++i) {
    auto frame = exact->createImageAtIndex(i), same = roomy->createImageAtIndex(i);
    ASSERT_TRUE(frame && same);
    EXPECT_EQ(frame->width(), a.width);
    EXPECT_TRUE(codec_samples::samePixels(*frame, *same));
  }
}

TEST(AnimatedWebPReduced, ShownStillOrAnimatedAnImageKeepsEveryFrameWithinItsBudget) {
  const Animation a = animations()[0];
  auto data = testsupport::dataOf(testsupport::animatedWebP(a.width, a.height, a.frames));
  for (uint64_t budget : {uint64_t(20000), uint64_t(5000)}) {
    SCOPED_TRACE(budget);
    auto image = gfx::Image::imageWithData(data, 2, budget);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (gfx::Size{a.width / 2.0, a.height / 2.0}));
    ASSERT_EQ(image->images().size(), a.frames.size());
    for (const auto& frame : image->images()) {
      EXPECT_LE(uint64_t(frame->CGImage()->width()) * frame->CGImage()->height(), budget);
      EXPECT_EQ(frame->size(), image->size());
    }
  }
}

}  // namespace animated_webp_reduced_test
