// What the second pipeline's disk level keeps of a picture given without its file, and how it
// reads records written by earlier versions (the scale alone beside the bytes): those that may
// hold a reduced picture's bitmap are a miss, every other one reads as it did.
#include <string>
#include <vector>

#include "cache/DRDiskCache.h"
#include "image/codec/DRImage.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageData.h"
#include "tests/image/PatternPictures.h"
#include "tests/image/ProgressiveJpeg.h"
#include "tests/image/web2/DRWebImageTestFixture.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/ImageFileBuilders.h"

namespace imagetest {
namespace stored_form {

using namespace image;

Ref<fd::Data> dataOf(const std::vector<uint8_t>& bytes) { return fd::Data::create(bytes.data(), bytes.size()); }
Ref<fd::Data> dataOf(const std::string& bytes) {
  return fd::Data::create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool samePixels(const Ref<gfx::BitmapImage>& a, const Ref<gfx::BitmapImage>& b) {
  if (!a || !b || a->width() != b->width() || a->height() != b->height()) return false;
  for (size_t y = 0; y < a->height(); ++y)
    for (size_t x = 0; x < a->width(); ++x)
      if (a->pixel(x, y) != b->pixel(x, y)) return false;
  return true;
}

class DRImageCacheStoredFormTest : public DRWebImageTest {};

TEST_F(DRImageCacheStoredFormTest, APictureGivenWithoutItsFileComesBackAtItsSizeInPoints) {
  // Past the display budget, so both come out reduced, each point holding a fraction of a
  // pixel more or less than the scale says.
  const auto picture = patterns::pattern(2400, 1800);
  struct Case {
    const char* key;
    Ref<fd::Data> file;
    bool lossless;  // its pixels come back as they were
  } cases[] = {
      {"gif", dataOf(patterns::interlacedGif(picture)), true},
      {"png", dataOf(sample::encodePNG(picture)), true},
      {"jpeg", dataOf(sample::encodeJPEG(picture, 85)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Ref<gfx::Image> image = DRImage::imageWithData(c.file, 2, gfx::kDisplayPixelBudget);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), (gfx::Size{1200, 900}));
    ASSERT_NE(image->scale(), 2);
    {
      // The store runs in the background for as long as the cache lives.
      auto storing = makeDRCache(std::string("given-") + c.key);
      storing->setImage(image, c.key);
      ASSERT_TRUE(pump([&] { return storing->containsImageForKey(c.key, DRImageCacheTypeDisk); }, 30));
    }
    auto again = makeDRCache(std::string("given-") + c.key)->getImageForKey(c.key, DRImageCacheTypeDisk);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), image->size());
    EXPECT_EQ(again->pictureScale(), 2);
    EXPECT_EQ(again->CGImage()->width(), image->CGImage()->width());
    EXPECT_EQ(again->CGImage()->height(), image->CGImage()->height());
    if (c.lossless) {
      EXPECT_TRUE(samePixels(again->CGImage(), image->CGImage()));
    }
  }
}

TEST_F(DRImageCacheStoredFormTest, RecordsOfTheEarlierFormReadAsBeforeUnlessTheyMayHoldAReducedBitmap) {
  const auto small = patterns::pattern(200, 150);
  // A picture reduced past the codecs' budget, as an earlier version stored a still GIF of
  // 4800 x 3600 at scale 2: a JPEG of its 4729 x 3547 bitmap.
  const auto reducedBitmap = testsupport::writeJpeg(4729, 3547, false, 90, [](uint32_t x, uint32_t y) {
    return ((x * 7 + y * 13) % 256) * 0x010101u;
  });
  const std::string large = progressiveJPEG(4200, 4000);  // a file past that budget: stored as downloaded
  struct Case {
    const char* key;
    Ref<fd::Data> bytes;
    double scale;
    gfx::Size points;  // zero: a miss
  } cases[] = {
      {"reduced-bitmap", dataOf(reducedBitmap), 2, {}},
      {"small-png", dataOf(sample::encodePNG(small)), 3, {200.0 / 3, 50}},
      {"small-gif", dataOf(sample::encodeGIF(small)), 2, {100, 75}},
      {"small-jpeg", dataOf(sample::encodeJPEG(small)), 1, {200, 150}},
      {"large-file", dataOf(large), 2, {2100, 2000}},
  };
  {
    auto cache = makeDRCache("earlier-form");
    for (const auto& c : cases) {
      cache::DRDiskCache::setExtendedData(
          fd::KeyedArchiver::archivedDataWithRootObject(fd::Number::numberWithDouble(c.scale)), c.bytes);
      cache->diskCache()->setObject(c.bytes, c.key);
    }
  }
  auto cache = makeDRCache("earlier-form");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto image = cache->getImageForKey(c.key);
    if (c.points.width == 0) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.points);
    EXPECT_EQ(image->pictureScale(), c.scale);
  }
}

TEST_F(DRImageCacheStoredFormTest, ADamagedRecordGivesThePictureAsItsBytesHoldIt) {
  // A 300 x 200 PNG stored as a bitmap would be, with facts no honest store writes.
  const auto bytes = sample::encodePNG(patterns::pattern(300, 200));
  auto facts = [](double scale, double width, double height) {
    auto dictionary = fd::MutableDictionary::create();
    dictionary->setObjectForKey(fd::Number::numberWithDouble(scale), fd::String("scale"));
    dictionary->setObjectForKey(fd::Number::numberWithDouble(width), fd::String("width"));
    dictionary->setObjectForKey(fd::Number::numberWithDouble(height), fd::String("height"));
    return fd::KeyedArchiver::archivedDataWithRootObject(dictionary);
  };
  const double screen = gfx::mainScreenScale();
  struct Case {
    const char* key;
    Ref<fd::Data> extended;
    gfx::Size points;  // as read back
  } cases[] = {
      {"honest", facts(2, 300, 200), {300, 200}},  // 600 x 400 pixels reduced to the bitmap's
      {"not-an-archive", dataOf(std::string("\x01\x02 not an archive at all")), {300 / screen, 200 / screen}},
      {"enlarging", facts(2, 100, 50), {150, 100}},      // fewer pixels than the bitmap holds
      {"astronomic", facts(2, 1e300, 1e300), {150, 100}},  // past any file
      {"negative", facts(-1, -300, -200), {300 / screen, 200 / screen}},
  };
  {
    auto cache = makeDRCache("damaged");
    for (const auto& c : cases) {
      auto data = dataOf(bytes);
      cache::DRDiskCache::setExtendedData(c.extended, data);
      cache->diskCache()->setObject(data, c.key);
    }
  }
  auto cache = makeDRCache("damaged");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto image = cache->getImageForKey(c.key, DRImageCacheTypeDisk);
    ASSERT_TRUE(image && image->CGImage());
    EXPECT_EQ(image->CGImage()->width(), 300u);
    EXPECT_EQ(image->size(), c.points);
  }
}

}  // namespace stored_form
}  // namespace imagetest
