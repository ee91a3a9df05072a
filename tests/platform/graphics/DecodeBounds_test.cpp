// What a still picture may cost to decode: no canvas beyond what the file's data can fill,
// and no more pixels than the decoding budget, a larger picture coming out reduced.
#include <gtest/gtest.h>

#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/values/Data.h"
#include "platform/graphics/BitmapReduction.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/codecs/Codec.h"
#include "platform/graphics/codecs/RowReducer.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/ImageFileBuilders.h"
#include "tests/support/PngRows.h"

using namespace codec_samples;
using gfx::ImageFormat;
using gfx::codecs::Raster;

namespace decode_bounds_test {

using testsupport::arithmeticCoding;
using testsupport::lyingGif;
using testsupport::lyingJpeg;
using testsupport::lyingPng;
using testsupport::writeJpeg;
using testsupport::writeJpegRows;

int appendGifBytes(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// An honest GIF: one `size` x `size` frame of `argb` centred on a `w` x `h` screen that is
// otherwise clear, a picture on a plain background.
std::vector<uint8_t> frameOnScreen(uint16_t w, uint16_t h, uint16_t size, uint32_t argb) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, appendGifBytes, &err);
  GifColorType colors[2] = {{0, 0, 0}, {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)}};
  ColorMapObject* map = GifMakeMapObject(2, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 1, 0, map);
  EGifPutImageDesc(gif, w / 2 - size / 2, h / 2 - size / 2, size, size, false, nullptr);
  std::vector<GifPixelType> line(size, 1);
  for (uint16_t y = 0; y < size; ++y) EGifPutLine(gif, line.data(), size);
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// A PNG written row by row from `pixel` (straight RGBA as 0xAARRGGBB), never held whole.
std::vector<uint8_t> writePng(uint32_t w, uint32_t h, bool interlaced,
                              const std::function<uint32_t(uint32_t, uint32_t)>& pixel) {
  return testsupport::writePngRows(w, h, pixel, {.interlaced = interlaced});
}

// One frame of an animated GIF: its place on the screen, how it goes, and its palette index at
// each of its pixels (`clear` marks the transparent index, none when negative).
struct GifFrame {
  uint16_t left, top, width, height;
  int disposal;
  bool interlaced;
  int clear;
  std::function<uint8_t(uint32_t, uint32_t)> index;
};

// An animation on a `w` x `h` screen with a palette of 256 colours that change smoothly.
std::vector<uint8_t> animatedGif(uint16_t w, uint16_t h, const std::vector<GifFrame>& frames) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, appendGifBytes, &err);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(64 + i / 2)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 8, 0, map);
  for (const GifFrame& f : frames) {
    GraphicsControlBlock gcb{f.disposal, false, 10, f.clear < 0 ? NO_TRANSPARENT_COLOR : f.clear};
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    // Interlaced rows are written in the order of the four passes.
    std::vector<uint32_t> order;
    for (auto [start, step] : f.interlaced ? std::vector<std::pair<uint32_t, uint32_t>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                           : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}})
      for (uint32_t y = start; y < f.height; y += step) order.push_back(y);
    std::vector<GifPixelType> line(f.width);
    for (uint32_t y : order) {
      for (uint32_t x = 0; x < f.width; ++x) line[x] = f.index(f.left + x, f.top + y);
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

bool channelsNear(uint32_t p, uint32_t q, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((p >> s) & 0xff) - int((q >> s) & 0xff)) > tolerance) return false;
  return true;
}

std::unique_ptr<gfx::codecs::Decoder> decoderFor(ImageFormat format, const std::vector<uint8_t>& bytes,
                                                 uint64_t budget = gfx::codecs::kDecodedPixelBudget) {
  auto decoder = gfx::codecs::codecFor(format)->decoder(bytes.data(), bytes.size(), true);
  decoder->setPixelBudget(budget);
  return decoder;
}

// The file fed to the incremental decoder in pieces of `piece` bytes.
std::unique_ptr<gfx::codecs::IncrementalDecoder> fed(ImageFormat format, const std::vector<uint8_t>& bytes,
                                                     size_t piece, uint64_t budget) {
  auto decoder = gfx::codecs::codecFor(format)->incremental();
  decoder->setPixelBudget(budget);
  for (size_t n = std::min(piece, bytes.size());; n = std::min(n + piece, bytes.size())) {
    decoder->feed(bytes.data(), n);
    if (n == bytes.size()) break;
  }
  return decoder;
}

