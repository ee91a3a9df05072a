/*
 * Exercises the second pipeline's image cache at its two levels, memory and disk: what each store
 * puts where, what comes back and at which scale, and how bad input ends. Each test opens caches
 * by folder name through the fixture's makeDRCache. A second cache opened on the same name plays a
 * restart, so the first one is let go out of scope before it. Stores that decode or encode run in
 * the background, and the tests poll for them with pump and a limit rather than expecting them at
 * once.
 */
#include <filesystem>
#include <fstream>

#include "image/codec/DRImage.h"
#include "image/codec/Image+DRImageCoder.h"
#include "platform/foundation/values/Data.h"
#include "platform/ui/view/Screen.h"
#include "tests/image/ImageSamples.h"
#include "tests/image/ProgressiveJpeg.h"
#include "tests/image/web2/DRWebImageTestFixture.h"

namespace imagetest {
namespace {

using namespace image;

Ref<fd::Data> bytesOf(const std::vector<uint8_t>& v) { return fd::Data::create(v.data(), v.size()); }

class DRImageCacheTest : public DRWebImageTest {};

TEST_F(DRImageCacheTest, DecodedImagesAreInMemoryAtOnceAndBytesComeBackAtTheirScaleAfterARestart) {
  auto data = bytesOf(sampleBytes("thumb/cache-a.png"));
  // Decoded at scale 3, so the read after the restart can only give scale 3 if the disk record
  // carries it.
  Ref<gfx::Image> decoded = DRImage::imageWithData(data, 3);
  ASSERT_TRUE(decoded);
  {
    auto cache = makeDRCache("levels");
    cache->setImage(decoded, data, "with-image", DRImageCacheTypeAll);
    EXPECT_EQ(cache->getImageForKey("with-image", DRImageCacheTypeMemory), decoded);  // no wait for a decode
    // Bytes without an image, at the disk level only: nothing is decoded into memory, and the
    // bytes are on disk as soon as the call returns.
    cache->setImage(nullptr, bytesOf(sampleBytes("thumb/cache-a.png")), "bytes-only", DRImageCacheTypeDisk);
    EXPECT_FALSE(cache->containsImageForKey("bytes-only", DRImageCacheTypeMemory));
    EXPECT_TRUE(cache->containsImageForKey("bytes-only", DRImageCacheTypeDisk));
  }
  // A second cache on the same folder: what the first stored survives it.
  auto cache = makeDRCache("levels");
  // A full lookup on the new cache: memory is empty, so the answer is decoded from disk.
  auto scaled = cache->getImageForKey("with-image");
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->scale(), 3);
  // The sample is 200 pixels wide, so at scale 3 it is 200 / 3, about 66.67 points wide.
  EXPECT_EQ(scaled->size().width, 200.0 / 3);
  auto plain = cache->getImageForKey("bytes-only", DRImageCacheTypeDisk);
  ASSERT_TRUE(plain);
  // Bytes stored with no image carry no scale of their own, and are read at the main screen's.
  EXPECT_EQ(plain->scale(), ui::Screen::mainScreen()->scale());
  // A disk-only lookup leaves memory alone; a full one promotes the image.
  EXPECT_FALSE(cache->containsImageForKey("bytes-only", DRImageCacheTypeMemory));
  ASSERT_TRUE(cache->getImageForKey("bytes-only"));
  EXPECT_TRUE(cache->containsImageForKey("bytes-only", DRImageCacheTypeMemory));
  // The memory cost is the decoded bitmap's byte count: its rows times bytes per row.
  EXPECT_EQ(cache->imageCost(plain), uint64_t(plain->CGImage()->height() * plain->CGImage()->bytesPerRow()));
}

TEST_F(DRImageCacheTest, APictureDecodedReducedComesBackFromDiskAtItsSizeInPoints) {
  // 16.8 megapixels: past the decoding budget, so its bitmap holds fewer pixels than its file.
  const std::string jpeg = progressiveJPEG(4200, 4000);
  auto data = fd::Data::create(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
  // 4200 x 4000 pixels at scale 2 is 2100 x 2000 points, and the reduced bitmap must not change
  // that.
  Ref<gfx::Image> decoded = DRImage::imageWithData(data, 2);
  ASSERT_TRUE(decoded);
  ASSERT_LT(decoded->CGImage()->width(), 4200u);
  ASSERT_EQ(decoded->size(), (gfx::Size{2100, 2000}));
  // The first cache lives only for this statement; a disk store made with bytes is done when the
  // call returns, so the second cache finds the record.
  makeDRCache("reduced")->setImage(decoded, data, "photo", DRImageCacheTypeDisk);
  auto again = makeDRCache("reduced")->getImageForKey("photo", DRImageCacheTypeDisk);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), (gfx::Size{2100, 2000}));
  // The bitmap comes back at the same reduced width while the size stays 2100 x 2000, so the
  // record keeps the size in points, not just the scale.
  EXPECT_EQ(again->CGImage()->width(), decoded->CGImage()->width());
}

