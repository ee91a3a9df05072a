// The carousel's own picture loading against the sample service on 127.0.0.1: downloads that
// land in the disk cache under their URL's digest, answers for a replaced list dropped,
// retries counted per picture, damaged cache files fetched again, the full cache cleared, and
// a long list of which only the pages near the one shown are loaded, off the main thread, and
// large pictures kept as their pages draw them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "CarouselFixture.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/files/Paths.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageData.h"
#include "platform/ui/layer/Layer.h"
#include "tests/platform/graphics/CodecSamples.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/TestServer.h"
#include "tools/sample-service/service/SampleServer.h"
#include "widgets/carousel/Data+WIDataCache.h"

using namespace widgets;
using widgets::testing::CarouselTest;
using widgets::testing::pictures;
using widgets::testing::solidPicture;
namespace fs = std::filesystem;

namespace {

bool loaded(const Ref<gfx::Image>& image) { return image && image->size().width > 0; }

std::set<size_t> loadedSet(const Ref<WICycleScrollView>& c) {
  std::set<size_t> out;
  for (size_t i = 0; i < c->imagesGroup().size(); ++i)
    if (loaded(c->imagesGroup()[i])) out.insert(i);
  return out;
}

class CarouselNetworkTest : public CarouselTest {
 protected:
  void SetUp() override {
    CarouselTest::SetUp();
    home_ = fs::temp_directory_path() / ("carousel_home_" + std::to_string(getpid()));
    fs::create_directories(home_);
    setenv("KD_HOME_OVERRIDE", home_.c_str(), 1);
  }
  void TearDown() override {
    if (service) service->stop();
    CarouselTest::TearDown();
    unsetenv("KD_HOME_OVERRIDE");
    fs::remove_all(home_);
  }
  void start(int64_t latencyMilliseconds = 0) {
    sample::ServiceOptions options;
    options.port = 0;
    options.latencyMilliseconds = latencyMilliseconds;
    service = std::make_unique<sample::SampleServer>(options);
    std::string error;
    ASSERT_TRUE(service->start(&error)) << error;
  }
  rt::String banner(const std::string& name) const {
    return rt::String((service->baseURL() + "/pictures/banner/" + name + ".png").c_str());
  }
  Ref<WICycleScrollView> carousel(std::vector<rt::String> urls) {
    auto c = rt::make<WICycleScrollView>(gfx::RectMake(0, 64, 375, 200));
    c->setPlaceholderImage(placeholder);
    window->addSubview(c);
    c->setImageURLStringsGroup(std::move(urls));
    window->layoutIfNeeded();
    return c;
  }
  static bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    return fd::RunLoopDriver::runUntil(done, seconds);
  }
  /// Lets real time pass with the main loop running.
  static void pump(double seconds) { fd::RunLoopDriver::runUntil([] { return false; }, seconds); }
  Ref<gfx::Image> shownAt(const Ref<WICycleScrollView>& c, int64_t item) {
    c->mainView()->layoutIfNeeded();
    auto cell = rt::as<WICollectionViewCell>(c->mainView()->cellForItemAtIndexPath(fd::IndexPath::indexPathForItem(item, 0)));
    return cell ? cell->imageView()->image() : nullptr;
  }

  std::unique_ptr<sample::SampleServer> service;
  Ref<gfx::Image> placeholder = solidPicture({10, 10}, gfx::Color::grayColor());
  fs::path home_;
};

}  // namespace

TEST_F(CarouselNetworkTest, PicturesArriveOnTheMainQueueAndStayInTheDiskCache) {
  start(100);
  auto c = carousel({banner("a1"), banner("a2"), banner("a3")});
  EXPECT_EQ(shownAt(c, 150), placeholder);
  ASSERT_TRUE(waitFor([&] {
    const auto& g = c->imagesGroup();
    return loaded(g[0]) && loaded(g[1]) && loaded(g[2]);
  }));
  EXPECT_EQ(c->imagesGroup()[0]->size(), (gfx::Size{750, 400}));
  EXPECT_EQ(shownAt(c, 150), c->imagesGroup()[0]);  // picture 0 reloads what is shown

  std::string folder = WIDataCache::cachePath().utf8();
  EXPECT_EQ(folder, (home_ / ".cache").string() + "/" + fd::applicationName().utf8() + "/WIDataCache");
  for (const auto& url : c->imageURLStringsGroup()) {
    std::string name = crypto::hexString(crypto::Digest::of(crypto::DigestAlgorithm::MD5, url.utf8()));
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / name)) << url.utf8();
  }

  // With the service gone the same list comes from the cache.
  service->stop();
  auto again = carousel({banner("a1"), banner("a2"), banner("a3")});
  ASSERT_TRUE(waitFor([&] { return loaded(again->imagesGroup()[2]); }));
  EXPECT_EQ(again->imagesGroup()[2]->size(), (gfx::Size{750, 400}));
}