Ref<gfx::BitmapImage> bitmapOf(const Raster& r) { return bitmapFromPixels(r.pixels, r.width, r.height); }

TEST(DecodeBounds, FilesClaimingMoreThanTheirDataCanFillAreRefusedBeforeAnyCanvas) {
  auto noise = [](uint32_t x, uint32_t y) { return (x * 2654435761u) ^ (y * 40503u); };
  const auto tiny = writeJpeg(16, 16, false, 90, noise), tinyProgressive = writeJpeg(16, 16, true, 90, noise);
  struct Case {
    const char* name;
    ImageFormat format;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"PNG of 8192x8192", ImageFormat::PNG, lyingPng(8192, 8192)},
      {"PNG of 16384x16384", ImageFormat::PNG, lyingPng(16384, 16384)},
      {"GIF of 8192x8192", ImageFormat::GIF, lyingGif(8192, 8192)},
      {"GIF of 65535x1024", ImageFormat::GIF, lyingGif(65535, 1024)},
      {"GIF just past the decoding budget", ImageFormat::GIF, lyingGif(4097, 4096)},
      {"baseline JPEG with no scan data", ImageFormat::JPEG, lyingJpeg(tiny, 8192, 8192, 0)},
      {"baseline JPEG with a 16x16 scan", ImageFormat::JPEG, lyingJpeg(tiny, 8192, 8192, 4096)},
      {"progressive JPEG with no scan data", ImageFormat::JPEG, lyingJpeg(tinyProgressive, 8192, 8192, 0)},
      {"progressive JPEG with its first scans", ImageFormat::JPEG, lyingJpeg(tinyProgressive, 8192, 8192, 4096)},
      {"wide progressive JPEG", ImageFormat::JPEG, lyingJpeg(tinyProgressive, 65535, 2048, 4096)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_LT(c.bytes.size(), 1000u);
    Raster r;
    EXPECT_FALSE(decoderFor(c.format, c.bytes)->decode(0, r));
    EXPECT_EQ(r.pixels.capacity(), 0u) << "a canvas was made";
    if (gfx::codecs::codecFor(c.format)->incremental) {
      for (size_t piece : {size_t(7), c.bytes.size()}) {
        auto stream = fed(c.format, c.bytes, piece, gfx::codecs::kDecodedPixelBudget);
        EXPECT_EQ(stream->canvas(), nullptr) << "a canvas was made, fed " << piece << " bytes at a time";
      }
    }
    auto source = gfx::ImageSource::createWithData(fd::Data::create(c.bytes));
    EXPECT_EQ(source->status(), gfx::kCGImageStatusInvalidData);
    EXPECT_FALSE(gfx::Image::imageWithData(fd::Data::create(c.bytes)));
  }
}

TEST(DecodeBounds, HonestFilesAsCompressedAsTheirFormatAllowsStillDecode) {
  // One colour compresses as far as each format goes: the data bounds must still let it in.
  const uint32_t kTeal = 0xff208080;
  auto solid = [&](uint32_t, uint32_t) { return kTeal; };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"PNG 2048x2048", writePng(2048, 2048, false, solid)},
      {"interlaced PNG 1024x1024", writePng(1024, 1024, true, solid)},
      {"JPEG 2048x2048", writeJpeg(2048, 2048, false, 10, solid)},
      {"progressive JPEG 2048x2048", writeJpeg(2048, 2048, true, 10, solid)},
      // Arithmetic coding takes a small fraction of a bit for a block like the one before.
      {"arithmetic-coded JPEG 2048x2048", writeJpeg(2048, 2048, false, 10, solid, arithmeticCoding)},
      {"arithmetic-coded progressive JPEG 2048x2048", writeJpeg(2048, 2048, true, 10, solid, arithmeticCoding)},
      {"GIF 2048x2048", encode(gfx::kUTTypeGIF, {solidBitmap(2048, 2048, kTeal)})->vector()},
      {"GIF 1x1", encode(gfx::kUTTypeGIF, {solidBitmap(1, 1, kTeal)})->vector()},
      // A small picture on a plain background: the screen is far larger than its data.
      {"GIF 2x2 on a 1000x1000 screen", frameOnScreen(1000, 1000, 2, kTeal)},
      {"GIF 2x2 on a screen as large as the decoding budget", frameOnScreen(4096, 4096, 2, kTeal)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (" of " + std::to_string(c.bytes.size()) + " bytes"));
    auto source = gfx::ImageSource::createWithData(fd::Data::create(c.bytes));
    ASSERT_EQ(source->status(), gfx::kCGImageStatusComplete);
    auto bitmap = source->createImageAtIndex(0);
    ASSERT_TRUE(bitmap);
    // A JPEG this compressed shifts the colour a little.
    EXPECT_PRED3(channelsNear, bitmap->pixel(bitmap->width() / 2, bitmap->height() / 2), kTeal, 10);
  }
}

