// Large pictures from a server on 127.0.0.1: an image view draws one shown much smaller than
// its pixels from a copy at the size it shows, made off the main thread, again when the view's
// size changes, and not at all where the picture shows at its own size; the memory level keeps
// to its default budget however many large pictures pass through it. A view that either
// pipeline loads keeps only the copy, so the cache's copy is the only full-size one. A photo
// of more pixels than any view shows is decoded to the display budget, keeping its size in
// points.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cache/DRMemoryCache.h"
#include "image/web/ImageView+WebCache.h"
#include "image/web2/DRImageCache.h"
#include "image/web2/DRWebImageManager.h"
#include "image/web2/ImageView+DRWebImage.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/net/URL.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageData.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/ImageFileBuilders.h"

namespace imagetest {
namespace large_picture {

using namespace image;

constexpr uint32_t kColour = 0xff3060c0;  // opaque, so premultiplied alike

testsupport::Reply pngOf(uint32_t width, uint32_t height) {
  auto bitmap = codec_samples::solidBitmap(width, height, kColour);
  auto bytes = gfx::UIImagePNGRepresentation(gfx::Image::imageWithCGImage(bitmap, 1));
  testsupport::Reply reply;
  reply.contentType = "image/png";
  reply.body.assign(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
  return reply;
}

class WILargePictureTest : public ImagePipelineTest {
 protected:
  void SetUp() override {
    ImagePipelineTest::SetUp();
    auto shared = WIWebImageManager::sharedManager();
    shared->setImageCache(makeCache("large"));
    shared->setImageDownloader(WIWebImageDownloader::create());
  }
  // The bitmap the view's layer draws; null while it shows nothing.
  static Ref<gfx::BitmapImage> drawn(const ui::ImageView& view) {
    auto image = rt::as<gfx::Image>(view.layer()->contents());
    return image ? image->CGImage() : nullptr;
  }
};

TEST_F(WILargePictureTest, APictureShownMuchSmallerIsDrawnFromACopyAtTheSizeShown) {
  auto& server = scripted();
  server.route("/large.png", pngOf(2400, 1600));
  server.route("/small.png", pngOf(600, 400));
  const double scale = gfx::mainScreenScale();
  struct Case {
    const char* path;
    ui::ViewContentMode mode;
    double side;        // of the square view, in points
    double drawnWidth;  // pixels; 0: the picture itself
  };
  const std::vector<Case> cases = {
      {"/large.png", ui::ViewContentMode::ScaleAspectFill, 100, std::ceil(2400 * 100 * scale / 1600)},
      {"/large.png", ui::ViewContentMode::ScaleAspectFit, 100, std::ceil(100 * scale)},
      {"/large.png", ui::ViewContentMode::ScaleToFill, 100, std::ceil(2400 * 100 * scale / 1600)},
      {"/large.png", ui::ViewContentMode::Center, 100, 0},                // shown at its own size
      {"/large.png", ui::ViewContentMode::ScaleAspectFill, 1600 / scale, 0},  // hardly smaller
      {"/small.png", ui::ViewContentMode::ScaleAspectFill, 10, 0},          // few pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(int(c.mode)) + " side " + std::to_string(c.side));
    auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {c.side, c.side}});
    view->setContentMode(c.mode);
    wi_setImageWithURL(*view, fd::URL::URLWithString(server.url(c.path)));
    ASSERT_TRUE(pump([&] { return view->image() && drawn(*view); }));
    auto bitmap = drawn(*view);
    // The view's image is what its layer draws: the picture, or the copy standing in for it.
    EXPECT_EQ(bitmap.get(), view->image()->CGImage().get());
    if (c.drawnWidth == 0) {
      EXPECT_EQ(bitmap->width(), c.path == std::string("/large.png") ? 2400u : 600u);
      continue;
    }
    EXPECT_EQ(double(bitmap->width()), c.drawnWidth);
    EXPECT_EQ(bitmap->pixel(bitmap->width() / 2, bitmap->height() / 2), kColour);
    // The copy covers the picture's points, so the layer places it as it would the picture, and
    // the view keeps the picture's size.
    auto copy = rt::as<gfx::Image>(view->layer()->contents());
    EXPECT_EQ(copy->size(), (gfx::Size{2400, 1600}));
    EXPECT_EQ(view->intrinsicContentSize(), (gfx::Size{2400, 1600}));
  }
}

TEST_F(WILargePictureTest, ANewSizeGetsANewCopyAndAnotherPictureDropsTheOld) {
  auto& server = scripted();
  server.route("/large.png", pngOf(2400, 1600));
  server.route("/small.png", pngOf(60, 40));
  const double scale = gfx::mainScreenScale();
  auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {150, 100}});
  view->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  wi_setImageWithURL(*view, fd::URL::URLWithString(server.url("/large.png")));
  ASSERT_TRUE(pump([&] { return drawn(*view) != nullptr; }));
  EXPECT_EQ(double(drawn(*view)->width()), std::ceil(150 * scale));

  view->setFrame(gfx::Rect{{0, 0}, {300, 200}});
  view->layoutIfNeeded();
  ASSERT_TRUE(pump([&] { return drawn(*view) && double(drawn(*view)->width()) == std::ceil(300 * scale); }));

  wi_setImageWithURL(*view, fd::URL::URLWithString(server.url("/small.png")));
  ASSERT_TRUE(pump([&] { return drawn(*view) && drawn(*view)->width() == 60; }));
  EXPECT_EQ(drawn(*view), view->image()->CGImage());
}