TEST_F(CarouselNetworkTest, AnAnswerForAReplacedListIsDropped) {
  start(300);
  auto c = carousel({banner("late")});
  auto local = pictures(1);
  c->setLocalizationImagesGroup(local);
  pump(1.0);
  EXPECT_EQ(c->imagesGroup()[0], local[0]);
  // The download itself was good and is kept for next time.
  EXPECT_TRUE(WIDataCache::getDataCacheWithIdentifier(banner("late")));
}

TEST_F(CarouselNetworkTest, FailedDownloadsAreRetriedPerPictureUpToTheLimit) {
  // Nothing listens on the port of a stopped server.
  start();
  rt::String dead1 = banner("x1"), dead2 = banner("x2");
  service->stop();
  auto c = carousel({dead1, dead2});
  for (int round = 0; round < 14; ++round) {
    pump(0.15);  // the refusals arrive
    advance(WICycleScrollView::kRetryDelay);
  }
  EXPECT_EQ(c->retryCount(0), WICycleScrollView::kMaxRetries + 1);
  EXPECT_EQ(c->retryCount(1), WICycleScrollView::kMaxRetries + 1);
  EXPECT_FALSE(loaded(c->imagesGroup()[0]));
  c->mainView()->layoutIfNeeded();
  ASSERT_FALSE(c->mainView()->visibleCells().empty());
  for (const auto& cell : c->mainView()->visibleCells())
    EXPECT_EQ(rt::as<WICollectionViewCell>(cell)->imageView()->image(), placeholder);

  // A new list starts counting afresh.
  c->setImageURLStringsGroup({dead1});
  pump(0.15);
  advance(WICycleScrollView::kRetryDelay);
  EXPECT_EQ(c->retryCount(0), 1);
}

TEST_F(CarouselNetworkTest, WhatIsNotAPictureIsNeitherKeptNorRetried) {
  start();
  rt::String missing = rt::String((service->baseURL() + "/pictures/banner/no%20such.png").c_str());
  auto c = carousel({missing, banner("ok")});
  ASSERT_TRUE(waitFor([&] { return loaded(c->imagesGroup()[1]); }));
  pump(0.3);
  advance(WICycleScrollView::kRetryDelay);
  EXPECT_FALSE(loaded(c->imagesGroup()[0]));
  EXPECT_EQ(c->retryCount(0), 0);
  EXPECT_FALSE(WIDataCache::getDataCacheWithIdentifier(missing));
}

TEST_F(CarouselNetworkTest, ADamagedCacheFileIsFetchedAgain) {
  start();
  rt::String url = banner("damaged");
  {
    std::ofstream out(WIDataCache::creatDataPathWithString(url).utf8(), std::ios::binary);
    out << "\x89PNG\r\n\x1a\n truncated";
  }
  auto c = carousel({url});
  ASSERT_TRUE(waitFor([&] { return loaded(c->imagesGroup()[0]); }));
  auto cached = WIDataCache::getDataCacheWithIdentifier(url);
  ASSERT_TRUE(cached);
  EXPECT_TRUE(loaded(gfx::Image::imageWithData(cached)));
}

