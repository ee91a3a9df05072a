// Honest pictures of every format and its variants, under and past the decoding budgets: each
// decodes, shows within a couple of levels of the average of its own pixels over each block of
// the reduced picture, and keeps exactly its size in points however much it was reduced.
#include <gtest/gtest.h>

#include <cstdio>
#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/codecs/Codec.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/ImageFileBuilders.h"

namespace honest_corpus_test {

using Pixels = std::vector<uint32_t>;  // premultiplied ARGB, rows `width` apart

uint32_t premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | m((argb >> 16) & 0xff) << 16 | m((argb >> 8) & 0xff) << 8 | m(argb & 0xff);
}

// A picture as its file should show it: straight ARGB, rows `width` apart.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t at(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

Picture paint(uint32_t w, uint32_t h, uint32_t (*colour)(uint32_t x, uint32_t y, uint32_t w, uint32_t h)) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.argb[size_t(y) * w + x] = colour(x, y, w, h);
  return p;
}

// What reductions get wrong: 1-px black rules on even rows, 1-px white columns, blocks of
// colour whose edges fall anywhere, over a gradient.
Picture ruled(uint32_t w, uint32_t h) {
  return paint(w, h, [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) -> uint32_t {
    if (y % 8 == 2) return 0xff000000u;
    if (x % 16 == 5) return 0xffffffffu;
    const uint32_t r = 40 + 180 * x / w, g = 40 + 180 * y / h, b = (x / 37 + y / 29) % 2 ? 200 : 70;
    return 0xff000000u | r << 16 | g << 8 | b;
  });
}

// Soft shapes a lossy coder keeps within a level or two.
Picture smooth(uint32_t w, uint32_t h) {
  std::vector<uint32_t> across(w), down(h);
  for (uint32_t x = 0; x < w; ++x) across[x] = uint32_t(128 + 90 * std::sin(x / 97.0));
  for (uint32_t y = 0; y < h; ++y) down[y] = uint32_t(128 + 90 * std::cos(y / 61.0));
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      p.argb[size_t(y) * w + x] =
          0xff000000u | across[x] << 16 | down[y] << 8 | uint32_t(uint64_t(x + y) * 255 / (w + h));
  return p;
}

// A flat shape with soft edges on a flat ground: most blocks of a JPEG of it cost an arithmetic
// coder next to nothing, while its edges stay within what scaling inside the transform keeps.
Picture shapes(uint32_t w, uint32_t h) {
  return paint(w, h, [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) -> uint32_t {
    // How far inside the block from its nearest edge, up to 32 pixels.
    const int inside = std::min({int(x) - int(w / 4), int(w / 2) - int(x), int(y) - int(h / 5)});
    const uint32_t t = uint32_t(std::clamp(inside, 0, 32));
    auto mix = [t](uint32_t a, uint32_t b) { return (a * (32 - t) + b * t) / 32; };
    return 0xff000000u | mix(0xe0, 0x20) << 16 | mix(0xd0, 0x60) << 8 | mix(0xc0, 0xa0);
  });
}

// One colour and a large block: as compressed as a picture gets.
Picture flat(uint32_t w, uint32_t h) {
  return paint(w, h, [](uint32_t x, uint32_t y, uint32_t w, uint32_t h) -> uint32_t {
    return x > w / 4 && x < w / 2 && y > h / 5 ? 0xff2060a0u : 0xffe0d0c0u;
  });
}

Picture mapped(Picture p, uint32_t (*colour)(uint32_t argb, uint32_t x, uint32_t w)) {
  for (size_t i = 0; i < p.argb.size(); ++i) p.argb[i] = colour(p.argb[i], uint32_t(i % p.width), p.width);
  return p;
}

// The same colours quantised to a cube of 6 levels a channel, for palettes.
Picture cube(Picture p) {
  return mapped(std::move(p), [](uint32_t v, uint32_t, uint32_t) {
    auto q = [](uint32_t c) { return (c * 5 + 127) / 255 * 51; };
    return 0xff000000u | q((v >> 16) & 0xff) << 16 | q((v >> 8) & 0xff) << 8 | q(v & 0xff);
  });
}