TEST(DecodeBounds, BudgetedSizesStayWithinTheBudgetAndKeepTheirProportions) {
  struct Case {
    uint32_t width, height;
    uint64_t budget;
  };
  const std::vector<Case> cases = {
      {12000, 8000, 1u << 24}, {8000, 6000, 1u << 24}, {4096, 4096, 1u << 24}, {4097, 4096, 1u << 24},
      {65535, 1, 1000},        {1, 65535, 1000},       {16384, 16384, 1u << 24}, {3, 2, 1},
      {101, 67, 1000},         {1000000, 3, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " within " + std::to_string(c.budget));
    const auto s = gfx::codecs::sizeWithinBudget(c.width, c.height, c.budget);
    ASSERT_GE(s.width, 1u);
    ASSERT_GE(s.height, 1u);
    EXPECT_LE(s.width, c.width);
    EXPECT_LE(s.height, c.height);
    EXPECT_LE(uint64_t(s.width) * s.height, c.budget);
    if (uint64_t(c.width) * c.height <= c.budget) {
      EXPECT_EQ(s.width, c.width);
      EXPECT_EQ(s.height, c.height);
    } else if (s.width > 1 && s.height > 1) {
      // Each side within a pixel of the same factor, and no room left for a larger one.
      const double fx = double(s.width) / c.width, fy = double(s.height) / c.height;
      EXPECT_NEAR(fx, fy, 1.0 / s.width + 1.0 / s.height);
      EXPECT_GT(uint64_t(s.width + 2) * (s.height + 2), c.budget);
    }
  }
}

TEST(DecodeBounds, RowByRowReductionAveragesAsTheWholePictureReducedDoes) {
  struct Case {
    uint32_t width, height, outWidth, outHeight;
  };
  const std::vector<Case> cases = {{7, 5, 3, 2}, {1000, 1, 10, 1}, {1, 1000, 1, 7}, {9, 9, 9, 9}, {64, 48, 63, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto px = patternPixels(c.width, c.height, true);
    Raster out;
    gfx::codecs::RowReducer reducer;
    reducer.start(c.width, c.height, c.outWidth, c.outHeight, out);
    for (uint32_t y = 0; y < c.height; ++y) reducer.addRow(px.data() + size_t(y) * c.width, y);
    ASSERT_EQ(out.rows, c.outHeight);
    auto expected = gfx::reducedBitmap(*bitmapFromPixels(px, c.width, c.height), c.outWidth, c.outHeight);
    for (uint32_t y = 0; y < c.outHeight; ++y)
      for (uint32_t x = 0; x < c.outWidth; ++x) ASSERT_EQ(out.row(y)[x], expected->pixel(x, y)) << x << "," << y;
  }
}

// The largest difference between two rasters' channels.
int largestDifference(const Raster& a, const gfx::BitmapImage& b) {
  int most = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      const uint32_t p = const_cast<Raster&>(a).row(y)[x], q = b.pixel(x, y);
      for (int s = 0; s < 32; s += 8) most = std::max(most, std::abs(int((p >> s) & 0xff) - int((q >> s) & 0xff)));
    }
  return most;
}

