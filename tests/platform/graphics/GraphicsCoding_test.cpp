/*
 * Archives graphics objects (colours, Bézier paths, images) with the keyed archiver and unarchives
 * them, checking that each comes back as a new object equal to the first, with its stroke
 * attributes, scale, orientation and rendering mode kept. Every round trip goes through
 * `roundTrip`, which reports any archiver error through gtest and returns null on failure, so each
 * test asserts on the result before reading it. The last test checks that a truncated archive
 * yields no object and sets an error.
 */
#include <gtest/gtest.h>

#include "platform/foundation/values/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/platform/graphics/DrawingSupport.h"

using namespace gfx;

namespace {

template <class T> Ref<T> roundTrip(const Ref<T>& object) {
  Ref<fd::Error> error;
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(object, true, &error);
  EXPECT_TRUE(data) << (error ? error->description().utf8() : "");
  // Unarchiving is skipped when archiving failed; that error has already been reported.
  if (!data) return nullptr;
  // `rt::as` gives null when the decoded object is not a `T`, which the check below then reports.
  auto back = rt::as<T>(fd::KeyedUnarchiver::unarchivedObjectOfClass(T::classObject(), data, &error));
  EXPECT_TRUE(back) << (error ? error->description().utf8() : "");
  return back;
}

}  // namespace

TEST(GraphicsCoding, ColorsRoundTrip) {
  for (const auto& c : {Color::colorWithRed(0.1, 0.2, 0.3, 0.4), Color::colorWithWhite(0.5, 1),
                        Color::create(ColorSpace::deviceRGB(), {0, 0, 0, 0})}) {
    auto back = roundTrip(c);
    ASSERT_TRUE(back);
    // A different pointer shows that a new object was decoded, not the original handed back.
    EXPECT_NE(back.get(), c.get());
    EXPECT_TRUE(back->isEqual(c)) << back->description().utf8();
  }
}

TEST(GraphicsCoding, BezierPathsRoundTrip) {
  auto p = BezierPath::bezierPathWithRoundedRect(RectMake(1, 2, 30, 20), 5);
  p->setLineWidth(2.5);
  p->setLineCapStyle(LineCap::Round);
  p->setLineDash({3, 1}, 0.5);
  p->setUsesEvenOddFillRule(true);
  auto back = roundTrip(p);
  ASSERT_TRUE(back);
  // The geometry is compared through the underlying path; the stroke attributes are checked one by
  // one below.
  EXPECT_TRUE(back->CGPath()->isEqual(p->CGPath()));
  EXPECT_EQ(back->lineWidth(), 2.5);
  EXPECT_EQ(back->lineCapStyle(), LineCap::Round);
  EXPECT_EQ(back->lineDash(), (std::vector<double>{3, 1}));
  EXPECT_EQ(back->lineDashPhase(), 0.5);
  EXPECT_TRUE(back->usesEvenOddFillRule());
}

TEST(GraphicsCoding, StillImagesRoundTripWithScaleAndOrientation) {
  auto ctx = Context::createForImage({3, 2}, false, 1);
  ctx->setRGBFillColor(1, 0, 0, 1);
  ctx->fillRect(RectMake(0, 0, 1, 1));
  auto image = Image::imageWithCGImage(ctx->makeImage(), 2, ImageOrientation::Right)
                   ->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate);
  auto back = roundTrip(image);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scale(), 2);
  EXPECT_EQ(back->imageOrientation(), ImageOrientation::Right);
  EXPECT_EQ(back->renderingMode(), ImageRenderingMode::AlwaysTemplate);
  // Compared with the original rather than a fixed number, since both the scale and the
  // orientation shape the size.
  EXPECT_EQ(back->size(), image->size());
  ASSERT_TRUE(back->CGImage());
  EXPECT_EQ(back->CGImage()->bitmapInfo(), image->CGImage()->bitmapInfo());
  EXPECT_PIXEL(back->CGImage()->pixel(0, 0), (Argb{255, 255, 0, 0}));
  // Only the top-left pixel was filled, so the far corner stays clear.
  EXPECT_PIXEL(back->CGImage()->pixel(2, 1), (Argb{0, 0, 0, 0}));

  // A picture decoded reduced keeps its size in points, and the scale it was given.
  auto reduced = roundTrip(Image::imageWithCGImage(BitmapImage::createNative(3, 7), 2, ImageOrientation::Up, {100, 251}));
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->size(), SizeMake(50, 125.5));
  EXPECT_EQ(reduced->pictureScale(), 2);

  // A default image without a bitmap must also round trip, and come back without one.
  auto empty = roundTrip(rt::make<Image>());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->CGImage());
}

TEST(GraphicsCoding, DamagedArchivesGiveNoObject) {
  auto image = Image::imageWithCGImage(BitmapImage::createNative(4, 4));
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(image);
  ASSERT_TRUE(data);
  // A truncated archive: no crash, no image, an error.
  auto cut = data->subdataWithRange({0, data->length() / 2});
  Ref<fd::Error> error;
  EXPECT_FALSE(fd::KeyedUnarchiver::unarchivedObjectOfClass(Image::classObject(), cut, &error));
  EXPECT_TRUE(error);
}