TEST_F(DRImageCacheTest, BackgroundStoresReachMemoryAndDiskAndBlockLookupsAnswerOnMain) {
  auto cache = makeDRCache("background");
  auto data = bytesOf(sampleBytes("thumb/cache-b.jpg"));
  // Bytes only: readable from disk at once, in memory after the background decode.
  cache->setImage(nullptr, data, "bytes", DRImageCacheTypeAll);
  EXPECT_TRUE(cache->containsImageForKey("bytes", DRImageCacheTypeDisk));
  EXPECT_TRUE(pump([&] { return cache->containsImageForKey("bytes", DRImageCacheTypeMemory); }, 10));
  // An image only: encoded in the background for disk.
  auto undecoded = gfx::Image::imageWithData(data);
  ASSERT_TRUE(undecoded);
  // Checked first, so the disk store below must encode a picture that is not yet decoded for
  // display.
  ASSERT_FALSE(isDecodedForDisplay(*undecoded));
  cache->setImage(undecoded, "image");
  EXPECT_TRUE(pump([&] { return cache->containsImageForKey("image", DRImageCacheTypeDisk); }, 10));
  EXPECT_TRUE(pump([&] { return cache->containsImageForKey("image", DRImageCacheTypeMemory); }, 10));

  struct Case {
    const char* key;
    unsigned type;
    DRImageCacheType found;
  };
  // Taken out of memory only, so the block lookup for it must fall through to disk.
  cache->removeImageForKey("bytes", DRImageCacheTypeMemory);
  for (const Case& c : {Case{"image", DRImageCacheTypeAll, DRImageCacheTypeMemory},
                        Case{"bytes", DRImageCacheTypeAll, DRImageCacheTypeDisk},
                        Case{"missing", DRImageCacheTypeAll, DRImageCacheTypeNone}}) {
    SCOPED_TRACE(c.key);
    bool answered = false, onMain = false;
    Ref<gfx::Image> got;
    // Starts at a value no case expects, so a block that never sets the level fails the check.
    DRImageCacheType level = DRImageCacheType(99);
    cache->getImageForKey(c.key, c.type, [&](const Ref<gfx::Image>& image, DRImageCacheType t) {
      answered = true;
      onMain = fd::Thread::isMainThread();
      got = image;
      level = t;
    });
    // The block answers later, not inside the call, so the run loop is pumped until it has.
    ASSERT_TRUE(pump([&] { return answered; }, 10));
    // Every answer, hit or miss, comes on the main thread.
    EXPECT_TRUE(onMain);
    EXPECT_EQ(level, c.found);
    EXPECT_EQ(bool(got), c.found != DRImageCacheTypeNone);
  }
}