TEST(DecodeBounds, PicturesPastTheBudgetComeOutReducedWholeAndInPieces) {
  const uint32_t W = 203, H = 137;
  auto straight = [&](uint32_t x, uint32_t y) { return patternRGBA(x, y, W, H, true); };
  auto smooth = [&](uint32_t x, uint32_t y) { return 0xff000000u | (x * 255 / W) << 16 | (y * 255 / H) << 8 | 128u; };
  const auto webp = encode(gfx::kUTTypeWebP, {bitmapFromPixels([&] {
                             std::vector<uint32_t> px(size_t(W) * H);
                             for (uint32_t y = 0; y < H; ++y)
                               for (uint32_t x = 0; x < W; ++x) px[size_t(y) * W + x] = smooth(x, y);
                             return px;
                           }(), W, H)})->vector();
  struct Case {
    const char* name;
    ImageFormat format;
    std::vector<uint8_t> bytes;
    uint64_t budget;
    std::function<uint32_t(uint32_t, uint32_t)> reference;  // straight ARGB of the picture reduced
    int tolerance;
  };
  const std::vector<Case> cases = {
      {"PNG", ImageFormat::PNG, writePng(W, H, false, straight), 2000, straight, 0},
      {"interlaced PNG", ImageFormat::PNG, writePng(W, H, true, straight), 2000, straight, 0},
      // The codec's scaling averages whole blocks of eight, not quite the columns of a
      // reduction straight from the picture.
      {"JPEG scaled by the codec", ImageFormat::JPEG, writeJpeg(W, H, false, 95, smooth), 2000, smooth, 10},
      {"JPEG past its smallest scaling", ImageFormat::JPEG, writeJpeg(W, H, false, 95, smooth), 300, smooth, 10},
      {"progressive JPEG", ImageFormat::JPEG, writeJpeg(W, H, true, 95, smooth), 2000, smooth, 10},
      {"progressive JPEG past its smallest scaling", ImageFormat::JPEG, writeJpeg(W, H, true, 95, smooth), 300, smooth, 10},
      {"WebP", ImageFormat::WebP, webp, 2000, smooth, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> px(size_t(W) * H);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) px[size_t(y) * W + x] = premultiply(c.reference(x, y));
    const uint64_t budget = c.budget;
    Raster whole;
    ASSERT_TRUE(decoderFor(c.format, c.bytes, budget)->decode(0, whole));
    ASSERT_TRUE(whole.complete());
    EXPECT_LE(uint64_t(whole.width) * whole.height, budget);
    EXPECT_LE(whole.pixels.capacity(), budget);
    EXPECT_NEAR(double(whole.width) / W, double(whole.height) / H, 0.02);
    auto expected = gfx::reducedBitmap(*bitmapFromPixels(px, W, H), whole.width, whole.height);
    EXPECT_LE(largestDifference(whole, *expected), c.tolerance);
    for (size_t piece : {size_t(97), c.bytes.size()}) {
      SCOPED_TRACE("fed " + std::to_string(piece) + " bytes at a time");
      auto stream = fed(c.format, c.bytes, piece, budget);
      ASSERT_EQ(stream->state(), gfx::codecs::IncrementalDecoder::State::Done);
      const Raster* canvas = stream->canvas();
      ASSERT_TRUE(canvas);
      ASSERT_EQ(canvas->width, whole.width);
      ASSERT_EQ(canvas->height, whole.height);
      EXPECT_EQ(canvas->pixels, whole.pixels);
    }
  }
}

TEST(DecodeBounds, AGifScreenPastTheBudgetIsComposedReducedFrameAfterFrame) {
  const uint16_t W = 203, H = 137;
  auto across = [](uint32_t x, uint32_t y) { return uint8_t((x + y / 2) * 255 / 270); };
  auto down = [](uint32_t x, uint32_t y) { return uint8_t(255 - (y + x / 3) % 256); };
  // Every other pixel clear, in a pattern no block lines up with.
  auto sieve = [&](uint32_t x, uint32_t y) { return (x + y) % 2 ? down(x, y) : uint8_t(0); };
  const std::vector<GifFrame> frames = {
      {0, 0, W, H, 1, false, -1, across},
      {31, 17, 90, 60, 3, true, 0, sieve},     // put back as it was after it
      {100, 50, 80, 70, 2, false, -1, down},  // cleared after it
      {10, 100, 40, 30, 1, true, -1, down},
      {0, 0, W, H, 1, false, 0, sieve},
  };
  const auto bytes = animatedGif(W, H, frames);
  for (uint64_t budget : {uint64_t(2000), uint64_t(W) * H / 4, uint64_t(W) * H - 1}) {
    SCOPED_TRACE("within " + std::to_string(budget) + " pixels");
    auto whole = decoderFor(ImageFormat::GIF, bytes, uint64_t(W) * H);
    auto reduced = decoderFor(ImageFormat::GIF, bytes, budget);
    gfx::codecs::ImageInfo info;
    ASSERT_TRUE(reduced->readInfo(info));
    ASSERT_EQ(info.frames.size(), frames.size());
    EXPECT_EQ(info.frames[0].width, W);
    const auto size = gfx::codecs::sizeWithinBudget(W, H, budget);
    EXPECT_EQ(info.frames[0].decodedWidth, size.width);
    EXPECT_EQ(info.frames[0].decodedHeight, size.height);
    // Frames decoded in turn, then one again from the start (the file is read anew).
    for (size_t i : {0, 1, 2, 3, 4, 2}) {
      SCOPED_TRACE("frame " + std::to_string(i));
      Raster full, small;
      ASSERT_TRUE(whole->decode(i, full));
      ASSERT_TRUE(reduced->decode(i, small));
      ASSERT_TRUE(small.complete());
      ASSERT_EQ(small.width, size.width);
      ASSERT_EQ(small.height, size.height);
      EXPECT_LE(small.pixels.capacity(), budget);
      // As the whole frame reduced, but for the shades inside one block: the reduced canvas
      // knows only a block's average under what a frame paints on part of it.
      auto expected = gfx::reducedBitmap(*bitmapOf(full), small.width, small.height);
      EXPECT_LE(largestDifference(small, *expected), 12);
    }
  }
}