Picture grey(Picture p) {
  return mapped(std::move(p), [](uint32_t v, uint32_t, uint32_t) {
    const uint32_t l = (((v >> 16) & 0xff) + ((v >> 8) & 0xff) + (v & 0xff)) / 3;
    return 0xff000000u | l << 16 | l << 8 | l;
  });
}

// Transparent at the left edge to opaque at the right.
Picture fading(Picture p) {
  return mapped(std::move(p), [](uint32_t v, uint32_t x, uint32_t w) {
    return (v & 0xffffffu) | (x * 255 / std::max(1u, w - 1)) << 24;
  });
}

Pixels pixelsOf(const Picture& p) {
  Pixels px(p.argb.size());
  for (size_t i = 0; i < px.size(); ++i) px[i] = premultiplied(p.argb[i]);
  return px;
}

// ---- Files, written with the formats' own libraries ----

void appendPng(png_structp png, png_bytep bytes, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + n);
}

struct PngKind {
  int color = PNG_COLOR_TYPE_RGB;  // RGB, RGB_ALPHA, GRAY or PALETTE (the 6-level cube)
  int depth = 8;
  bool interlaced = false;
  int level = 6;
};

std::vector<uint8_t> pngFile(const Picture& p, PngKind kind) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendPng, nullptr);
  png_set_compression_level(png, kind.level);
  png_set_IHDR(png, info, p.width, p.height, kind.depth, kind.color,
               kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind.color == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) palette.push_back({png_byte(r * 51), png_byte(g * 51), png_byte(b * 51)});
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  }
  png_write_info(png, info);
  const int channels = kind.color == PNG_COLOR_TYPE_RGB ? 3 : kind.color == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
  const int bytes = kind.depth / 8;
  const size_t stride = size_t(p.width) * channels * bytes;
  // Every row made once, however many passes an interlaced file writes them in.
  std::vector<uint8_t> image(stride * p.height);
  std::vector<png_bytep> rows(p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    uint8_t* o = rows[y] = image.data() + stride * y;
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.at(x, y);
      const uint32_t c[4] = {(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff, v >> 24};
      if (kind.color == PNG_COLOR_TYPE_PALETTE) {
        *o++ = uint8_t(c[0] / 51 * 36 + c[1] / 51 * 6 + c[2] / 51);
        continue;
      }
      for (int k = 0; k < channels; ++k) {
        if (bytes == 1) {
          *o++ = uint8_t(c[k]);
        } else {
          // Sixteen bits that round to the eight the picture has, their low bits varying.
          const int wide = std::clamp(int(c[k]) * 257 + int((x * 7 + y * 3) % 129) - 64, 0, 65535);
          *o++ = uint8_t(wide >> 8), *o++ = uint8_t(wide);
        }
      }
    }
  }
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

int appendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// One frame over the whole screen, in the colours of the 6-level cube.
std::vector<uint8_t> gifFile(const Picture& p) {
  std::vector<uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, appendGif, &err);
  GifColorType colors[256] = {};
  for (int i = 0; i < 216; ++i)
    colors[i] = {GifByteType(i / 36 * 51), GifByteType(i / 6 % 6 * 51), GifByteType(i % 6 * 51)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifPutScreenDesc(gif, int(p.width), int(p.height), 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, int(p.width), int(p.height), false, nullptr);
  std::vector<GifPixelType> line(p.width);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.at(x, y);
      line[x] = GifPixelType(((v >> 16) & 0xff) / 51 * 36 + ((v >> 8) & 0xff) / 51 * 6 + (v & 0xff) / 51);
    }
    EGifPutLine(gif, line.data(), int(p.width));
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

