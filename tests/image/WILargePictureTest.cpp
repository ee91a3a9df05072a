// Large pictures from a server on 127.0.0.1: an image view draws one shown much smaller than
// its pixels from a copy at the size it shows, made off the main thread, again when the view's
// size changes, and not at all where the picture shows at its own size; the memory level keeps
// to its default budget however many large pictures pass through it.
#include <cmath>
#include <string>
#include <vector>

#include "image/web/ImageView+WebCache.h"
#include "platform/foundation/net/URL.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageData.h"
#include "tests/image/ImageTestFixture.h"
#include "tests/platform/graphics/CodecSamples.h"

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
    // The view keeps the picture itself; only its layer draws the copy.
    EXPECT_EQ(view->image()->CGImage()->width(), c.path == std::string("/large.png") ? 2400u : 600u);
    auto bitmap = drawn(*view);
    if (c.drawnWidth == 0) {
      EXPECT_EQ(bitmap, view->image()->CGImage());
      continue;
    }
    EXPECT_EQ(double(bitmap->width()), c.drawnWidth);
    EXPECT_EQ(bitmap->pixel(bitmap->width() / 2, bitmap->height() / 2), kColour);
    // The copy covers the picture's points, to within one of its pixels, so the layer places it
    // as it would the picture.
    auto copy = rt::as<gfx::Image>(view->layer()->contents());
    EXPECT_NEAR(copy->size().width, view->image()->size().width, 1 / copy->scale());
    EXPECT_NEAR(copy->size().height, view->image()->size().height, 1 / copy->scale());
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
