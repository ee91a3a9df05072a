// Interlaced PNGs past the pixel budget that end early: the reduced picture shows what its
// passes hold, as the same bytes show at full size reduced, not black where a pass has not
// reached a pixel yet.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/BitmapReduction.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/support/PngRows.h"

namespace interlaced_cut_short_test {

// A picture with what makes a photo hard to guess from a few of its pixels: smooth shading,
// sharp edges at every angle and grain.
uint32_t photo(uint32_t x, uint32_t y) {
  const double dx = double(x) - 230, dy = double(y) - 170;
  const bool disc = dx * dx + dy * dy < 120.0 * 120.0;
  const bool stripe = ((x + 2 * y) / 23) % 2 == 0;
  uint32_t grain = (x * 73856093u) ^ (y * 19349663u);
  grain = (grain ^ (grain >> 13)) * 0x5bd1e995u;
  const int noise = int((grain >> 24) % 41) - 20;
  auto channel = [&](int base) { return uint32_t(std::clamp(base + noise, 0, 255)); };
  const int r = disc ? 220 : int(40 + x % 180), g = stripe ? 90 + int(y % 120) : 30, b = disc ? 60 : int(200 - y % 150);
  return 0xff000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The bytes read by the time a reader fed the file in small pieces sees the first row of each
// pass (0 for a pass with no rows).
std::vector<size_t> passStarts(const std::vector<uint8_t>& png) {
  struct Seen {
    std::vector<size_t> starts = std::vector<size_t>(7, 0);
    size_t fed = 0;
  } seen;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(reader);
  png_set_progressive_read_fn(
      reader, &seen, [](png_structp p, png_infop i) { png_read_update_info(p, i); },
      [](png_structp p, png_bytep, png_uint_32, int pass) {
        auto* s = static_cast<Seen*>(png_get_progressive_ptr(p));
        if (pass >= 0 && pass < 7 && s->starts[size_t(pass)] == 0) s->starts[size_t(pass)] = s->fed;
      },
      nullptr);
  if (!setjmp(png_jmpbuf(reader)))
    for (size_t at = 0; at < png.size(); at += 32) {
      const size_t n = std::min<size_t>(32, png.size() - at);
      seen.fed = at + n;
      png_process_data(reader, info, const_cast<uint8_t*>(png.data() + at), n);
    }
  png_destroy_read_struct(&reader, &info, nullptr);
  return seen.starts;
}

// Peak signal to noise over the colour channels, in dB; 99 for equal pictures.
double psnr(const gfx::BitmapImage& a, const gfx::BitmapImage& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  double squares = 0;
  for (size_t y = 0; y < a.height(); ++y)
    for (size_t x = 0; x < a.width(); ++x) {
      const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {0, 8, 16}) {
        const double d = double((p >> shift) & 0xff) - double((q >> shift) & 0xff);
        squares += d * d;
      }
    }
  const double mse = squares / (3.0 * double(a.width() * a.height()));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

Ref<gfx::BitmapImage> endedEarly(const std::vector<uint8_t>& bytes, uint64_t budget) {
  auto source = gfx::ImageSource::createWithData(fd::Data::create(bytes));
  if (!source) return nullptr;
  source->setPixelBudget(budget);
  return source->createImageAtIndex(0);
}

Ref<gfx::BitmapImage> stillArriving(const std::vector<uint8_t>& bytes, size_t piece, uint64_t budget) {
  auto source = gfx::ImageSource::createIncremental();
  source->setPixelBudget(budget);
  for (size_t n = std::min(piece, bytes.size());; n = std::min(n + piece, bytes.size())) {
    source->updateData(fd::Data::create(bytes.data(), n), false);
    if (n == bytes.size()) break;
  }
  return source->createImageAtIndex(0);
}

struct Shape {
  uint32_t width, height;
};

TEST(InterlacedCutShort, APictureReducedPastTheBudgetShowsWhatItsPassesHoldAsItWouldUnderIt) {
  // Reductions from a hair under the picture's own size to a twentieth of its side, of
  // pictures of odd sizes, wide and tall, down to those some passes leave empty.
  for (const Shape shape : {Shape{601, 449}, Shape{1800, 41}, Shape{41, 1800}, Shape{13, 11}, Shape{300, 1},
                            Shape{1, 300}, Shape{3, 2}}) {
    const uint32_t W = shape.width, H = shape.height;
    const std::vector<uint8_t> png = testsupport::writePngRows(W, H, photo, {.alpha = false, .interlaced = true});
    const std::vector<size_t> starts = passStarts(png);
    // Cuts halfway through the first pass, then a few bytes into each later pass and halfway
    // through it.
    auto nextStart = [&](size_t pass) {
      while (++pass < 7)
        if (starts[pass]) return starts[pass];
      return png.size();
    };
    std::vector<size_t> cuts = {(starts[0] + nextStart(0)) / 2};
    for (size_t pass = 1; pass < 7; ++pass) {
      if (starts[pass] == 0) continue;
      cuts.push_back(std::min(starts[pass] + 8, nextStart(pass)));
      cuts.push_back((starts[pass] + nextStart(pass)) / 2);
    }
    const uint64_t pixels = uint64_t(W) * H;
    auto whole = endedEarly(png, pixels);
    ASSERT_TRUE(whole);
    for (size_t cut : cuts) {
      const std::vector<uint8_t> bytes(png.begin(), png.begin() + long(cut));
      auto full = endedEarly(bytes, pixels);
      ASSERT_TRUE(full);
      ASSERT_EQ(full->width(), W);
      for (uint64_t budget : {pixels * 97 / 100, pixels / 4, pixels / 9, pixels / 100, pixels / 400}) {
        budget = std::max<uint64_t>(budget, 1);
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + " cut at " + std::to_string(cut) + " of " +
                     std::to_string(png.size()) + " bytes, budget " + std::to_string(budget));
        const auto size = gfx::codecs::sizeWithinBudget(W, H, budget);
        auto expected = gfx::reducedBitmap(*full, size.width, size.height);
        auto wholeReduced = gfx::reducedBitmap(*whole, size.width, size.height);
        ASSERT_TRUE(expected && wholeReduced);
        const double expectedToWhole = psnr(*expected, *wholeReduced);
        // The file as it ends, and as it arrives shown at its last update.
        struct Way {
          const char* name;
          Ref<gfx::BitmapImage> shown;
        };
        for (const Way& way : {Way{"ended", endedEarly(bytes, budget)},
                               Way{"arriving", stillArriving(bytes, bytes.size() / 5 + 1, budget)}}) {
          SCOPED_TRACE(way.name);
          ASSERT_TRUE(way.shown);
          ASSERT_EQ(way.shown->width(), size.width);
          ASSERT_EQ(way.shown->height(), size.height);
          // Close to the cut shown at full size and reduced: exactly while each output pixel
          // holds at most one pixel of the passes so far; where it holds several, only their
          // average is kept, and it stands for each of them.
          EXPECT_GE(psnr(*way.shown, *expected), 24.0);
          // And as near to the whole picture as that is, within a few dB (past 35 dB, where
          // a level or two apart is all there is, any nearness will do).
          EXPECT_GE(psnr(*way.shown, *wholeReduced), std::min(expectedToWhole - 5.0, 35.0));
        }
      }
    }
  }
}

// The pixels that differ between two pictures of one size.
size_t differing(const gfx::BitmapImage& a, const gfx::BitmapImage& b) {
  size_t n = 0;
  for (size_t y = 0; y < a.height(); ++y)
    for (size_t x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

TEST(InterlacedCutShort, AReducedPictureStillArrivingShowsAtEveryUpdateWhatItWouldHadItEndedThere) {
  // Each update makes again only the rows near those it added: what it shows must not tell.
  for (const Shape shape : {Shape{601, 449}, Shape{41, 1800}}) {
    const uint32_t W = shape.width, H = shape.height;
    const std::vector<uint8_t> png = testsupport::writePngRows(W, H, photo, {.alpha = false, .interlaced = true});
    const uint64_t pixels = uint64_t(W) * H;
    for (uint64_t budget : {pixels * 97 / 100, pixels / 9, pixels / 100}) {
      auto source = gfx::ImageSource::createIncremental();
      source->setPixelBudget(budget);
      const size_t piece = png.size() / 29 + 1;
      for (size_t n = piece; n < png.size(); n += piece) {
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H) + ", budget " + std::to_string(budget) + ", " +
                     std::to_string(n) + " of " + std::to_string(png.size()) + " bytes");
        source->updateData(fd::Data::create(png.data(), n), false);
        auto arriving = source->createImageAtIndex(0);
        auto ended = endedEarly(std::vector<uint8_t>(png.begin(), png.begin() + long(n)), budget);
        ASSERT_EQ(bool(arriving), bool(ended));
        if (!ended) continue;
        ASSERT_EQ(arriving->width(), ended->width());
        ASSERT_EQ(arriving->height(), ended->height());
        EXPECT_EQ(differing(*arriving, *ended), 0u);
      }
    }
  }
}

}  // namespace interlaced_cut_short_test