std::vector<uint8_t> webpFile(const Picture& p, bool lossless) {
  std::vector<uint8_t> rgba(size_t(p.width) * p.height * 4);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t v = p.at(x, y);
      uint8_t* o = &rgba[(size_t(y) * p.width + x) * 4];
      o[0] = uint8_t(v >> 16), o[1] = uint8_t(v >> 8), o[2] = uint8_t(v), o[3] = uint8_t(v >> 24);
    }
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = lossless;
  config.quality = lossless ? 0 : 90;
  config.method = 0;
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = lossless;
  picture.width = int(p.width);
  picture.height = int(p.height);
  WebPPictureImportRGBA(&picture, rgba.data(), int(p.width) * 4);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  std::vector<uint8_t> out;
  if (ok) out.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return out;
}

enum class JpegKind { Baseline, Progressive, Arithmetic };

std::vector<uint8_t> jpegFile(const Picture& p, JpegKind kind, int quality = 92) {
  return testsupport::writeJpegRows(
      p.width, p.height, kind == JpegKind::Progressive, quality,
      [&](uint32_t y, uint8_t* rgb) {
        for (uint32_t x = 0; x < p.width; ++x) {
          const uint32_t v = p.at(x, y);
          rgb[3 * x] = uint8_t(v >> 16), rgb[3 * x + 1] = uint8_t(v >> 8), rgb[3 * x + 2] = uint8_t(v);
        }
      },
      kind == JpegKind::Arithmetic ? testsupport::JpegSetup(testsupport::arithmeticCoding) : nullptr);
}

// ---- What a lossy file holds, decoded whole by its format's library ----

Pixels jpegPixels(const std::vector<uint8_t>& file) {
  uint32_t w = 0, h = 0;
  return testsupport::plainJpegDecode(file.data(), file.size(), 8, w, h);
}

Pixels webpPixels(const std::vector<uint8_t>& file) {
  int w = 0, h = 0;
  uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
  Pixels px(size_t(w) * h);
  for (size_t i = 0; i < px.size(); ++i)
    px[i] = premultiplied(uint32_t(rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 |
                          uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2]);
  WebPFree(rgba);
  return px;
}

// ---- The reference: each output pixel the average of the source pixels of its block ----

struct Comparison {
  int largest = 0;    // the largest difference of a channel
  double mean = 0;    // the mean difference of a channel
};

// The bitmap's top `rows` rows against the reference reduction of `source` (W x H) to `width` x
// `height`: block (x, y) covers source columns [x * W / width, (x + 1) * W / width) and rows
// likewise, the same share of the picture on every side.
Comparison compare(const gfx::BitmapImage& bitmap, const Pixels& source, uint32_t W, uint32_t H, uint32_t width,
                   uint32_t height, uint32_t rows) {
  Comparison c;
  // The decoders hand out native bitmaps, read here word by word.
  if (!bitmap.format().isNative()) return {255, 255};
  double total = 0;
  std::vector<uint64_t> sums(size_t(width) * 4);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint64_t top = uint64_t(y) * H / height, bottom = uint64_t(y + 1) * H / height;
    std::fill(sums.begin(), sums.end(), 0);
    for (uint64_t sy = top; sy < bottom; ++sy) {
      const uint32_t* line = &source[sy * W];
      for (uint32_t x = 0; x < width; ++x)
        for (uint64_t sx = uint64_t(x) * W / width, end = uint64_t(x + 1) * W / width; sx < end; ++sx)
          for (int k = 0; k < 4; ++k) sums[size_t(x) * 4 + k] += (line[sx] >> (24 - 8 * k)) & 0xff;
    }
    const auto* got = reinterpret_cast<const uint32_t*>(bitmap.bytes() + size_t(y) * bitmap.bytesPerRow());
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t n = (bottom - top) * (uint64_t(x + 1) * W / width - uint64_t(x) * W / width);
      // Opaque bitmaps leave their alpha byte undefined.
      const uint32_t shown = bitmap.bitmapInfo() == gfx::BitmapInfoNativeOpaque ? got[x] | 0xff000000u : got[x];
      for (int k = 0; k < 4; ++k) {
        const int want = int((sums[size_t(x) * 4 + k] + n / 2) / n);
        const int d = std::abs(int((shown >> (24 - 8 * k)) & 0xff) - want);
        c.largest = std::max(c.largest, d);
        total += d;
      }
    }
  }
  c.mean = total / (4.0 * rows * width);
  return c;
}

