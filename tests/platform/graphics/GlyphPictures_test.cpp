// Colour glyphs drawn from resampled tiles against the same pictures drawn as images (how
// they were drawn before tiles), and the tile cache's bound, eviction order and refusals, the
// bound shared with outlines' coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/graphics/GlyphTileCache.h"
#include "tests/platform/graphics/DrawingSupport.h"

using namespace gfx;

namespace glyph_pictures {

constexpr int kStrike = 109;  // pixels per em of the picture strike, as colour fonts have
constexpr int kPictureWidth = 136, kPictureHeight = 128;

// A picture with colour, soft translucent edges and detail fine enough that any other
// sampling shows: a disc of stripes over a gradient, premultiplied.
Ref<BitmapImage> makePicture(int tint) {
  PixelFormat f;
  f.width = kPictureWidth, f.height = kPictureHeight, f.bytesPerRow = kPictureWidth * 4;
  f.colorSpace = ColorSpace::deviceRGB();
  std::vector<uint8_t> bytes(f.bytesPerRow * f.height);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const double dx = x - 68.0, dy = y - 64.0, d = std::sqrt(dx * dx + dy * dy);
      const double a = std::clamp(60.0 - d, 0.0, 1.0) * ((x / 3 + y / 5) % 2 ? 1.0 : 0.7);
      const int r = (x * 255 / kPictureWidth + tint) % 256, g = y * 255 / kPictureHeight, b = (x ^ y) & 0xFF;
      uint8_t* p = bytes.data() + static_cast<size_t>(y) * f.bytesPerRow + static_cast<size_t>(x) * 4;
      p[0] = static_cast<uint8_t>(std::lround(b * a));
      p[1] = static_cast<uint8_t>(std::lround(g * a));
      p[2] = static_cast<uint8_t>(std::lround(r * a));
      p[3] = static_cast<uint8_t>(std::lround(255 * a));
    }
  }
  return BitmapImage::createCopying(f, bytes.data());
}

// A font whose glyphs are all pictures, placed as a colour font places its strike: the
// picture's top-left `left`, `top` strike pixels from the pen, scaled to the font size.
class PictureFont : public GlyphSource {
 public:
  PictureFont() : pictures_{makePicture(0), makePicture(90)} {}
  std::string glyphSourceName() const override { return "PictureFont"; }
  double unitsPerEm() const override { return 2048; }
  double glyphAdvance(uint32_t) const override { return 2550; }
  Ref<Path> outline(uint32_t) const override { return nullptr; }
  bool colorPicture(uint32_t glyph, double size, double, GlyphPicture* out) const override {
    if (glyph >= pictures_.size()) return false;
    const double s = size / kStrike, w = kPictureWidth * s, h = kPictureHeight * s;
    out->image = pictures_[glyph];
    out->rect = RectMake(4 * s, 101 * s - h, w, h);
    return true;
  }
  /// How the picture of `glyph` at `size` maps its pixels into text space.
  AffineTransform pictureToText(uint32_t glyph, double size) const {
    GlyphPicture p;
    colorPicture(glyph, size, 1, &p);
    const Rect& r = p.rect;
    return {r.size.width / kPictureWidth, 0, 0, -r.size.height / kPictureHeight, r.origin.x,
            r.origin.y + r.size.height};
  }
  const Ref<BitmapImage>& picture(uint32_t glyph) const { return pictures_[glyph]; }

 private:
  std::vector<Ref<BitmapImage>> pictures_;
};

struct Scene {
  const char* name;
  double scale;
  double fontSize;
  AffineTransform textMatrix;  // linear part; glyphs go where `origins` say
  double xPhase, yPhase;       // device pixels
  double alpha;
  bool clipped;  // a whole-pixel clip cutting through the glyphs
  bool tiled;    // drawn from tiles (else directly, as a translucent context must)
};

constexpr int kWidth = 160, kHeight = 96;  // device pixels

// The first glyph of each picture drawn once, the second at the same phase whole pixels
// away (from the cache), the third far outside the canvas (drawn nowhere).
std::vector<Point> origins(const Scene& s) {
  return {{(6 + s.xPhase) / s.scale, (44 + s.yPhase) / s.scale},
          {(80 + s.xPhase) / s.scale, (88 + s.yPhase) / s.scale},
          {(6 + s.xPhase) / s.scale, (4000 + s.yPhase) / s.scale}};
}