TEST(DecodeBounds, ACameraSizedPhotoShowsReducedAtItsSizeInPoints) {
  struct Case {
    uint32_t width, height;
    bool progressive;
  };
  // 96 and 48 megapixels, as cameras and phones take them: quarters of three colours.
  for (const Case& c : {Case{12000, 8000, false}, Case{8000, 6000, false}, Case{12000, 8000, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.progressive ? " progressive" : ""));
    std::vector<uint8_t> top(size_t(c.width) * 3), bottom(top.size());
    for (uint32_t x = 0; x < c.width; ++x) {
      const uint32_t right = 0x2020d0u, t = x < c.width / 2 ? 0xd02020u : right, b = x < c.width / 2 ? 0x20d020u : right;
      for (int k = 0; k < 3; ++k) top[3 * x + k] = uint8_t(t >> (16 - 8 * k)), bottom[3 * x + k] = uint8_t(b >> (16 - 8 * k));
    }
    auto data = fd::Data::create(writeJpegRows(c.width, c.height, c.progressive, 50, [&](uint32_t y, uint8_t* rgb) {
      std::memcpy(rgb, (y < c.height / 2 ? top : bottom).data(), top.size());
    }));
    auto image = gfx::Image::imageWithData(data, 2);
    ASSERT_TRUE(image);
    auto bitmap = image->CGImage();
    EXPECT_LE(uint64_t(bitmap->width()) * bitmap->height(), gfx::codecs::kDecodedPixelBudget);
    EXPECT_LT(bitmap->width(), c.width);
    EXPECT_NEAR(image->size().width, c.width / 2.0, 1);
    EXPECT_NEAR(image->size().height, c.height / 2.0, 8 / image->scale());
    const auto at = [&](double fx, double fy) { return bitmap->pixel(size_t(fx * bitmap->width()), size_t(fy * bitmap->height())); };
    for (auto [p, expected] : {std::pair{at(0.25, 0.25), 0xd02020u}, {at(0.25, 0.75), 0x20d020u}, {at(0.75, 0.5), 0x2020d0u}})
      for (int s = 0; s < 24; s += 8) EXPECT_NEAR(int((p >> s) & 0xff), int((expected >> s) & 0xff), 8) << std::hex << p;
  }
}

// The file decoded by libjpeg alone at `eighths` / 8 of its size, as a plain program does it.
Raster plainJpegDecode(const std::vector<uint8_t>& bytes, unsigned eighths) {
  Raster r;
  r.pixels = testsupport::plainJpegDecode(bytes.data(), bytes.size(), eighths, r.width, r.height);
  r.rows = r.height;
  return r;
}

// A few flat shapes on a light ground, as a diagram or a poster is drawn.
void shapesRow(uint32_t w, uint32_t h, uint32_t y, uint8_t* rgb) {
  for (uint32_t x = 0; x < w; ++x) {
    const double cx = x - w * 0.3, cy = y - h * 0.4;
    uint32_t v = 0xf0f0f0;
    if (cx * cx + cy * cy < (h * 0.2) * (h * 0.2)) v = 0xdc2828;
    else if (x > w * 0.55 && x < w * 0.9 && y > h * 0.2 && y < h * 0.7) v = 0x283cc8;
    else if (y > h * 0.8) v = 0x1ea03c;
    rgb[3 * x] = uint8_t(v >> 16), rgb[3 * x + 1] = uint8_t(v >> 8), rgb[3 * x + 2] = uint8_t(v);
  }
}

