/*
 * Checks how the second pipeline binds pictures to views: the DRWebImageSetter's sentinel rules,
 * dr_setImageWithURL on image views, buttons, layers and annotation views, and what finally shows
 * on screen. Each request is set up through a setter whose sentinel admits one operation, so a
 * newer request on the same view makes an older one report Cancelled. Reports are gathered with
 * the fixture's collect and awaited with pump. A memory hit is reported inside the
 * dr_setImageWithURL call itself, before it returns.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "image/web2/AnnotationView+DRWebImage.h"
#include "image/web2/Button+DRWebImage.h"
#include "image/codec/Image+DRImageCoder.h"
#include "image/web2/DRWebImageSetterDicForButton.h"
#include "image/web2/ImageView+DRWebImage.h"
#include "image/web2/Layer+DRWebImage.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/values/Data.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/host/Host.h"
#include "platform/ui/layer/Animation.h"
#include "platform/ui/layer/Layer.h"
#include "platform/ui/layer/Transaction.h"
#include "platform/ui/maps/AnnotationView.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/view/Window.h"
#include "tests/image/web2/DRWebImageTestFixture.h"

namespace imagetest {
namespace {

using namespace image;
using From = DRWebImageFrom;
using Stage = DRWebImageStage;

// A bitmap of the given pixel size at scale 1, so its size in points equals its pixels; the tests
// compare it only by identity, never by its colours.
Ref<gfx::Image> solidPicture(double w, double h) {
  auto bitmap = gfx::BitmapImage::createNative(size_t(w), size_t(h), true);
  return gfx::Image::imageWithCGImage(bitmap, 1);
}

class DRWebImageBindingTest : public DRWebImageTest {};

TEST_F(DRWebImageBindingTest, SetterAdmitsOneOperationPerSentinelAndReportsOvertakenRequests) {
  auto setter = rt::make<DRWebImageSetter>();
  // A fresh setter's first cancelWithNewURL hands out sentinel 1.
  EXPECT_EQ(setter->cancelWithNewURL(pictureURL("thumb/s1.png")), 1);
  auto manager = makeDRManager(nullptr);
  std::vector<DRReport> reports;
  // Overtaken before its set-up: cancelled, no operation.
  const int32_t stale = setter->sentinel();
  setter->cancel();
  EXPECT_FALSE(setter->imageURL());
  // With a stale sentinel the set-up reports Cancelled with From::None and makes no operation,
  // even though the URL is valid.
  setter->setOperationWithSentinel(stale, pictureURL("thumb/s1.png"), 0, manager, nullptr, nullptr, collect(reports));
  fd::RunLoopDriver::runUntilIdle();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].stage, Stage::Cancelled);
  EXPECT_EQ(reports[0].from, From::None);
  EXPECT_FALSE(setter->operation());
  // No operation could be made (no URL): the error report, and the setter holds none.
  reports.clear();
  // The current sentinel, this time with no URL.
  const int32_t current = setter->cancelWithNewURL(nullptr);
  // The manager makes no operation for a null URL, so the report is Finished with an error, code
  // -1 in DRWebImageErrorDomain.
  setter->setOperationWithSentinel(current, nullptr, 0, manager, nullptr, nullptr, collect(reports));
  fd::RunLoopDriver::runUntilIdle();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].stage, Stage::Finished);
  ASSERT_TRUE(reports[0].error);
  EXPECT_EQ(reports[0].error->domain(), fd::String(DRWebImageErrorDomain));
  EXPECT_EQ(reports[0].error->code(), -1);
  // A second set-up with the same value is rejected.
  setter->setOperationWithSentinel(current, nullptr, 0, manager, nullptr, nullptr, collect(reports));
  fd::RunLoopDriver::runUntilIdle();
  // The earlier report is still in the vector, so the last one is read.
  EXPECT_EQ(reports.back().stage, Stage::Cancelled);

  auto dic = rt::make<DRWebImageSetterDicForButton>();
  // No setter exists for a state until one is asked for lazily; the lazy call makes one and then
  // returns that same one again.
  EXPECT_FALSE(dic->setterForState(4));
  EXPECT_EQ(dic->lazySetterForState(4), dic->lazySetterForState(4));
}

TEST_F(DRWebImageBindingTest, MemoryHitIsShownInTheSamePassAndOtherwiseThePlaceholderWaits) {
  auto cache = makeDRCache("binding");
  auto manager = makeDRManager(cache);
  auto url = pictureURL("thumb/bind-hit.png");
  // Put in memory decoded, under the URL's absolute string, the key the manager looks up.
  auto cached = imageByDecoded(solidPicture(20, 10));
  cache->setImage(cached, fd::String(url->absoluteString()));
  auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {200, 150}});
  auto placeholder = solidPicture(5, 5);
  struct Case {
    DRWebImageOptions options;
    bool shownAtOnce;
  };
  // With no options the hit is shown; with DRWebImageOptionManualSet it is only reported, and the
  // view is left to the caller.
  for (const Case& c : {Case{0, true}, Case{DRWebImageOptionManualSet, false}}) {
    // Emptied each pass, so the checks below see only what this pass set.
    view->setImage(nullptr);
    std::vector<DRReport> reports;
    dr_setImageWithURL(view, url, placeholder, c.options, manager, nullptr, nullptr, collect(reports));
    ASSERT_EQ(reports.size(), 1u);  // inside the call
    EXPECT_EQ(reports[0].from, From::MemoryCacheFast);
    EXPECT_EQ(reports[0].image, cached);
    EXPECT_EQ(view->image() == cached, c.shownAtOnce);
    // On a hit the placeholder is not left in the view in either case.
    EXPECT_NE(view->image(), placeholder);
  }
  // Skipping the cache: the placeholder shows, then the download replaces it.
  std::vector<DRReport> reports;
  // DRWebImageOptionReloadCache skips the memory hit, so the request goes to the network.
  dr_setImageWithURL(view, url, placeholder, DRWebImageOptionReloadCache, manager, nullptr, nullptr, collect(reports));
  EXPECT_EQ(view->image(), placeholder);
  // The view records the URL at once, before any answer.
  EXPECT_EQ(dr_imageURL(view)->absoluteString(), url->absoluteString());
  ASSERT_TRUE(pump([&] { return hasFinal(reports); }));
  EXPECT_EQ(reports.back().from, From::Remote);
  EXPECT_EQ(view->image(), reports.back().image);
  // The downloaded sample is 200 pixels wide.
  EXPECT_EQ(view->image()->CGImage()->width(), 200u);
  // No URL: the placeholder, no completion, the URL cleared.
  reports.clear();
  // The overload taking text, with no manager: this text gives no URL.
  dr_setImageWithURL(view, fd::String("not a url at all ::"), placeholder, 0,  collect(reports));
  fd::RunLoopDriver::runUntilIdle();
  // No completion at all, unlike the error report a null URL gives when handed straight to the
  // setter.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(view->image(), placeholder);
  EXPECT_FALSE(dr_imageURL(view));
}

TEST_F(DRWebImageBindingTest, ANewerRequestOnTheSameViewWinsAndTheOlderHearsCancelled) {
  auto manager = makeDRManager(makeDRCache("race"));
  testsupport::Reply slow;
  auto bytes = sampleBytes("banner/race-old.jpg");
  slow.contentType = "image/jpeg";
  slow.body.assign(bytes.begin(), bytes.end());
  // Held until the test lets it go: the older request is still waiting for its answer when
  // the newer one comes, however slowly this test runs.
  slow.delayBeforeHeaders = 120;
  scripted().route("/old.jpg", slow);
  auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, {200, 150}});
  std::vector<DRReport> older, newer, quick;
  // Two requests in one pass: the first never reaches the manager. The setter queue runs on a
  // thread of its own, and would set up the first request (which might even finish) if this
  // thread were held up between the calls: it waits here until both are made.
  std::promise<void> bothMade;
  DRWebImageSetter::setterQueue()->async([made = bothMade.get_future().share()] { made.wait(); });
  dr_setImageWithURL(view, pictureURL("thumb/race-quick.png"), nullptr, 0, manager, nullptr, nullptr, collect(quick));
  dr_setImageWithURL(view, fd::URL::URLWithString(scripted().url("/old.jpg")), nullptr, 0, manager, nullptr, nullptr,
                     collect(older));
  // Releases the setter queue; by now the quick request is already overtaken.
  bothMade.set_value();
  ASSERT_TRUE(pump([&] { return hasFinal(quick); }));
  ASSERT_EQ(quick.size(), 1u);
  // The quick request is cancelled before it reaches the network, hence From::None, and its report
  // still names its own URL.
  EXPECT_EQ(quick[0].stage, Stage::Cancelled);
  EXPECT_EQ(quick[0].from, From::None);
  EXPECT_EQ(quick[0].url->absoluteString(), pictureURL("thumb/race-quick.png")->absoluteString());
  // The slow one is under way (the server has its request) when the newer request replaces it.
  ASSERT_TRUE(scripted().waitForRequests(1, 20));
  dr_setImageWithURL(view, pictureURL("thumb/race-new.png"), nullptr, 0, manager, nullptr, nullptr, collect(newer));
  ASSERT_TRUE(pump([&] { return hasFinal(newer) && hasFinal(older); }));
  // The older request, overtaken while its download was under way, ends Cancelled.
  EXPECT_EQ(older.back().stage, Stage::Cancelled);
  ASSERT_TRUE(newer.back().image);
  // Only the newest picture reaches the view.
  EXPECT_EQ(view->image(), newer.back().image);
  // The older answer goes out now, and the server is stopped once it has gone: it changes
  // nothing.
  const size_t olderReports = older.size();
  scripted_.reset();
  fd::RunLoopDriver::runUntilIdle();
  // No late report follows the older request's Cancelled.
  EXPECT_EQ(older.size(), olderReports);
  EXPECT_EQ(view->image(), newer.back().image);
  EXPECT_EQ(view->image()->CGImage()->width(), 200u);
}

TEST_F(DRWebImageBindingTest, ButtonsServeEachSingleStateAndLayersFade) {
  auto manager = makeDRManager(makeDRCache("members"));
  auto button = rt::make<ui::Button>(gfx::Rect{{0, 0}, {100, 40}});
  struct Case {
    uint64_t state;
    std::vector<uint64_t> singles;
  };
  // DRWebImageSingleStates splits a state mask into single states: 0x5 gives 1 and 4, 0x7 gives 1,
  // 2 and 4, 0 and 0x10000 both give 0, and 0x8 gives none.
  for (const Case& c : {Case{0x5, {1, 4}}, Case{0, {0}}, Case{0x10000, {0}}, Case{0x8, {}}, Case{0x7, {1, 2, 4}}})
    EXPECT_EQ(DRWebImageSingleStates(c.state), c.singles) << c.state;
  std::vector<DRReport> reports;
  // One request for the mask 0x5 serves both single states it holds.
  dr_setImageWithURL(button, pictureURL("thumb/btn.png"), 0x5, nullptr, 0, manager, nullptr, nullptr, collect(reports));
  // The URL is kept under the mask as given; state 0 was never asked for.
  EXPECT_EQ(dr_imageURLForState(button, 0x5)->absoluteString(), pictureURL("thumb/btn.png")->absoluteString());
  EXPECT_FALSE(dr_imageURLForState(button, 0));
  // One final report per single state, two here.
  ASSERT_TRUE(pump([&] { return reports.size() == 2; }));
  EXPECT_TRUE(button->imageForState(1));
  EXPECT_TRUE(button->imageForState(4));
  EXPECT_FALSE(button->imageForState(0));
  dr_cancelBackgroundImageRequestForState(button, 0x1);  // makes nothing
  EXPECT_FALSE(dr_backgroundImageURLForState(button, 0x1));

  auto layer = ui::Layer::layer();
  reports.clear();
  dr_setImageWithURL(layer, pictureURL("thumb/layer.png"), nullptr, DRWebImageOptionFadeIn, manager, nullptr, nullptr,
                     collect(reports));
  ASSERT_TRUE(pump([&] { return hasFinal(reports); }));
  ASSERT_TRUE(reports.back().image);
  // The layer shows the picture's bitmap as its contents.
  EXPECT_EQ(layer->contents(), rt::Id(reports.back().image->CGImage()));
  // DRWebImageOptionFadeIn adds a transition under kDRWebImageFadeKey lasting 0.2.
  auto fade = rt::as<ui::Transition>(layer->animationForKey(kDRWebImageFadeKey));
  ASSERT_TRUE(fade);
  EXPECT_EQ(fade->duration(), 0.2);

  auto annotation = rt::make<ui::AnnotationView>(gfx::Rect{{0, 0}, {10, 10}});
  // Highlighted before the request, so the fade is skipped.
  annotation->setHighlighted(true);
  reports.clear();
  dr_setImageWithURL(annotation, pictureURL("thumb/pin.png"), nullptr, DRWebImageOptionFadeIn, manager, nullptr,
                     nullptr, collect(reports));
  ASSERT_TRUE(pump([&] { return hasFinal(reports); }));
  EXPECT_EQ(annotation->image(), reports.back().image);
  EXPECT_FALSE(annotation->layer()->animationForKey(kDRWebImageFadeKey));  // highlighted: no fade
}

TEST_F(DRWebImageBindingTest, PicturesRenderWhereTheViewsStand) {
  auto manager = makeDRManager(makeDRCache("render"));
  // A visible window over the whole screen, so the shot holds every cell.
  auto window = rt::make<ui::Window>(ui::Screen::mainScreen()->bounds());
  window->makeKeyAndVisible();
  const char* pictures[] = {"thumb/dr-cell0.jpg", "thumb/dr-cell1.png", "thumb/dr-cell2.gif"};
  std::vector<Ref<ui::ImageView>> cells;
  int loaded = 0;
  for (int i = 0; i < 3; ++i) {
    // Cells are 200 x 150 points, 160 apart from (10, 10), so their frames never overlap.
    auto cell = rt::make<ui::ImageView>(gfx::Rect{{10, 10 + 160.0 * i}, {200, 150}});
    window->addSubview(cell);
    dr_setImageWithURL(cell, pictureURL(pictures[i]), nullptr, 0, manager, nullptr, nullptr,
                       [&](const Ref<gfx::Image>&, const Ref<fd::URL>&, From, Stage stage, const Ref<fd::Error>&) {
                         // Counts Finished reports only; any other stage adds zero.
                         loaded += stage == Stage::Finished;
                       });
    cells.push_back(cell);
  }
  ASSERT_TRUE(pump([&] { return loaded == 3; }));
  // Commits the layer changes so the shot sees the pictures just set.
  ui::Transaction::flush();
  namespace fs = std::filesystem;
  // A folder per process, so runs in parallel do not write the same file.
  fs::path dir = fs::temp_directory_path() / ("dr_render_" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path file = dir / "dr-cells.png";
  ui::HeadlessHost host(ui::Screen::mainScreen());
  // The host renders only this window.
  host.setWindowSource([&] { return std::vector<Ref<ui::Window>>{window}; });
  std::string error;
  ASSERT_TRUE(host.shoot(file.string(), &error)) << error;
  // When KD_ARTIFACT_DIR is set, the shot is also kept there to be looked at.
  if (const char* artifacts = std::getenv("KD_ARTIFACT_DIR")) {
    fs::create_directories(artifacts);
    fs::copy_file(file, fs::path(artifacts) / file.filename(), fs::copy_options::overwrite_existing);
  }
  auto shot = gfx::Image::imageWithContentsOfFile(rt::String(file.string().c_str()));
  ASSERT_TRUE(shot && shot->CGImage());
  // The shot is in pixels: point coordinates are multiplied by this.
  const double scale = ui::Screen::mainScreen()->scale();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(pictures[i]);
    ASSERT_TRUE(cells[i]->image());
    const auto& bitmap = cells[i]->image()->CGImage();
    // The cell shows the whole picture: average colours over a grid agree (edges blur when
    // the picture is scaled, so single pixels would not).
    double shownSum[3] = {0, 0, 0}, sourceSum[3] = {0, 0, 0};
    for (int gx = 0; gx < 10; ++gx) {
      for (int gy = 0; gy < 10; ++gy) {
        // Centres of a 10 x 10 grid of 20 x 15 point cells across the 200 x 150 view: x runs from
        // 10 to 190, y from 7.5 to 142.5.
        const double x = 10 + 20.0 * gx, y = 7.5 + 15.0 * gy;
        // The same point on screen, the cell's origin (10, 10 + 160 i) plus the offset, in pixels:
        // for the second cell at scale 2, offset (10, 7.5) reads pixel (40, 355).
        uint32_t shown = shot->CGImage()->pixel(size_t((10 + x) * scale), size_t((10 + 160.0 * i + y) * scale));
        // The same place in the bitmap, scaled from the view's 200 x 150 points to the bitmap's
        // own width and height.
        uint32_t source = bitmap->pixel(size_t(x * bitmap->width() / 200), size_t(y * bitmap->height() / 150));
        for (int c = 0; c < 3; ++c) {
          // Channel c is byte c of the pixel value, counted from the lowest; the top byte is not
          // summed.
          shownSum[c] += (shown >> (8 * c)) & 0xFF;
          sourceSum[c] += (source >> (8 * c)) & 0xFF;
        }
      }
    }
    // The means over the 100 samples may differ by up to 8 per channel.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(shownSum[c] / 100, sourceSum[c] / 100, 8) << c;
  }
  std::error_code ec;
  // The error_code form, so a failed clean-up does not fail the test.
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace imagetest