TEST_F(CarouselNetworkTest, AFolderOfAHundredEntriesIsRemovedWhole) {
  for (size_t count : {99u, 100u}) {
    fs::path folder = home_ / ("cache" + std::to_string(count));
    fs::create_directories(folder);
    for (size_t i = 0; i < count; ++i) std::ofstream(folder / std::to_string(i)) << "x";
    bool removed = WIDataCache::removeFolderIfFull(rt::String(folder.c_str()));
    EXPECT_EQ(removed, count == 100) << count;
    EXPECT_EQ(fs::exists(folder), count == 99) << count;
  }
  EXPECT_EQ(WIDataCache::creatMD5StringWithString("http://127.0.0.1/a.png").length(), 32u);
  WIDataCache::saveDataCacheWithIdentifier(fd::Data::create(std::string_view("bytes")), "id");
  EXPECT_TRUE(WIDataCache::getDataCacheWithIdentifier("id"));
  WIDataCache::clearCache();
  EXPECT_FALSE(fs::exists(WIDataCache::cachePath().utf8() + "/" + WIDataCache::creatMD5StringWithString("id").utf8()));
}

TEST_F(CarouselNetworkTest, OnlyThePicturesNearThePageShownAreLoadedAndKept) {
  testsupport::TestServer server;
  testsupport::Reply png;
  png.contentType = "image/png";
  auto bytes = gfx::UIImagePNGRepresentation(solidPicture({60, 30}, gfx::Color::blueColor()));
  png.body.assign(reinterpret_cast<const char*>(bytes->bytes()), bytes->length());
  server.route("/banner.png", png);
  constexpr size_t kCount = 1000;
  std::vector<rt::String> urls;
  for (size_t i = 0; i < kCount; ++i) urls.push_back(rt::String(server.url("/banner.png?i=" + std::to_string(i)).c_str()));
  auto c = carousel(urls);
  c->setAutoScroll(false);  // the pages turn only when the test turns them
  const std::set<size_t> first = {kCount - 1, 0, 1};
  ASSERT_TRUE(waitFor([&] { return loadedSet(c) == first; }));
  pump(0.3);
  EXPECT_EQ(loadedSet(c), first);
  EXPECT_EQ(server.requestCount(), 3u);

  // Turning to another page loads its neighbourhood and lets go of the one left.
  const double width = c->frame().size.width;
  const auto middle = static_cast<double>(c->totalItemsCount() / 2);
  c->mainView()->setContentOffset({(middle + 500) * width, 0});
  const std::set<size_t> later = {499, 500, 501};
  ASSERT_TRUE(waitFor([&] { return loadedSet(c) == later; }));
  EXPECT_EQ(server.requestCount(), 6u);
  EXPECT_EQ(shownAt(c, static_cast<int64_t>(middle) + 500), c->imagesGroup()[500]);

  // Back again, the pictures come from the disk cache, read and decoded off the main thread.
  c->mainView()->setContentOffset({middle * width, 0});
  EXPECT_TRUE(loadedSet(c).empty());
  ASSERT_TRUE(waitFor([&] { return loadedSet(c) == first; }));
  EXPECT_EQ(server.requestCount(), 6u);
}

// A photo of many more pixels than a page shows: the page draws it from a copy at the pixels it
// shows, and the carousel keeps that copy, so that paging through any number of such pictures
// holds about a page for each page near the one shown, not the pictures.
class CarouselLargePictureTest : public CarouselNetworkTest {
 protected:
  static constexpr uint32_t kWidth = 2400, kHeight = 1200;

  void SetUp() override {
    CarouselNetworkTest::SetUp();
    bytes_ = codec_samples::encode("public.png", {codec_samples::patternBitmap(kWidth, kHeight, false)});
    ASSERT_TRUE(bytes_);
    testsupport::Reply png;
    png.contentType = "image/png";
    png.body.assign(reinterpret_cast<const char*>(bytes_->bytes()), bytes_->length());
    server_.route("/photo.png", png);
  }
  std::vector<rt::String> photos(size_t count) {
    std::vector<rt::String> urls;
    for (size_t i = 0; i < count; ++i)
      urls.push_back(rt::String(server_.url("/photo.png?i=" + std::to_string(i)).c_str()));
    return urls;
  }
  /// What an image view of `page` points, filled as a page is, draws of the whole photo.
  Ref<gfx::BitmapImage> drawnIn(gfx::Size page) {
    auto whole = gfx::Image::imageWithData(bytes_, 1, gfx::kDisplayPixelBudget);
    auto view = rt::make<ui::ImageView>(gfx::Rect{{0, 0}, page});
    view->setContentMode(WICollectionViewCell::kImageContentMode);
    view->setImage(whole);
    auto drawn = [&] { return rt::as<gfx::Image>(view->layer()->contents()); };
    EXPECT_TRUE(waitFor([&] { return drawn() != nullptr; }));
    return drawn() ? drawn()->CGImage() : nullptr;
  }
  static void turnTo(const Ref<WICycleScrollView>& c, int64_t item) {
    c->mainView()->setContentOffset({static_cast<double>(item) * c->frame().size.width, 0});
  }