TEST_F(WILargePictureTest, ALoadedViewHoldsOnlyItsCopySoTheCacheLetsThePictureGo) {
  auto& server = scripted();
  server.route("/large.png", pngOf(2400, 1600));
  auto webCache = makeCache("only-copy");
  WIWebImageManager::sharedManager()->setImageCache(webCache);
  auto drCache = image::DRImageCache::create(fd::String(home + "/dr-only-copy"));
  auto drQueue = fd::OperationQueue::create();
  auto drManager = image::DRWebImageManager::create(drCache, drQueue);
  struct Case {
    const char* name;
    std::function<void(const Ref<ui::ImageView>&, const std::string&, Weak<gfx::Image>&)> load;
    std::function<void()> emptyMemory;
  };
  const std::vector<Case> cases = {
      {"first pipeline",
       [&](const Ref<ui::ImageView>& view, const std::string& url, Weak<gfx::Image>& picture) {
         wi_setImageWithURL(*view, fd::URL::URLWithString(url), nullptr, 0, nullptr,
                            [&picture](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, rt::Id) {
                              picture = image;
                            });
       },
       [&] { webCache->clearMemory(); }},
      {"second pipeline",
       [&](const Ref<ui::ImageView>& view, const std::string& url, Weak<gfx::Image>& picture) {
         dr_setImageWithURL(view, fd::URL::URLWithString(url), nullptr, 0, drManager, nullptr, nullptr,
                            [&picture](const Ref<gfx::Image>& image, const Ref<fd::URL>&, DRWebImageFrom,
                                       DRWebImageStage, const Ref<fd::Error>&) {
                              if (image) picture = image;
                            });
       },
       [&] { drCache->memoryCache()->removeAllObjects(); }},
  };
  const double scale = gfx::mainScreenScale();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {150, 100}});
    view->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    Weak<gfx::Image> picture;
    c.load(view, server.url("/large.png?n=" + std::to_string(n++)), picture);
    ASSERT_TRUE(pump([&] { return drawn(*view) && double(drawn(*view)->width()) == std::ceil(150 * scale); }));
    EXPECT_EQ(view->image()->CGImage().get(), drawn(*view).get());
    // While the cache keeps the picture, a larger size is reduced from it again.
    ASSERT_FALSE(picture.expired());
    const gfx::Size points = picture.lock()->size();
    EXPECT_EQ(view->intrinsicContentSize(), points);
    view->setFrame(gfx::Rect{{0, 0}, {300, 200}});
    view->layoutIfNeeded();
    ASSERT_TRUE(pump([&] { return drawn(*view) && double(drawn(*view)->width()) == std::ceil(300 * scale); }));
    EXPECT_EQ(view->image()->CGImage().get(), drawn(*view).get());
    // Once the cache lets it go (the second one off the main thread), nothing holds the
    // full-size picture; the view shows its copy.
    c.emptyMemory();
    EXPECT_TRUE(pump([&] { return picture.expired(); }, 5));
    view->setFrame(gfx::Rect{{0, 0}, {600, 400}});
    view->layoutIfNeeded();
    fd::RunLoopDriver::runUntilIdle();
    EXPECT_EQ(double(drawn(*view)->width()), std::ceil(300 * scale));
    EXPECT_EQ(view->intrinsicContentSize(), points);
  }
}

// Left half one colour, right half another: a reduction that shifts or smears shows.
Ref<fd::Data> halvesOf(const char* type, uint32_t width, uint32_t height) {
  std::vector<uint32_t> px(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) px[size_t(y) * width + x] = x < width / 2 ? 0xffc03020u : 0xff2040e0u;
  return codec_samples::encode(type, {codec_samples::bitmapFromPixels(px, width, height)});
}

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  return true;
}