TEST(DecodeBounds, ArithmeticCodedJpegsDecodeAsLibjpegDecodesThemAtTheScaleChosen) {
  const uint32_t W = 4000, H = 3000;
  // The blocks of the first scan: luma and two chroma components at 4:2:0, interleaved.
  const uint64_t firstScanBlocks = uint64_t(W / 8) * (H / 8) + 2 * uint64_t((W + 15) / 16) * ((H + 15) / 16);
  struct Budget {
    uint64_t pixels;
    unsigned eighths;  // the codec's scaling that fits
    bool reduced;      // and then averaged down past its smallest
  };
  const std::vector<Budget> budgets = {
      {gfx::codecs::kDecodedPixelBudget, 8, false}, {gfx::kDisplayPixelBudget, 4, false}, {20000, 1, true}};
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const auto bytes = writeJpegRows(W, H, progressive, 75, [&](uint32_t y, uint8_t* rgb) { shapesRow(W, H, y, rgb); },
                                     arithmeticCoding);
    // Under a bit a block: no Huffman-coded file of this picture could be as short.
    if (!progressive) {
      ASSERT_LT(bytes.size() * 8, firstScanBlocks);
    }
    for (const Budget& b : budgets) {
      SCOPED_TRACE("within " + std::to_string(b.pixels) + " pixels");
      Raster whole;
      ASSERT_TRUE(decoderFor(ImageFormat::JPEG, bytes, b.pixels)->decode(0, whole));
      ASSERT_TRUE(whole.complete());
      Raster plain = plainJpegDecode(bytes, b.eighths);
      if (b.reduced) {
        const auto size = gfx::codecs::sizeWithinBudget(plain.width, plain.height, b.pixels);
        auto expected = gfx::reducedBitmap(*bitmapOf(plain), size.width, size.height);
        ASSERT_EQ(whole.width, size.width);
        ASSERT_EQ(whole.height, size.height);
        EXPECT_EQ(largestDifference(whole, *expected), 0);
      } else {
        ASSERT_EQ(whole.width, plain.width);
        ASSERT_EQ(whole.height, plain.height);
        EXPECT_TRUE(whole.pixels == plain.pixels);
      }
      auto stream = fed(ImageFormat::JPEG, bytes, 4093, b.pixels);
      ASSERT_EQ(stream->state(), gfx::codecs::IncrementalDecoder::State::Done);
      ASSERT_TRUE(stream->canvas());
      EXPECT_TRUE(stream->canvas()->pixels == whole.pixels);
    }
    auto image = gfx::Image::imageWithData(fd::Data::create(bytes), 1, gfx::kDisplayPixelBudget);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, W);
    EXPECT_EQ(image->size().height, H);
  }
}