  testsupport::TestServer server_;
  Ref<fd::Data> bytes_;
};

TEST_F(CarouselLargePictureTest, PagingThroughLargePhotosHoldsTheirPagesCopiesOnly) {
  constexpr size_t kCount = 8;
  const size_t before = testsupport::heapInUse();
  auto c = carousel(photos(kCount));
  c->setAutoScroll(false);
  ASSERT_TRUE(waitFor([&] { return loadedSet(c) == std::set<size_t>{kCount - 1, 0, 1}; }, 60));
  {
    const auto drawn = drawnIn(c->frame().size);
    ASSERT_TRUE(drawn);
    ASSERT_LT(drawn->width(), kWidth);  // the page shows far fewer pixels than the photo has
    for (size_t i : {kCount - 1, size_t(0), size_t(1)}) {
      const auto& held = c->imagesGroup()[i];
      EXPECT_EQ(held->size(), (gfx::Size{kWidth, kHeight})) << i;
      EXPECT_TRUE(held->CGImage() && codec_samples::samePixels(*held->CGImage(), *drawn)) << i;
    }
  }
  // The page shown draws what the carousel keeps as it is.
  const auto middle = c->totalItemsCount() / 2;
  c->mainView()->layoutIfNeeded();
  auto cell =
      rt::as<WICollectionViewCell>(c->mainView()->cellForItemAtIndexPath(fd::IndexPath::indexPathForItem(middle, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->imageView()->layer()->contents(), c->imagesGroup()[0]);

  for (size_t page = 1; page <= kCount; ++page) {
    turnTo(c, middle + static_cast<int64_t>(page));
    const size_t shown = page % kCount;
    const std::set<size_t> near = {(shown + kCount - 1) % kCount, shown, (shown + 1) % kCount};
    ASSERT_TRUE(waitFor([&] { return loadedSet(c) == near; }, 60)) << page;
  }
  pump(0.3);
  // Three pages' copies, the list, the cells: far less than one photo decoded whole.
  const size_t after = testsupport::heapInUse();
  EXPECT_LT(after > before ? after - before : 0, size_t(kWidth) * kHeight * 4);
}

TEST_F(CarouselLargePictureTest, PagesThatGrowGetTheirPicturesMadeAgainForTheNewSize) {
  auto c = carousel(photos(3));
  c->setAutoScroll(false);
  ASSERT_TRUE(waitFor([&] { return loadedSet(c).size() == 3; }, 60));
  const auto small = c->imagesGroup()[0];
  // Pages showing the photo a pixel for a pixel of the screen: they draw it whole.
  const double scale = gfx::mainScreenScale();
  const gfx::Size larger{kWidth / scale, kHeight / scale};
  const auto drawn = drawnIn(larger);
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->width(), kWidth);
  ASSERT_LT(small->CGImage()->width(), kWidth);
  c->setFrame(gfx::Rect{c->frame().origin, larger});
  window->layoutIfNeeded();
  // The smaller copies show until the new ones come.
  EXPECT_EQ(loadedSet(c).size(), 3u);
  ASSERT_TRUE(waitFor([&] {
    const auto& g = c->imagesGroup();
    return std::all_of(g.begin(), g.end(), [&](const Ref<gfx::Image>& p) {
      return p->CGImage() && p->CGImage()->width() == drawn->width();
    });
  }, 60));
  for (const auto& picture : c->imagesGroup()) {
    EXPECT_EQ(picture->size(), (gfx::Size{kWidth, kHeight}));
    EXPECT_TRUE(codec_samples::samePixels(*picture->CGImage(), *drawn));
  }
  // A whole photo serves pages of any size: growing further loads nothing again.
  const auto whole = c->imagesGroup();
  c->setFrame(gfx::Rect{c->frame().origin, {larger.width * 1.5, larger.height * 1.5}});
  window->layoutIfNeeded();
  pump(0.5);
  EXPECT_EQ(c->imagesGroup(), whole);
}