TEST_F(WILargePictureTest, APhotoPastTheDisplayBudgetComesReducedLookingAsItsFullDecode) {
  struct Case {
    const char* type;
    uint32_t width, height;
    bool reduced;
    bool arithmetic = false;  // coded in well under a bit a block
  };
  const std::vector<Case> cases = {
      {gfx::kUTTypeJPEG, 2600, 1800, true},   // scaled by the codec
      {gfx::kUTTypeJPEG, 4000, 3000, true, true},
      {gfx::kUTTypePNG, 2200, 2000, true},    // averaged as its rows arrive
      {gfx::kUTTypeJPEG, 1201, 801, false},   // within the budget: its own pixels
      {gfx::kUTTypeJPEG, 2048, 2048, false},  // exactly the budget
  };
  auto& server = scripted();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    auto data = c.arithmetic ? fd::Data::create(testsupport::writeJpeg(
                                   c.width, c.height, false, 90,
                                   [&](uint32_t x, uint32_t) { return (x < c.width / 2 ? 0xffc03020u : 0xff2040e0u) & 0xffffff; },
                                   testsupport::arithmeticCoding))
                             : halvesOf(c.type, c.width, c.height);
    ASSERT_TRUE(data);
    const std::string path = "/photo-" + std::to_string(c.width) + (c.type == gfx::kUTTypePNG ? ".png" : ".jpg");
    testsupport::Reply reply;
    reply.contentType = c.type == gfx::kUTTypePNG ? "image/png" : "image/jpeg";
    reply.body.assign(reinterpret_cast<const char*>(data->bytes()), data->length());
    server.route(path, reply);
    Ref<gfx::Image> image;
    bool finished = false;
    WIWebImageManager::sharedManager()->downloadImageWithURL(
        fd::URL::URLWithString(server.url(path)), 0, nullptr,
        [&](Ref<gfx::Image> got, Ref<fd::Error>, WICacheType, bool done, Ref<fd::URL>) {
          if (done) image = got, finished = true;
        });
    ASSERT_TRUE(pump([&] { return finished; }, 60));
    ASSERT_TRUE(image && image->CGImage());
    const auto& bitmap = image->CGImage();
    EXPECT_LE(uint64_t(bitmap->width()) * bitmap->height(), gfx::kDisplayPixelBudget);
    EXPECT_EQ(bitmap->width() < c.width, c.reduced);
    // Never refused, never resized: the same points, fewer pixels in each.
    EXPECT_EQ(image->size(), (gfx::Size{double(c.width), double(c.height)}));
    // Looks as the picture decoded whole: each half its colour, at the same place.
    auto whole = gfx::Image::imageWithData(data);
    ASSERT_TRUE(whole && whole->CGImage());
    for (double fx : {0.1, 0.4, 0.6, 0.9})
      for (double fy : {0.1, 0.5, 0.9}) {
        const uint32_t mine = bitmap->pixel(size_t(fx * bitmap->width()), size_t(fy * bitmap->height()));
        const uint32_t theirs = whole->CGImage()->pixel(size_t(fx * c.width), size_t(fy * c.height));
        EXPECT_TRUE(near(mine, theirs, 6)) << fx << "," << fy << ": " << std::hex << mine << " vs " << theirs;
      }
  }
}

TEST_F(WILargePictureTest, TheMemoryLevelKeepsToItsDefaultBudget) {
  auto cache = makeCache("budget");
  EXPECT_EQ(cache->maxMemoryCost(), WIImageCache::kDefaultMaxMemoryCost);
  auto manager = makeManager(cache);
  auto& server = scripted();
  server.route("/large.png", pngOf(2400, 1600));
  // Each picture is 3.84 million pixels: more than eight would pass the budget.
  constexpr int kPictures = 12;
  int done = 0;
  for (int i = 0; i < kPictures; ++i) {
    manager->downloadImageWithURL(fd::URL::URLWithString(server.url("/large.png?n=" + std::to_string(i))), 0, nullptr,
                                  [&](Ref<gfx::Image> image, Ref<fd::Error>, WICacheType, bool finished, Ref<fd::URL>) {
                                    if (finished && image) ++done;
                                  });
  }
  ASSERT_TRUE(pump([&] { return done == kPictures; }, 60));
  EXPECT_LE(cache->memCache()->totalCost(), WIImageCache::kDefaultMaxMemoryCost);
  EXPECT_GE(cache->memCache()->count(), 1u);
  EXPECT_LT(cache->memCache()->count(), size_t(kPictures));
  // Each frame of an animated picture counts.
  auto frame = gfx::Image::imageWithCGImage(gfx::BitmapImage::createNative(10, 10, true), 1);
  EXPECT_EQ(WIImageCache::costForImage(gfx::Image::animatedImageWithImages({frame, frame, frame}, 0.3)), 300u);
}

}  // namespace large_picture
}  // namespace imagetest