// ---- The corpus ----

struct Entry {
  std::string name;
  std::vector<uint8_t> file;
  uint32_t width, height;
  Pixels source;            // what the file holds, at its own size
  int tolerance = 2;        // levels a channel may differ from the reference
  double meanTolerance = 1;
};

std::string sized(const char* kind, uint32_t w, uint32_t h) {
  return std::string(kind) + " " + std::to_string(w) + "x" + std::to_string(h);
}

// Past the display budget (2^22 pixels) and under the still budget (2^24), with sides that
// reduce by no common whole factor.
constexpr uint32_t kW = 2411, kH = 1789;
// Past the still budget.
constexpr uint32_t kLargeW = 4217, kLargeH = 3989;

using Make = std::function<Entry()>;
using Paint = std::function<Picture()>;
using Write = std::function<std::vector<uint8_t>(const Picture&)>;

Make lossless(const char* kind, Paint paint, Write write, int tolerance = 2) {
  return [=] {
    const Picture p = paint();
    return Entry{sized(kind, p.width, p.height), write(p), p.width, p.height, pixelsOf(p), tolerance};
  };
}

// Lossy files against what their format's library decodes them to at their own size. Their
// libraries reduce them as they decode (libjpeg by eighths inside its transform, libwebp
// weighting each pixel by the share of a block it covers and scaling the colour planes at their
// half size without the smoothing its full-size decoding gives them, which alone moves a channel
// by up to 4 levels): on soft pictures a few pixels stray further than a couple of levels, none
// far, and the mean stays within one.
Make lossy(const char* kind, Paint paint, Write write, Pixels (*decode)(const std::vector<uint8_t>&)) {
  return [=] {
    const Picture p = paint();
    auto file = write(p);
    Pixels decoded = decode(file);
    return Entry{sized(kind, p.width, p.height), std::move(file), p.width, p.height, std::move(decoded), 12, 1};
  };
}

Make png(const char* kind, Paint paint, PngKind k) {
  return lossless(kind, std::move(paint), [k](const Picture& p) { return pngFile(p, k); });
}

Make jpeg(const char* kind, Paint paint, JpegKind k) {
  return lossy(kind, std::move(paint), [k](const Picture& p) { return jpegFile(p, k); }, jpegPixels);
}

const Paint kRuled = [] { return ruled(kW, kH); }, kSmallRuled = [] { return ruled(640, 480); };
const Paint kLargeRuled = [] { return ruled(kLargeW, kLargeH); };
const Paint kSoft = [] { return smooth(kW, kH); }, kSmallSoft = [] { return smooth(640, 480); };
const Paint kLargeSoft = [] { return smooth(kLargeW, kLargeH); };

// Each entry is made when its turn comes, so that one picture's pixels are held at a time.
// Every one decodes at both budgets but one between them, which the still budget decodes at its
// own size as it does the small ones.
void expectEachShowsAsItsPixelsAverage(const std::vector<Make>& corpus) {
  const double scale = 2;
  for (const Make& make : corpus) {
    const Entry e = make();
    const uint64_t pixels = uint64_t(e.width) * e.height;
    for (uint64_t budget : {gfx::kDisplayPixelBudget, gfx::codecs::kDecodedPixelBudget}) {
      if (budget == gfx::codecs::kDecodedPixelBudget && pixels > gfx::kDisplayPixelBudget && pixels <= budget) continue;
      SCOPED_TRACE(e.name + " within " + std::to_string(budget) + " pixels, " + std::to_string(e.file.size()) +
                   " bytes");
      auto image = gfx::Image::imageWithData(fd::Data::create(e.file), scale, budget);
      ASSERT_TRUE(image);
      const auto& bitmap = *image->CGImage();
      const uint32_t w = uint32_t(bitmap.width()), h = uint32_t(bitmap.height());
      EXPECT_LE(uint64_t(w) * h, budget);
      if (pixels <= budget) {
        EXPECT_EQ(w, e.width);
        EXPECT_EQ(h, e.height);
      }
      EXPECT_NEAR(double(w) / e.width, double(h) / e.height, 1.0 / w + 1.0 / h);
      EXPECT_EQ(image->size().width, e.width / scale);
      EXPECT_EQ(image->size().height, e.height / scale);
      const Comparison c = compare(bitmap, e.source, e.width, e.height, w, h, h);
      EXPECT_LE(c.largest, e.tolerance);
      EXPECT_LE(c.mean, e.meanTolerance);
    }
  }
}