TEST(DecodeBounds, AnArithmeticCodedJpegCutShortShowsWhatItHolds) {
  // Every row costs data: arithmetic decoding cannot stop where the bytes end and go on, so
  // the rows before the end are all there is.
  const uint32_t W = 640, H = 480;
  auto pattern = [](uint32_t x, uint32_t y) { return patternRGBA(x, y, W, H, false); };
  const auto bytes = writeJpeg(W, H, false, 90, pattern, arithmeticCoding);
  const std::vector<uint8_t> half(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
  const Raster full = plainJpegDecode(bytes, 8);
  Raster cut;
  ASSERT_TRUE(decoderFor(ImageFormat::JPEG, half)->decode(0, cut));
  ASSERT_EQ(cut.height, H);
  EXPECT_GT(cut.rows, H / 4);
  EXPECT_LT(cut.rows, H);
  for (uint32_t y = 0; y < cut.rows; ++y)
    ASSERT_TRUE(std::equal(cut.row(y), cut.row(y) + W, full.pixels.begin() + long(y) * W)) << "row " << y;
  auto image = gfx::ImageSource::createWithData(fd::Data::create(half))->createImageAtIndex(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->height(), cut.rows);
  // A growing file waits for its end, then decodes whole.
  auto stream = fed(ImageFormat::JPEG, half, 997, gfx::codecs::kDecodedPixelBudget);
  EXPECT_EQ(stream->state(), gfx::codecs::IncrementalDecoder::State::Reading);
  EXPECT_EQ(stream->canvas(), nullptr);
  stream->feed(bytes.data(), bytes.size());
  ASSERT_EQ(stream->state(), gfx::codecs::IncrementalDecoder::State::Done);
  EXPECT_TRUE(stream->canvas()->pixels == full.pixels);

  // A file of several scans shows the whole picture from the scans before the cut, coarser.
  const auto progressive = writeJpeg(W, H, true, 90, pattern, arithmeticCoding);
  const std::vector<uint8_t> firstScans(progressive.begin(), progressive.begin() + long(progressive.size() / 2));
  Raster scans;
  ASSERT_TRUE(decoderFor(ImageFormat::JPEG, firstScans)->decode(0, scans));
  EXPECT_TRUE(scans.complete());
  EXPECT_LT(meanDifference(*bitmapOf(scans), plainJpegDecode(progressive, 8).pixels, W), 8);
  auto growing = gfx::ImageSource::createIncremental();
  growing->updateData(fd::Data::create(firstScans), false);
  auto partial = growing->createImageAtIndex(0);
  ASSERT_TRUE(partial);
  EXPECT_TRUE(samePixels(*partial, *bitmapOf(scans)));
}

TEST(DecodeBounds, FilesOfSeveralScansPastTheCoefficientBoundAreRefusedAtOnceSayingWhy) {
  auto noise = [](uint32_t x, uint32_t y) { return (x * 2654435761u) ^ (y * 40503u); };
  auto fullChroma = [](jpeg_compress_struct& c) {
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  };
  auto arithmeticFullChroma = [&](jpeg_compress_struct& c) { fullChroma(c), arithmeticCoding(c); };
  struct Case {
    const char* name;
    std::vector<uint8_t> small;
    uint16_t width, height;
    size_t padding;  // bytes after the end, enough for a bit a block of the first scan
  };
  // Whole small files (every table and scan) whose frame header claims the size: libjpeg
  // would keep every coefficient of the size claimed before its first scan is in.
  const std::vector<Case> cases = {
      {"16384x16384 at 4:4:4", writeJpeg(16, 16, true, 90, noise, fullChroma), 16384, 16384, 0},
      {"16384x16384 at 4:4:4 with bytes enough", writeJpeg(16, 16, true, 90, noise, fullChroma), 16384, 16384, 2 << 20},
      {"16384x12288 at 4:2:0", writeJpeg(16, 16, true, 90, noise), 16384, 12288, 0},
      {"arithmetic-coded 16384x16384 at 4:4:4", writeJpeg(16, 16, true, 90, noise, arithmeticFullChroma), 16384, 16384, 0},
  };
  std::vector<std::string> logged;
  fd::setLogSink([&](const fd::String& message) { logged.push_back(message.utf8()); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = lyingJpeg(c.small, c.width, c.height);
    ASSERT_FALSE(bytes.empty());
    bytes.resize(bytes.size() + c.padding);
    for (uint64_t budget : {gfx::codecs::kDecodedPixelBudget, gfx::kDisplayPixelBudget}) {
      auto decoder = decoderFor(ImageFormat::JPEG, bytes, budget);
      Raster r;
      EXPECT_FALSE(decoder->decode(0, r));
      EXPECT_EQ(r.pixels.capacity(), 0u) << "a canvas was made";
      EXPECT_NE(decoder->failure().find("coefficients would take"), std::string::npos) << decoder->failure();
      // Growing: refused once the first scan's header is in, not left waiting for more.
      auto stream = fed(ImageFormat::JPEG, lyingJpeg(c.small, c.width, c.height, 0), 7, budget);
      EXPECT_EQ(stream->state(), gfx::codecs::IncrementalDecoder::State::Failed);
      EXPECT_EQ(stream->canvas(), nullptr);
    }
    logged.clear();
    EXPECT_FALSE(gfx::Image::imageWithData(fd::Data::create(bytes)));
    EXPECT_TRUE(logged.size() == 1 && logged[0].find("coefficients would take") != std::string::npos)
        << (logged.empty() ? "nothing logged" : logged[0]);
  }
  fd::setLogSink(nullptr);
}

}  // namespace decode_bounds_test