Ref<Context> canvas(const Scene& s) {
  auto ctx = Context::createForImage(SizeMake(kWidth / s.scale, kHeight / s.scale), false, s.scale);
  ctx->setRGBFillColor(0.95, 0.9, 0.3, 1);
  ctx->fillRect(RectMake(0, 0, kWidth, kHeight));
  // The upper half translucent, where compositing depends on the destination's alpha too.
  ctx->clearRect(RectMake(0, 0, kWidth, 40 / s.scale));
  ctx->setRGBFillColor(0.1, 0.6, 0.9, 0.4);
  ctx->fillRect(RectMake(0, 0, kWidth, 40 / s.scale));
  ctx->setAlpha(s.alpha);
  if (s.clipped) ctx->clipToRect(RectMake(12 / s.scale, 10 / s.scale, 100 / s.scale, 61 / s.scale));
  return ctx;
}

AffineTransform placed(const Scene& s, Point at) {
  AffineTransform tm = s.textMatrix;
  tm.tx = at.x;
  tm.ty = at.y;
  return tm;
}

Ref<Context> drawShown(const Scene& s, const PictureFont& font) {
  auto ctx = canvas(s);
  ctx->setFont(std::shared_ptr<const GlyphSource>(&font, [](const GlyphSource*) {}));
  ctx->setFontSize(s.fontSize);
  const Point zero{0, 0};
  for (uint16_t glyph : {0, 1}) {
    for (Point at : origins(s)) {
      ctx->setTextMatrix(placed(s, at));
      ctx->showGlyphsAtPositions(&glyph, &zero, 1);
    }
  }
  return ctx;
}

Ref<Context> drawAsImages(const Scene& s, const PictureFont& font) {
  auto ctx = canvas(s);
  for (uint32_t glyph : {0u, 1u}) {
    for (Point at : origins(s)) {
      const auto& picture = *font.picture(glyph);
      ctx->drawBitmap(picture, RectMake(0, 0, kPictureWidth, kPictureHeight),
                      AffineTransformConcat(font.pictureToText(glyph, s.fontSize), placed(s, at)));
    }
  }
  return ctx;
}

