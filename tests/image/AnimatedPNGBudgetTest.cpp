// Animated PNGs whose canvas is past the pixel budget: the coder composes their frames on a
// reduced canvas as the whole canvas would reduce, and the second pipeline shows them within
// the display budget at the file's size in points, from the network and from its disk level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/codec/DRImage.h"
#include "platform/foundation/net/URL.h"
#include "platform/graphics/BitmapReduction.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/image/AnimatedFrames.h"
#include "tests/image/ImageSamples.h"
#include "tests/image/web2/DRWebImageTestFixture.h"
#include "tests/support/PngRows.h"

namespace imagetest {
namespace animated_png_budget {

using namespace image_samples;

std::vector<uint8_t> blankDefaultImage(uint32_t w, uint32_t h) {
  testsupport::PngRowsOptions options;
  options.level = 9;
  return testsupport::writePngRows(w, h, [](uint32_t, uint32_t) { return 0u; }, options);
}

std::vector<uint32_t> pixelsOf(const gfx::BitmapImage& bitmap) {
  std::vector<uint32_t> px(bitmap.width() * bitmap.height());
  for (size_t y = 0; y < bitmap.height(); ++y)
    for (size_t x = 0; x < bitmap.width(); ++x) px[y * bitmap.width() + x] = bitmap.pixel(x, y);
  return px;
}

// 1600 x 1200 within 120,000 pixels: 400 x 300, each pixel a block of 4 x 4.
constexpr uint32_t kW = 1600, kH = 1200;
constexpr uint64_t kBudget = 120000;

ApngFrame at(Ref<gfx::BitmapImage> image, uint32_t x, uint32_t y, uint8_t dispose, uint8_t blend) {
  ApngFrame f;
  f.image = std::move(image);
  f.x = x, f.y = y, f.dispose = dispose, f.blend = blend;
  return f;
}

// Smooth ramps, half transparent: a frame decoded reduced averages them as the canvas does.
Ref<gfx::BitmapImage> ramps(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      px[size_t(y) * w + x] = codec_samples::premultiply(0x80000000u | (x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x60u);
  return codec_samples::bitmapFromPixels(px, w, h);
}

enum : uint8_t { kKeep = 0, kClear = 1, kRestore = 2 };
enum : uint8_t { kSource = 0, kOver = 1 };

struct Sequence {
  const char* name;
  std::vector<uint8_t> file;
  int largest;  // per channel, against the full-size composition reduced; negative: unbounded
  double mean;
};

std::vector<Sequence> sequences() {
  using codec_samples::patternBitmap;
  using codec_samples::solidBitmap;
  std::vector<Sequence> out;
  // Frames on whole blocks: the reduced canvas is the full one reduced, but for rounding.
  out.push_back({"over a cover frame, every disposal",
                 bytesOf(apngChunks(kW, kH,
                                    {at(patternBitmap(kW, kH, false), 0, 0, kKeep, kSource),
                                     at(solidBitmap(400, 200, 0x80ff0000u), 200, 100, kKeep, kOver),
                                     at(patternBitmap(320, 240, true), 800, 600, kClear, kOver),
                                     at(solidBitmap(200, 200, 0xff00ff00u), 1000, 400, kRestore, kSource),
                                     at(solidBitmap(100, 100, 0x400000ffu), 40, 40, kKeep, kOver),
                                     at(solidBitmap(kW, kH, 0x30ffffffu), 0, 0, kClear, kOver),
                                     at(solidBitmap(8, 8, 0xff000000u), 1592, 1192, kKeep, kSource)},
                                    0)),
                 2, 0.5});
  out.push_back({"no cover, a first frame restoring, holes punched",
                 bytesOf(apngOverDefault(blankDefaultImage(kW, kH),
                                         {at(solidBitmap(400, 400, 0xffd02020u), 400, 400, kRestore, kSource),
                                          at(patternBitmap(800, 600, true), 0, 0, kKeep, kOver),
                                          at(solidBitmap(400, 300, 0), 400, 300, kKeep, kSource),
                                          at(solidBitmap(kW, kH, 0xff808080u), 0, 0, kClear, kOver),
                                          at(patternBitmap(kW, kH, true), 0, 0, kRestore, kSource),
                                          at(solidBitmap(12, 1196, 0xff2040d0u), 1588, 4, kKeep, kOver)},
                                         0)),
                 2, 0.5});
  // Frames across blocks: the part of a block a frame leaves counts as the block's average; a
  // frame past the budget itself comes reduced and is spread over the blocks it covers.
  out.push_back({"frames across blocks",
                 bytesOf(apngChunks(kW, kH,
                                    {at(patternBitmap(kW, kH, false), 0, 0, kKeep, kSource),
                                     at(patternBitmap(333, 222, true), 3, 7, kKeep, kOver),
                                     at(solidBitmap(501, 77, 0xff20b040u), 601, 1001, kClear, kSource),
                                     at(solidBitmap(99, 399, 0xa0e0c020u), 1401, 33, kRestore, kOver),
                                     at(solidBitmap(1, 1, 0xff000000u), 1599, 1199, kKeep, kSource),
                                     at(ramps(1590, 1190), 5, 5, kKeep, kOver)},
                                    0)),
                 -1, 1.0});
  return out;
}

TEST(AnimatedPNGBudgetTest, FramesOfACanvasPastTheBudgetComeComposedAsTheWholeCanvasReduces) {
  for (const Sequence& s : sequences()) {
    SCOPED_TRACE(s.name);
    auto data = dataOf(s.file);
    auto whole = image::DRImage::imageWithData(data, 2);
    auto reduced = image::DRImage::imageWithData(data, 2, kBudget);
    ASSERT_TRUE(whole && reduced);
    const uint64_t count = whole->animatedImageFrameCount();
    ASSERT_GT(count, 1u);
    ASSERT_EQ(reduced->animatedImageFrameCount(), count);
    EXPECT_EQ(reduced->size(), (gfx::Size{kW / 2.0, kH / 2.0}));
    std::vector<std::vector<uint32_t>> played;
    for (uint64_t i = 0; i < count; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      auto full = whole->animatedImageFrameAtIndex(i);
      auto frame = reduced->animatedImageFrameAtIndex(i);
      ASSERT_TRUE(full && full->CGImage() && frame && frame->CGImage());
      ASSERT_EQ(full->CGImage()->width(), kW);
      EXPECT_EQ(frame->size(), reduced->size());
      const auto& bitmap = *frame->CGImage();
      ASSERT_EQ(bitmap.width(), 400u);
      ASSERT_EQ(bitmap.height(), 300u);
      auto expected = pixelsOf(*gfx::reducedBitmap(*full->CGImage(), 400, 300));
      if (s.largest >= 0) {
        EXPECT_LE(codec_samples::maxDifference(bitmap, expected, 400), s.largest);
      }
      EXPECT_LE(codec_samples::meanDifference(bitmap, expected, 400), s.mean);
      played.push_back(pixelsOf(bitmap));
    }
    // Asked out of order, each frame is composed again to the same pixels.
    auto again = image::DRImage::imageWithData(data, 2, kBudget);
    for (uint64_t i : {count - 1, uint64_t(1), count - 2, uint64_t(0), count / 2, count / 2}) {
      SCOPED_TRACE("again frame " + std::to_string(i));
      auto frame = again->animatedImageFrameAtIndex(i);
      ASSERT_TRUE(frame && frame->CGImage());
      EXPECT_TRUE(pixelsOf(*frame->CGImage()) == played[i]);
    }
  }
}

// Its default image, when no frame, is never decoded: the animation is read from its frames.
TEST(AnimatedPNGBudgetTest, AnAnimationIsReadFromItsFramesAlone) {
  auto chunks = apngOverDefault(blankDefaultImage(64, 48),
                                {at(codec_samples::solidBitmap(16, 16, 0xffd02020u), 8, 8, kKeep, kSource),
                                 at(codec_samples::solidBitmap(16, 16, 0xff2040d0u), 40, 24, kKeep, kSource)},
                                0);
  for (Chunk& c : chunks)
    if (c.type == image::DRPNGChunkIDAT) std::fill(c.data.begin(), c.data.end(), uint8_t(0xa5));
  auto animated = image::DRImage::imageWithData(dataOf(bytesOf(chunks)), 1);
  ASSERT_TRUE(animated);
  ASSERT_EQ(animated->animatedImageFrameCount(), 2u);
  auto last = animated->animatedImageFrameAtIndex(1);
  ASSERT_TRUE(last && last->CGImage());
  EXPECT_EQ(last->CGImage()->pixel(16, 16), 0xffd02020u);
  EXPECT_EQ(last->CGImage()->pixel(48, 32), 0xff2040d0u);
  EXPECT_EQ(last->CGImage()->pixel(0, 0), 0u);
}

// The crafted file: a blank default image of the canvas's size (no frame) and 60 frames of
// 16 x 16, each a square of its own colour where no other is; and honest animations: a cover
// frame under squares that move.
struct Picture {
  const char* path;
  std::vector<uint8_t> file;
  uint32_t width, height;
  size_t frames;
  uint32_t side;  // of the squares
};

uint32_t colourOf(size_t i) { return 0xff000000u | uint32_t(40 + (i * 37) % 200) << 16 | uint32_t(60 + (i * 71) % 180) << 8 | 0x80u; }
uint32_t squareX(size_t i, uint32_t w, uint32_t side) { return uint32_t((i * 7919) % (w / side)) * side; }
uint32_t squareY(size_t i, uint32_t h, uint32_t side) { return uint32_t((i * 104729) % (h / side)) * side; }

std::vector<ApngFrame> squares(size_t count, uint32_t w, uint32_t h, uint32_t side) {
  std::vector<ApngFrame> frames;
  for (size_t i = 0; i < count; ++i)
    frames.push_back(at(codec_samples::solidBitmap(side, side, colourOf(i)), squareX(i, w, side), squareY(i, h, side),
                        kKeep, kSource));
  return frames;
}

Picture crafted(uint32_t w, uint32_t h) {
  return {"/claim.png", bytesOf(apngOverDefault(blankDefaultImage(w, h), squares(60, w, h, 16), 0)), w, h, 60, 16};
}

Picture honest(const char* path, uint32_t w, uint32_t h, size_t frames) {
  auto list = squares(frames, w, h, 150);
  list[0] = at(codec_samples::patternBitmap(w, h, false), 0, 0, kKeep, kSource);
  return {path, bytesOf(apngChunks(w, h, list, 0)), w, h, frames, 150};
}

// Every frame within the display budget at the file's size in points, the squares laid so far
// where the file lays them.
void expectShownWithinTheBudget(const Ref<gfx::Image>& image, const Picture& p, double scale) {
  ASSERT_TRUE(image && image->CGImage());
  EXPECT_EQ(image->size(), (gfx::Size{p.width / scale, p.height / scale}));
  const auto within = gfx::codecs::sizeWithinBudget(p.width, p.height, gfx::kDisplayPixelBudget);
  ASSERT_EQ(frameCount(image), p.frames);
  for (size_t i : {size_t(0), size_t(1), p.frames / 2, p.frames - 1}) {
    SCOPED_TRACE("frame " + std::to_string(i));
    auto frame = frameAt(image, i);
    ASSERT_TRUE(frame && frame->CGImage());
    const auto& bitmap = *frame->CGImage();
    EXPECT_EQ(bitmap.width(), within.width);
    EXPECT_EQ(bitmap.height(), within.height);
    EXPECT_EQ(frame->size(), image->size());
    const double across = double(bitmap.width()) / p.width, down = double(bitmap.height()) / p.height;
    for (size_t j = 1; j <= i; ++j) {
      bool hidden = false;  // by a later square on the same place
      for (size_t k = j + 1; k <= i; ++k)
        hidden = hidden || (squareX(k, p.width, p.side) == squareX(j, p.width, p.side) &&
                            squareY(k, p.height, p.side) == squareY(j, p.height, p.side));
      if (hidden) continue;
      const size_t x = size_t((squareX(j, p.width, p.side) + p.side / 2) * across);
      const size_t y = size_t((squareY(j, p.height, p.side) + p.side / 2) * down);
      EXPECT_EQ(bitmap.pixel(x, y), colourOf(j)) << "square " << j;
    }
  }
}

class AnimatedPNGPipelineTest : public DRWebImageTest {};

TEST_F(AnimatedPNGPipelineTest, TheSecondPipelineShowsAnimatedPNGsWithinTheDisplayBudgetAtTheirSizeInPoints) {
  std::vector<Picture> pictures;
  pictures.push_back(crafted(5000, 4000));
  pictures.push_back(honest("/sixty.png", 3000, 3000, 60));
  pictures.push_back(honest("/four.png", 2400, 1800, 4));
  auto& server = scripted();
  for (const Picture& p : pictures) {
    testsupport::Reply reply;
    reply.contentType = "image/png";
    reply.body = std::string(p.file.begin(), p.file.end());
    server.route(p.path, reply);
  }
  const double scale = gfx::mainScreenScale();
  auto cache = makeDRCache("animated-png");
  auto manager = makeDRManager(cache);
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.path);
    const std::string url = server.url(p.path);
    std::vector<DRReport> reports;
    manager->requestImageWithURL(fd::URL::URLWithString(url), 0, nullptr, nullptr, collect(reports));
    ASSERT_TRUE(pump([&] { return hasFinal(reports); }, 60));
    EXPECT_EQ(reports.back().from, image::DRWebImageFrom::Remote);
    expectShownWithinTheBudget(reports.back().image, p, scale);

    ASSERT_TRUE(pump([&] { return cache->containsImageForKey(fd::String(url), image::DRImageCacheTypeDisk); }, 30));
    SCOPED_TRACE("from disk");
    expectShownWithinTheBudget(cache->getImageForKey(fd::String(url), image::DRImageCacheTypeDisk), p, scale);
  }
}

}  // namespace animated_png_budget
}  // namespace imagetest