TEST_F(DRImageCacheTest, CorruptStoredBytesReadAsAMissAndNothingIsStoredWithoutAKeyOrContent) {
  auto cache = makeDRCache("corrupt");
  // 37 is the length of the text, without its terminator.
  auto junk = fd::Data::create("not a picture at all, just text bytes", 37);
  cache->setImage(nullptr, junk, "junk", DRImageCacheTypeDisk);
  // Stored on disk as given, but the bytes decode to nothing, so the lookup is a miss.
  EXPECT_FALSE(cache->getImageForKey("junk"));
  // Empty and null data store nothing at either level, even with a key.
  cache->setImage(nullptr, fd::Data::create("", 0), "empty", DRImageCacheTypeAll);
  cache->setImage(nullptr, nullptr, "none", DRImageCacheTypeAll);
  EXPECT_FALSE(cache->containsImageForKey("empty"));
  EXPECT_FALSE(cache->containsImageForKey("none"));
  // An empty key is a miss.
  EXPECT_FALSE(cache->getImageForKey(""));
}

// Images stored without their bytes reach the disk as the coder represents them: an animated
// image as its own animation, an opaque photo as JPEG, anything with alpha as PNG.
TEST_F(DRImageCacheTest, ImagesWithoutBytesAreStoredAsTheCoderRepresentsThem) {
  auto cache = makeDRCache("represented");
  auto gif = bytesOf(sampleBytes("anim/represented.gif"));
  struct Case {
    const char* key;
    Ref<gfx::Image> image;
    std::string_view starts;
  };
  auto clearImage = gfx::Image::imageWithCGImage(image_samples::solidBitmap(8, 8, 0x80ff0000u), 1);
  const Case cases[] = {
      {"animated", DRImage::imageWithData(gif, 1), std::string_view(reinterpret_cast<const char*>(gif->bytes()), 16)},
      {"photo", gfx::Image::imageWithData(bytesOf(sampleBytes("photo/represented.jpg"))), "\xFF\xD8\xFF"},
      {"alpha", clearImage, "\x89PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(c.image);
    // No bytes are given, so the cache must encode the image itself, in the background.
    cache->setImage(c.image, nullptr, c.key, DRImageCacheTypeDisk);
    ASSERT_TRUE(pump([&] { return cache->containsImageForKey(c.key, DRImageCacheTypeDisk); }, 10));
    auto stored = cache->getImageDataForKey(c.key);
    ASSERT_TRUE(stored);
    // Only the leading signature bytes are compared.
    EXPECT_EQ(stored->view().substr(0, c.starts.size()), c.starts);
  }
  EXPECT_EQ(cache->getImageDataForKey("animated")->view(), gif->view());
  auto back = rt::as<DRImage>(cache->getImageForKey("animated", DRImageCacheTypeDisk));
  ASSERT_TRUE(back);
  // The sample has three frames, and the disk read keeps them in a DRImage.
  EXPECT_EQ(back->animatedImageFrameCount(), 3u);
}

// A crash can leave the cache's manifest unusable: the next cache on the folder comes up empty
// and stores and reads again.
TEST_F(DRImageCacheTest, ACacheWithADamagedManifestComesUpEmptyAndWorks) {
  auto data = bytesOf(sampleBytes("thumb/damaged.png"));
  {
    auto cache = makeDRCache("damaged");
    ASSERT_TRUE(cache);
    cache->setImage(nullptr, data, "before", DRImageCacheTypeDisk);
    ASSERT_TRUE(cache->containsImageForKey("before", DRImageCacheTypeDisk));
  }
  // The folder name given to makeDRCache becomes dr-<name> under the fixture's home.
  const std::string manifest = home + "/dr-damaged/manifest.sqlite";
  ASSERT_TRUE(std::filesystem::exists(manifest));
  // 5000 filler characters replace the database, so it no longer opens as one.
  std::ofstream(manifest, std::ios::trunc) << std::string(5000, '#');
  auto cache = makeDRCache("damaged");
  ASSERT_TRUE(cache);
  // The record stored before the damage is gone.
  EXPECT_FALSE(cache->getImageForKey("before"));
  cache->setImage(nullptr, data, "after", DRImageCacheTypeDisk);
  auto image = cache->getImageForKey("after", DRImageCacheTypeDisk);
  ASSERT_TRUE(image);
  // The sample is 200 pixels wide.
  EXPECT_EQ(image->CGImage()->width(), 200u);
}

}  // namespace
}  // namespace imagetest