TEST(HonestCorpus, PngOfEveryKindShowsAsItsPixelsAverageAtExactlyItsSizeInPoints) {
  expectEachShowsAsItsPixelsAverage({
      png("PNG", kSmallRuled, {}),
      png("PNG", kRuled, {}),
      png("interlaced PNG", kSmallRuled, {PNG_COLOR_TYPE_RGB, 8, true}),
      png("interlaced PNG", kRuled, {PNG_COLOR_TYPE_RGB, 8, true}),
      png("interlaced PNG", kLargeRuled, {PNG_COLOR_TYPE_RGB, 8, true, 1}),
      // Narrow and tall, wide and low: the sides reduce by very different fractions of a pixel.
      png("interlaced PNG", [] { return ruled(301, 15013); }, {PNG_COLOR_TYPE_RGB, 8, true}),
      png("PNG", [] { return ruled(15013, 301); }, {}),
      png("interlaced PNG", [] { return ruled(999999, 5); }, {PNG_COLOR_TYPE_RGB, 8, true}),
      png("16-bit PNG", kRuled, {PNG_COLOR_TYPE_RGB, 16}),
      png("PNG with alpha", [] { return fading(ruled(kW, kH)); }, {PNG_COLOR_TYPE_RGB_ALPHA, 8}),
      png("interlaced 16-bit PNG with alpha", [] { return fading(ruled(kW, kH)); },
          {PNG_COLOR_TYPE_RGB_ALPHA, 16, true}),
      png("grey PNG", [] { return grey(ruled(kW, kH)); }, {PNG_COLOR_TYPE_GRAY, 8}),
      png("palette PNG", [] { return cube(ruled(kW, kH)); }, {PNG_COLOR_TYPE_PALETTE, 8}),
  });
}

// Passes that miss whole columns or rows of a small picture, blocks of one pixel or of the
// whole picture: an interlaced PNG reduces as its pixels average at any budget.
TEST(HonestCorpus, InterlacedPngOfAnyShapeReducesAsItsPixelsAverage) {
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{9, 1}, {1, 9}, {2, 2}, {3, 5}, {13, 7}, {64, 3}, {17, 17}}) {
    const Picture p = fading(ruled(w, h));
    const auto file = pngFile(p, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true});
    for (uint64_t budget : {uint64_t(1), uint64_t(2), uint64_t(5), uint64_t(w) * h - 1}) {
      if (budget == 0 || budget >= uint64_t(w) * h) continue;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " within " + std::to_string(budget));
      auto decoder = gfx::codecs::codecFor(gfx::ImageFormat::PNG)->decoder(file.data(), file.size(), true);
      decoder->setPixelBudget(budget);
      gfx::codecs::Raster r;
      ASSERT_TRUE(decoder->decode(0, r));
      ASSERT_TRUE(r.complete());
      auto bitmap = codec_samples::bitmapFromPixels(r.pixels, r.width, r.height);
      EXPECT_LE(compare(*bitmap, pixelsOf(p), w, h, r.width, r.height, r.height).largest, 1);
    }
  }
}