TEST(GlyphPictures, TilesGiveThePixelsOfDrawingThePicturesToTheSamplersRounding) {
  const double c = std::cos(0.4), n = std::sin(0.4);
  const Scene scenes[] = {
      {"scale1", 1, 14, {1, 0, 0, -1, 0, 0}, 0, 0, 1, false, true},
      {"scale2-fractions", 2, 14, {1, 0, 0, -1, 0, 0}, 0.37, 0.61, 1, false, true},
      {"scale3", 3, 17.5, {1, 0, 0, -1, 0, 0}, 0.5, 0.125, 1, false, true},
      {"enlarged", 2, 60, {1, 0, 0, -1, 0, 0}, 0.83, 0.29, 1, false, true},
      {"rotated", 2, 20, {c, -n, -n, -c, 0, 0}, 0.25, 0.7, 1, false, true},
      {"clipped", 2, 24, {1, 0, 0, -1, 0, 0}, 0.41, 0.93, 1, true, true},
      {"translucent", 2, 24, {1, 0, 0, -1, 0, 0}, 0.41, 0.93, 0.6, false, false},
  };
  PictureFont font;
  for (const auto& s : scenes) {
    SCOPED_TRACE(s.name);
    const auto before = GlyphTileCache::shared().stats();
    auto shown = drawShown(s, font);
    const auto after = GlyphTileCache::shared().stats();
    auto images = drawAsImages(s, font);
    if (s.tiled) {
      // Each picture resampled at most once (an earlier scene may have left it), then reused
      // whole pixels away; the glyphs far off the canvas asked for nothing.
      EXPECT_LE(after.misses - before.misses, 2u);
      EXPECT_GE(after.hits - before.hits, 2u);
      EXPECT_EQ((after.hits + after.misses) - (before.hits + before.misses), 4u);
    } else {
      EXPECT_EQ(after.hits + after.misses, before.hits + before.misses);
    }
    size_t differing = 0, inked = 0;
    int largest = 0;
    auto background = canvas(s);
    for (size_t y = 0; y < images->height(); ++y) {
      for (size_t x = 0; x < images->width(); ++x) {
        const Argb p = unpack(shown->pixelAt(x, y)), q = unpack(images->pixelAt(x, y));
        const int d = std::max({std::abs(p.a - q.a), std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        largest = std::max(largest, d);
        differing += d > 0;
        inked += background->pixelAt(x, y) != images->pixelAt(x, y);
      }
    }
    // The sampler's fixed-point arithmetic depends on where in the target it works, so a
    // picture resampled in a tile and composited elsewhere may round a few edge and detail
    // pixels the other way (drawn directly, the same picture moved by whole pixels can too).
    EXPECT_LE(largest, 2);
    EXPECT_LE(differing * 25, inked);
    EXPECT_GT(inked, 300u);  // the pictures drew
  }
}

TEST(GlyphTileCache, ColorStaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
  auto picture = makePicture(0);
  GlyphTileCache::Key key;
  key.source = picture.get();
  auto keyAt = [&](double scale) {
    GlyphTileCache::Key k = key;
    k.xx = scale, k.yy = scale;
    return k;
  };
  // A tile of a quarter scale is 34 x 32 pixels (about 4.4 KB); room for three.
  GlyphTileCache cache(16 * 34 * 32 * 4 * 3 + 3 * 4096);
  for (double scale : {0.25, 0.2501, 0.2502}) ASSERT_TRUE(cache.color(picture, keyAt(scale)));
  EXPECT_EQ(cache.count(), 3u);
  ASSERT_TRUE(cache.color(picture, keyAt(0.25)));  // the first is now the most recent
  cache.setByteLimit(cache.bytes() - 1);
  EXPECT_EQ(cache.count(), 2u);
  EXPECT_LE(cache.bytes(), cache.byteLimit());
  const auto stats = cache.stats();
  EXPECT_EQ(stats.evictions, 1u);
  cache.color(picture, keyAt(0.25));
  EXPECT_EQ(cache.stats().hits, stats.hits + 1);
  cache.color(picture, keyAt(0.2501));  // the one evicted
  EXPECT_EQ(cache.stats().misses, stats.misses + 1);

  for (double scale = 0.1; scale < 0.3; scale += 0.001) cache.color(picture, keyAt(scale));
  EXPECT_LE(cache.bytes(), cache.byteLimit());
}

TEST(GlyphTileCache, OutlinesAndPicturesShareOneBoundLeastRecentlyUsedFirst) {
  auto picture = makePicture(0);
  auto outline = MutablePath::create();
  outline->addEllipseInRect(RectMake(0, 0, 600, 700));
  GlyphTileCache::Key mask;
  mask.source = outline.get();
  mask.xx = 0.05, mask.yy = -0.05;  // 30 x 35 pixels, about 1.2 KB
  GlyphTileCache::Key tile;
  tile.source = picture.get();
  tile.xx = tile.yy = 0.25;  // 34 x 32 pixels, about 4.4 KB
  GlyphTileCache cache(16 * 34 * 32 * 4);
  const GlyphTile coverage = cache.coverage(outline, mask);
  const GlyphTile color = cache.color(picture, tile);
  ASSERT_TRUE(coverage && color);
  EXPECT_EQ(coverage.kind(), GlyphTile::Kind::Coverage);
  EXPECT_EQ(color.kind(), GlyphTile::Kind::Color);
  EXPECT_EQ(cache.count(), 2u);
  // Each kind's key finds only its own tile.
  const auto before = cache.stats();
  EXPECT_EQ(cache.coverage(outline, mask).row(0), coverage.row(0));
  EXPECT_EQ(cache.color(picture, tile).row(0), color.row(0));
  EXPECT_EQ(cache.stats().hits, before.hits + 2);
  // The mask, used less recently than the picture's tile, goes first when room runs short.
  ASSERT_TRUE(cache.color(picture, tile));
  cache.setByteLimit(cache.bytes() - 1);
  EXPECT_EQ(cache.count(), 1u);
  const auto after = cache.stats();
  cache.color(picture, tile);
  EXPECT_EQ(cache.stats().hits, after.hits + 1);
  cache.coverage(outline, mask);
  EXPECT_EQ(cache.stats().misses, after.misses + 1);
}

TEST(GlyphTileCache, RefusesColorItCannotDraw) {
  auto picture = makePicture(0);
  auto other = makePicture(1);
  GlyphTileCache cache;
  GlyphTileCache::Key good;
  good.source = picture.get();
  good.xx = good.yy = 0.2;
  struct Case {
    const char* name;
    GlyphTileCache::Key key;
    const Ref<BitmapImage>* picture;
  } cases[] = {
      {"another picture's key", good, &other},
      {"singular", {picture.get(), 0.2, 0, 0.4, 0, 0, 0}, &picture},
      {"not finite", {picture.get(), NAN, 0, 0, 0.2, 0, 0}, &picture},
      {"phase of a whole pixel", {picture.get(), 0.2, 0, 0, 0.2, 1, 0}, &picture},
      {"negative phase", {picture.get(), 0.2, 0, 0, 0.2, 0, -0.5}, &picture},
      {"too large to keep", {picture.get(), 30, 0, 0, 30, 0, 0}, &picture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(cache.color(*c.picture, c.key));
  }
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_TRUE(cache.color(picture, good));
}

}  // namespace glyph_pictures