TEST(HonestCorpus, GifShowsAsItsPixelsAverageAtExactlyItsSizeInPoints) {
  auto gif = [](Paint paint) { return lossless("GIF", [paint] { return cube(paint()); }, gifFile); };
  expectEachShowsAsItsPixelsAverage({gif(kSmallRuled), gif(kRuled), gif(kLargeRuled)});
}

TEST(HonestCorpus, WebPShowsAsItsPixelsAverageAtExactlyItsSizeInPoints) {
  auto webp = [](Paint paint) {
    return lossy("WebP", std::move(paint), [](const Picture& p) { return webpFile(p, false); }, webpPixels);
  };
  expectEachShowsAsItsPixelsAverage({
      webp(kSmallSoft),
      webp(kSoft),
      webp(kLargeSoft),
      // A soft picture: libwebp's blocks share the pixels that straddle them, so a 1-px rule
      // darkens two blocks a little where whole pixels darken one; and it premultiplies to
      // within a level.
      lossless("lossless WebP with alpha", [] { return fading(smooth(kW, kH)); },
               [](const Picture& p) { return webpFile(p, true); }, 3),
  });
}

TEST(HonestCorpus, JpegOfEveryKindShowsAsItsPixelsAverageAtExactlyItsSizeInPoints) {
  expectEachShowsAsItsPixelsAverage({
      jpeg("JPEG", kSmallSoft, JpegKind::Baseline),
      jpeg("JPEG", kSoft, JpegKind::Baseline),
      jpeg("JPEG", kLargeSoft, JpegKind::Baseline),
      jpeg("progressive JPEG", kSoft, JpegKind::Progressive),
      // A flat shape: arithmetic coding takes under a bit a block for the whole file.
      lossy("arithmetic-coded JPEG", [] { return shapes(kW, kH); },
            [](const Picture& p) { return jpegFile(p, JpegKind::Arithmetic, 90); }, jpegPixels),
  });
}

// A download cut short shows the rows that arrived, reduced as the whole file is, and keeps the
// width in points of the whole picture over the height those rows cover.
TEST(HonestCorpus, APictureCutInHalfShowsItsTopRows) {
  const double scale = 2;
  const std::vector<Make> corpus = {
      // As compressed as a picture gets: half its bytes hold far more than half its rows.
      png("flat PNG at compression 9", [] { return flat(kW, kH); }, {PNG_COLOR_TYPE_RGB, 8, false, 9}),
      png("PNG", kRuled, {}),
      jpeg("JPEG", kSoft, JpegKind::Baseline),
  };
  for (const Make& make : corpus) {
    const Entry e = make();
    const std::vector<uint8_t> half(e.file.begin(), e.file.begin() + e.file.size() / 2);
    for (uint64_t budget : {gfx::kDisplayPixelBudget, gfx::codecs::kDecodedPixelBudget}) {
      SCOPED_TRACE(e.name + " within " + std::to_string(budget) + " pixels");
      auto whole = gfx::Image::imageWithData(fd::Data::create(e.file), scale, budget);
      auto cut = gfx::Image::imageWithData(fd::Data::create(half), scale, budget);
      ASSERT_TRUE(whole);
      ASSERT_TRUE(cut);
      const uint32_t w = uint32_t(whole->CGImage()->width()), h = uint32_t(whole->CGImage()->height());
      const uint32_t rows = uint32_t(cut->CGImage()->height());
      ASSERT_EQ(cut->CGImage()->width(), w);
      EXPECT_GE(rows, h / 3) << "of " << h;
      EXPECT_LT(rows, h);
      EXPECT_LE(compare(*cut->CGImage(), e.source, e.width, e.height, w, h, rows).largest, e.tolerance);
      // Those rows stand for the source rows of their blocks.
      EXPECT_EQ(cut->size().width, e.width / scale);
      EXPECT_EQ(cut->size().height, double(uint64_t(rows) * e.height / h) / scale);
    }
  }
}

}  // namespace honest_corpus_test
