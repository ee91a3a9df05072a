// The audio-visual tab against the sample service: the two video lists paged to their ends
// and swapped by the channel bar, failures that must end the footer's loading, the network
// gate in front of the player, the radio page, the rows' layout, and the web video player
// playing a clip for real.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/cells/KDVideoCell.h"
#include "app/screens/KDVideoAndMusicViewController.h"
#include "app/screens/KDVideoWebPlayViewController.h"
#include "app/service/ServiceConfig.h"
#include "app/shell/QPNavigationController.h"
#include "net/http/NKNetworkReachabilityManager.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/values/IndexPath.h"
#include "platform/system/Reachability.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/Host.h"
#include "platform/ui/layer/Transaction.h"
#include "platform/ui/media/MediaPlayerView.h"
#include "platform/ui/view/Screen.h"
#include "tests/app/ContentServiceFixture.h"
#include "tools/sample-service/service/Catalog.h"
#include "widgets/popups/QPAlertView.h"
#include "widgets/popups/QPPopupWindow.h"
#include "widgets/progress/PHProgressHUD.h"
#include "widgets/refresh/KMRefreshFooter.h"
#include "widgets/refresh/ScrollView+KMRefresh.h"

namespace {

namespace fs = std::filesystem;
using app::KDVideoAndMusicViewController;
using fd::RunLoopDriver;
using Status = net::NKNetworkReachabilityStatus;

// Searches `view` and its subviews depth first for the first alert that is a QPAlertView and
// visible. A hidden alert is passed over, but its subviews are still searched. A null view gives
// null, so callers can hand over the shared popup window without checking it first.
Ref<widgets::QPAlertView> shownAlert(const Ref<ui::View>& view) {
  if (!view) return nullptr;
  if (auto alert = rt::as<widgets::QPAlertView>(view); alert && alert->visible()) return alert;
  for (const auto& sub : view->subviews())
    if (auto found = shownAlert(sub)) return found;
  return nullptr;
}

// The audio-visual tab shown in a navigation controller and driven through a headless host.
// TearDown undoes the process-wide state a test may have changed: a popup alert, reachability
// monitoring with injected flags, and the shared radio address. Each test then starts from the
// defaults.
class VideoAndMusicTest : public apptest::ContentServiceTest {
 protected:
  void TearDown() override {
    // Hides an alert still up in the shared popup window. The one-second advance that follows lets
    // the hiding run, so shownAlert in the next test does not find it.
    if (auto alert = shownAlert(widgets::QPPopupWindow::sharedWindow())) alert->hide();
    RunLoopDriver::advance(1);
    // Stopped and cleared whether or not setStatus ran in this test, since the manager and the
    // injected flags are shared by the whole process.
    net::NKNetworkReachabilityManager::sharedManager()->stopMonitoring();
    sys::Reachability::clearInjectedFlags();
    // Dropping the root and flushing the transaction releases the screen and its views before the
    // base TearDown runs.
    window->setRootViewController(nullptr);
    ui::Transaction::flush();
    if (namedRadio_) app::ServiceConfig::shared().setRadioURL("");  // follows the content host again
    apptest::ContentServiceTest::TearDown();
  }

  /// The tab's root in its navigation controller, with the first list loaded.
  Ref<KDVideoAndMusicViewController> open() {
    // Other tests name radio pages of their own; this one is the sample service's.
    if (service) {
      // Remembered so that TearDown resets the radio address only when this fixture set it; tests
      // without a service leave the setting as they found it.
      namedRadio_ = true;
      // Set before the screen is made, so the radio page asks the sample service for
      // web/radio.html and the radio tests play that service's audio.
      app::ServiceConfig::shared().setRadioURL(service->baseURL() + "/web/radio.html");
    }
    auto screen = rt::make<KDVideoAndMusicViewController>();
    // QPNavigationController takes a ui::ViewController, hence the upcast of the tab's screen.
    auto nav = rt::make<app::QPNavigationController>(std::static_pointer_cast<ui::ViewController>(screen));
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    // Every page helper below goes through the channel bar, so a missing bar is reported here
    // instead of failing later on a null bar.
    EXPECT_NE(screen->cursor(), nullptr) << "the channel bar comes with the view";
    settle();
    return screen;
  }
  /// Refresh views start their load once their opening animation has run; then the request.
  void settle() {
    // Layout and one frame start the refresh view's opening animation. Half a second of virtual
    // time lets it run so the load begins. finishRequest then waits up to 60 for the request. Ten
    // frames of 0.1 s each give the table one more second to reload and finish its animations.
    window->layoutIfNeeded();
    host.renderFrame();
    RunLoopDriver::advance(0.5);
    EXPECT_TRUE(finishRequest(60));
    for (int i = 0; i < 10; ++i) {
      RunLoopDriver::advance(0.1);
      host.renderFrame();
    }
  }
  // km_footer can return a footer that has no superview. Such a footer is treated as gone, so
  // nullptr here means no footer is shown; the paging tests rely on this to see the last page
  // remove it.
  static Ref<widgets::KMRefreshFooter> attachedFooter(ui::TableView& table) {
    auto footer = widgets::km_footer(table);
    return footer && footer->superview() ? footer : nullptr;
  }
  bool namedRadio_ = false;  // the shared radio address was named here and is unnamed after
  /// The radio page of `screen`, shown and loaded.
  Ref<ui::WebView> showRadio(KDVideoAndMusicViewController& screen) {
    // Page 2 of the channel bar is the radio. The web view gets up to 20 s to stop loading before
    // the usual settle.
    showPage(screen, 2);
    auto radio = screen.radioView();
    EXPECT_TRUE(RunLoopDriver::runUntil([&] { return !radio->isLoading(); }, 20));
    settle();
    return radio;
  }
  /// Taps the radio page's audio element; the player view it starts, if any. The element sits
  /// under the page's heading: taps go down the page until one answers.
  Ref<ui::MediaPlayerView> tapProgramme(ui::WebView& radio) {
    // Taps at x=150 starting at y=84 and stepping 10 points while y stays below 364: 84, 94, …
    // 354, at most 28 taps. It stops at the first tap after which the web view reports an active
    // media view. The result is null when no tap started one.
    for (double y = 64 + 20; y < 64 + 300 && !radio.activeMediaView(); y += 10) host.tap({150, y});
    return radio.activeMediaView();
  }
  /// Taps the title of page `index` in the channel bar.
  void showPage(KDVideoAndMusicViewController& screen, int64_t index) {
    // Calls the bar's click handler directly instead of tapping the title. An ASSERT here returns
    // only from this helper, so the calling test goes on.
    auto button = screen.cursor()->scrollNavBar()->getItemWithIndex(index);
    ASSERT_TRUE(button);
    screen.cursor()->scrollNavBar()->buttonClick(button);
    // Settle, one second, then settle again: a page load that starts only after the first settle
    // has looked is waited for by the second.
    settle();
    RunLoopDriver::advance(1);
    settle();
  }
  // Injects the flags and calls startMonitoring on every call, then waits up to 10 s for the
  // shared manager to report `expected`. A failed wait aborts only this helper.
  void setStatus(uint32_t flags, Status expected) {
    sys::Reachability::injectFlags(flags);
    auto manager = net::NKNetworkReachabilityManager::sharedManager();
    manager->startMonitoring();
    ASSERT_TRUE(RunLoopDriver::runUntil([&] { return manager->networkReachabilityStatus() == expected; }, 10));
  }
  // Goes straight to the selection delegate method of table `table` without a tap, so the row need
  // not be on screen or even exist in the shared list.
  static void tapRow(KDVideoAndMusicViewController& screen, size_t table, int64_t row) {
    auto tv = screen.videoTable(table);
    screen.tableViewDidSelectRowAtIndexPath(*tv, fd::IndexPath::indexPathForRow(row, 0));
  }
  // Writes a picture only when KD_ARTIFACT_DIR is set. It lays the window out but renders no
  // frame, so callers that need the latest state call host.renderFrame first.
  void shoot(const std::string& name) {
    if (const char* artifacts = std::getenv("KD_ARTIFACT_DIR")) {
      fs::create_directories(artifacts);
      std::string error;
      window->layoutIfNeeded();
      EXPECT_TRUE(host.shoot((fs::path(artifacts) / name).string(), &error)) << error;
    }
  }

  // Every tap, drag and frame in these tests goes through this host; its compositor also supplies
  // the pixels read in the radio control test.
  ui::HeadlessHost host;
};

TEST_F(VideoAndMusicTest, TelevisionNewsPagesToItsEndAndTheFooterGoes) {
  // The catalog's category "1" holds 57 videos; the assertions below count the pages of ten from
  // this.
  const auto& videos = *startSampleService().catalog().videosOfCategory("1");
  ASSERT_EQ(videos.size(), 57u);
  auto screen = open();
  ASSERT_EQ(screen->pageViews().size(), 3u);
  EXPECT_EQ(screen->cursor()->titles(), (std::vector<rt::String>{"电视新闻", "专题视频", "907调频"}));
  EXPECT_EQ(screen->currentIndex(), 0);
  EXPECT_EQ(screen->paramsModel()->id.utf8(), "1");
  ASSERT_EQ(screen->modelArray().size(), 10u);
  EXPECT_EQ(screen->modelArray()[0]->id.utf8(), videos[0].id);
  EXPECT_EQ(screen->modelArray()[0]->httpStreamUrl.utf8().find(".f4m"), std::string::npos) << "rewritten";
  // After the first page has loaded, pageNo already names the next page to ask for, 2.
  EXPECT_EQ(screen->paramsModel()->pageNo, 2);
  auto table = screen->videoTable(0);
  EXPECT_EQ(table->numberOfRowsInSection(0), 10);
  // The loading display counts as shown only while it has a superview and is not fully
  // transparent. The same test is used again further down.
  EXPECT_EQ(widgets::PHProgressHUD::sharedView()->superview() && widgets::PHProgressHUD::sharedView()->alpha() > 0,
            false) << "the loading display is gone";
  shoot("video-tab-news.png");

  // Each pull-up appends the next page of ten: 10 → 20 → 30 → 40 → 50. The sixth page holds only
  // the remaining 7, giving 57. Comparing the last record with the catalog shows that the order is
  // kept.
  for (size_t expected : {20u, 30u, 40u, 50u, 57u}) {
    auto footer = attachedFooter(*table);
    ASSERT_NE(footer, nullptr) << expected;
    footer->beginRefreshing();
    settle();
    ASSERT_EQ(screen->modelArray().size(), expected);
    EXPECT_EQ(screen->modelArray()[expected - 1]->id.utf8(), videos[expected - 1].id);
    EXPECT_TRUE(screen->isPullUp());
    // Checked only while the footer is still attached, because the page that brings the list to 57
    // removes it.
    if (auto now = attachedFooter(*table)) {
      EXPECT_FALSE(now->isRefreshing());
    }
  }
  EXPECT_EQ(attachedFooter(*table), nullptr) << "the last page takes the footer away";
  EXPECT_EQ(table->numberOfRowsInSection(0), 57);
  EXPECT_TRUE(shownErrors().empty());
}

TEST_F(VideoAndMusicTest, ChannelBarSwapsTheSharedListAndStartsEachCategoryAfresh) {
  const auto& catalog = startSampleService().catalog();
  auto screen = open();
  // One pull-up first, so that the later return to the news shows the appended rows thrown away.
  attachedFooter(*screen->videoTable(0))->beginRefreshing();
  settle();
  ASSERT_EQ(screen->modelArray().size(), 20u);

  showPage(*screen, 1);
  EXPECT_EQ(screen->currentIndex(), 1);
  // Category "8" replaces the shared list with its own first page, and isPullUp is reset because
  // this load is not a pull-up.
  EXPECT_EQ(screen->paramsModel()->id.utf8(), "8");
  ASSERT_EQ(screen->modelArray().size(), 10u);
  EXPECT_EQ(screen->modelArray()[0]->id.utf8(), (*catalog.videosOfCategory("8"))[0].id);
  EXPECT_FALSE(screen->isPullUp());
  EXPECT_NE(attachedFooter(*screen->videoTable(1)), nullptr);
  shoot("video-tab-features.png");

  // Back to the news: page 1 again, what was appended before is gone.
  showPage(*screen, 0);
  EXPECT_EQ(screen->currentIndex(), 0);
  ASSERT_EQ(screen->modelArray().size(), 10u);
  EXPECT_EQ(screen->modelArray()[0]->id.utf8(), (*catalog.videosOfCategory("1"))[0].id);
  // Back on the news, the load starts again from page 1, so pageNo is 2 again, as after open().
  EXPECT_EQ(screen->paramsModel()->pageNo, 2);

  // The radio page loads nothing into the list; its web page asked with a 30 s time-out.
  showPage(*screen, 2);
  EXPECT_EQ(screen->currentIndex(), 2);
  // The radio page leaves the shared list as the news page left it, 10 rows.
  EXPECT_EQ(screen->modelArray().size(), 10u);
  auto radio = screen->radioView();
  ASSERT_TRUE(radio && radio->request());
  EXPECT_EQ(radio->request()->timeoutInterval(), KDVideoAndMusicViewController::kRadioTimeout);
  // The web view asks for the address that open() configured from the sample service.
  EXPECT_EQ(radio->request()->URL()->absoluteString(), app::ServiceConfig::shared().radioURL());
  EXPECT_TRUE(shownErrors().empty());
}

// The news videos paged to their end and scrolled to the last rows, then left for the features
// and come back to: page 1 alone again, far shorter than where the list was, and rows show.
TEST_F(VideoAndMusicTest, AVideoListReloadedShorterShowsItsRowsAtOnce) {
  startSampleService();
  auto screen = open();
  auto table = screen->videoTable(0);
  // At most ten pull-ups, stopping as soon as the footer is gone; 57 rows take five.
  for (int page = 0; page < 10 && attachedFooter(*table); ++page) {
    attachedFooter(*table)->beginRefreshing();
    settle();
  }
  ASSERT_EQ(table->numberOfRowsInSection(0), 57);
  // The bottom of 57 rows is an offset that 10 rows cannot reach. After the reload, the offset
  // must fall back within range and cells must be visible.
  table->setContentOffset(table->maximumContentOffset());
  host.renderFrame();
  showPage(*screen, 1);
  showPage(*screen, 0);
  ASSERT_EQ(table->numberOfRowsInSection(0), 10);
  EXPECT_LE(table->contentOffset().y, table->maximumContentOffset().y);
  EXPECT_FALSE(table->visibleCells().empty()) << "the list is blank";
  shoot("video-list-reloaded-shorter.png");
}

TEST_F(VideoAndMusicTest, ADragThatSpringsBackKeepsThePageAndASwipeThatRestsChangesIt) {
  const auto& catalog = startSampleService().catalog();
  const auto& news = *catalog.videosOfCategory("1");
  const auto& features = *catalog.videosOfCategory("8");
  auto screen = open();
  auto pages = screen->cursor()->rootScrollView();
  // Width of one page of the horizontal pager; resting on page 1 means an offset of exactly W.
  double W = pages->bounds().size.width;
  ASSERT_EQ(screen->modelArray().size(), 10u);
  auto rest = [&] {
    for (int i = 0; i < 30; ++i) {
      RunLoopDriver::advance(0.1);
      host.renderFrame();
    }
  };

  // A short slow drag shows the next page's edge and springs back: nothing changes.
  host.drag({300, 400}, {230, 400}, 0.6);
  // rest gives three seconds of frames at 0.1 s, enough for the spring-back or the paging to end.
  rest();
  EXPECT_EQ(pages->contentOffset().x, 0);
  EXPECT_EQ(screen->currentIndex(), 0);
  EXPECT_EQ(screen->paramsModel()->id.utf8(), "1");
  ASSERT_EQ(screen->modelArray().size(), 10u);
  EXPECT_EQ(screen->modelArray()[0]->id.utf8(), news[0].id) << "page 0 still holds the news";
  EXPECT_TRUE(shownErrors().empty());

  // A swipe that comes to rest on the next page loads it, once it rests.
  host.drag({340, 400}, {40, 400}, 0.25);
  rest();
  settle();
  EXPECT_EQ(pages->contentOffset().x, W);
  EXPECT_EQ(screen->currentIndex(), 1);
  EXPECT_EQ(screen->paramsModel()->id.utf8(), "8");
  ASSERT_FALSE(screen->modelArray().empty());
  EXPECT_EQ(screen->modelArray()[0]->id.utf8(), features[0].id);
  EXPECT_EQ(screen->videoTable(1)->numberOfRowsInSection(0), static_cast<int64_t>(screen->modelArray().size()));
}

TEST_F(VideoAndMusicTest, APullUpBelongsToItsFootersTableAndTheRadioPageShowsNoLoading) {
  startSampleService();
  auto screen = open();
  auto first = screen->videoTable(0);
  auto footer = attachedFooter(*first);
  ASSERT_NE(footer, nullptr);
  showPage(*screen, 1);
  ASSERT_EQ(screen->currentIndex(), 1);
  size_t rows = screen->modelArray().size();
  std::string firstId = screen->modelArray()[0]->id.utf8();

  // The first table's footer, left behind, fires: it loads nothing into the page shown and
  // stops.
  footer->setState(widgets::KMRefreshComponentState::refreshing);
  ASSERT_TRUE(footer->refreshingBlock());
  footer->refreshingBlock()();
  settle();
  EXPECT_FALSE(footer->isRefreshing());
  EXPECT_FALSE(screen->isPullUp());
  EXPECT_EQ(screen->modelArray().size(), rows);
  EXPECT_EQ(screen->modelArray()[0]->id.utf8(), firstId);
  EXPECT_EQ(screen->paramsModel()->id.utf8(), "8");

  // The radio page is no video table: a refresh there shows no loading display.
  showPage(*screen, 2);
  // Dismisses any loading display left from the page loads and gives it a second to go. The later
  // check then sees only what refreshData shows.
  widgets::PHProgressHUD::dismiss();
  RunLoopDriver::advance(1);
  auto hud = widgets::PHProgressHUD::sharedView();
  ASSERT_FALSE(hud->superview() && hud->alpha() > 0);
  screen->refreshData();
  RunLoopDriver::advance(0.5);
  EXPECT_FALSE(hud->superview() && hud->alpha() > 0);
}

TEST_F(VideoAndMusicTest, RadioPagePlaysTheProgrammeWhenTapped) {
  startSampleService();
  auto screen = open();
  auto radio = showRadio(*screen);
  shoot("video-tab-radio.png");
  EXPECT_EQ(radio->activeMediaView(), nullptr) << "nothing plays before a tap";
  auto media = tapProgramme(*radio);
  ASSERT_TRUE(media);
  // The player plays the sample service's live.wav, the element on the radio page.
  EXPECT_EQ(media->player()->currentItem()->URL()->absoluteString().utf8(), service->baseURL() + "/media/radio/live.wav");
  // Waits for the status to leave Unknown, then requires ReadyToPlay rather than Failed.
  ASSERT_TRUE(RunLoopDriver::runUntil([&] { return media->player()->status() != ui::MediaPlayerStatus::Unknown; }, 10));
  EXPECT_EQ(media->player()->status(), ui::MediaPlayerStatus::ReadyToPlay);
  // A duration whose timescale is 0 is not known yet, so the wait comes before its seconds are
  // read; the clip is about 20 s long.
  ASSERT_TRUE(RunLoopDriver::runUntil([&] { return media->player()->currentItem()->duration().timescale != 0; }, 10));
  EXPECT_NEAR(ui::MediaTimeGetSeconds(media->player()->currentItem()->duration()), 20, 0.2);
  // Two seconds of virtual time move playback to 2 s within 0.05 s: playback follows the virtual
  // clock.
  RunLoopDriver::advance(2);
  EXPECT_NEAR(ui::MediaTimeGetSeconds(media->player()->currentTime()), 2, 0.05);
  media->player()->pause();
}

// The radio's audio control, once tapped, draws what it does: a pause mark and the time while
// it plays, a play mark and the time it stopped at once a tap pauses it; a third tap goes on
// from there in the same player.
TEST_F(VideoAndMusicTest, RadioControlShowsPlayingAndTimeAndPausesOnASecondTap) {
  startSampleService();
  auto screen = open();
  auto radio = showRadio(*screen);
  auto media = tapProgramme(*radio);
  ASSERT_TRUE(media);
  auto player = media->player();
  ASSERT_TRUE(RunLoopDriver::runUntil([&] { return player->currentItem()->duration().timescale != 0; }, 10));
  RunLoopDriver::advance(2);
  // The media view's bounds in window coordinates, the same space as host taps and compositor
  // pixels.
  gfx::Rect box = media->convertRectToView(media->bounds(), nullptr);
  ASSERT_EQ(box.size.height, 40);
  // The button sits at the left end of the bar, where the page drew its play mark.
  const gfx::Point button{box.origin.x + 22, box.origin.y + box.size.height / 2};

  auto& frame = host.compositor();
  const double scale = frame.scale();
  // Reads the pixel at point (x, y) scaled by the compositor's scale and averages its low three
  // bytes as colour channels, giving 0 to 255. For example, 0x00FF8000 gives (255 + 128 + 0) / 3 =
  // 127.
  auto grey = [&](double x, double y) {
    uint32_t p = frame.pixelAt(static_cast<size_t>(x * scale), static_cast<size_t>(y * scale));
    return (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
  };
  // Samples each point centre inside the box and returns the share whose grey is below 40. Under
  // 0.3 means the control is not mostly black.
  auto darkShare = [&] {
    size_t dark = 0, all = 0;
    for (double y = box.origin.y + 0.5; y < gfx::RectGetMaxY(box); y += 1)
      for (double x = box.origin.x + 0.5; x < gfx::RectGetMaxX(box); x += 1, ++all) dark += grey(x, y) < 40;
    return static_cast<double>(dark) / static_cast<double>(all);
  };
  // The text of the first label found depth first under the media view. A label with empty text
  // gives "", so the search moves on to the next sibling.
  auto timeShown = [&]() -> std::string {
    std::function<std::string(const Ref<ui::View>&)> find = [&](const Ref<ui::View>& v) -> std::string {
      if (auto label = rt::as<ui::Label>(v)) return label->text().utf8();
      for (const auto& sub : v->subviews())
        if (auto text = find(sub); !text.empty()) return text;
      return "";
    };
    return find(media);
  };

  host.renderFrame();
  shoot("video-tab-radio-playing.png");
  EXPECT_LT(darkShare(), 0.3) << "the control is a black box";
  EXPECT_GT(player->rate(), 0);
  // The middle of the button lies between the two bars of a pause mark (light), and 3 points to
  // its left lies on the left bar (dark).
  EXPECT_GT(grey(button.x, button.y), 200) << "a pause mark: light between its two bars";
  EXPECT_LT(grey(button.x - 3, button.y), 100) << "a pause mark: its left bar";
  EXPECT_EQ(timeShown(), "0:02 / 0:20");

  host.tap(button);
  // After the pausing tap, two more seconds of clock leave the time at 2 s and the rate at 0.
  RunLoopDriver::advance(2);
  host.renderFrame();
  shoot("video-tab-radio-paused.png");
  EXPECT_EQ(radio->activeMediaView(), media) << "the tap stays with the control";
  EXPECT_EQ(player->rate(), 0);
  EXPECT_NEAR(ui::MediaTimeGetSeconds(player->currentTime()), 2, 0.05);
  EXPECT_LT(grey(button.x, button.y), 100) << "a play mark: the triangle covers the middle";
  EXPECT_EQ(timeShown(), "0:02 / 0:20");
  EXPECT_LT(darkShare(), 0.3);

  host.tap(button);
  RunLoopDriver::advance(1);
  host.renderFrame();
  EXPECT_EQ(radio->activeMediaView(), media);
  EXPECT_GT(player->rate(), 0);
  // The third tap resumes from 2 s, so one second later the time reads 3 s in the same player.
  EXPECT_NEAR(ui::MediaTimeGetSeconds(player->currentTime()), 3, 0.05);
  EXPECT_EQ(timeShown(), "0:03 / 0:20");
  EXPECT_GT(grey(button.x, button.y), 200);
  player->pause();
}

// A sound output that cannot be opened (one named in KD_AUDIO_OUTPUT with no device behind it):
// the control says the programme cannot play, and a tap starts nothing.
TEST_F(VideoAndMusicTest, RadioControlSaysWhenTheSoundCannotPlay) {
  // Puts KD_AUDIO_OUTPUT back to its earlier value, or unsets it, when the test leaves by any
  // path. A failed ASSERT also returns, and this destructor still runs.
  struct Restore {
    std::optional<std::string> value;
    ~Restore() {
      if (value) setenv("KD_AUDIO_OUTPUT", value->c_str(), 1);
      else unsetenv("KD_AUDIO_OUTPUT");
    }
  } restore;
  // Copied into a std::string before setenv, which may overwrite the storage getenv pointed to.
  if (const char* before = std::getenv("KD_AUDIO_OUTPUT")) restore.value = before;
  setenv("KD_AUDIO_OUTPUT", "no-such-output", 1);
  startSampleService();
  auto screen = open();
  auto radio = showRadio(*screen);
  auto media = tapProgramme(*radio);
  ASSERT_TRUE(media);
  auto player = media->player();
  // With no device behind the named output, the player ends in Failed instead of ReadyToPlay.
  ASSERT_TRUE(RunLoopDriver::runUntil([&] { return player->status() == ui::MediaPlayerStatus::Failed; }, 10));
  host.renderFrame();
  shoot("video-tab-radio-cannot-play.png");
  std::function<std::string(const Ref<ui::View>&)> shown = [&](const Ref<ui::View>& v) -> std::string {
    if (auto label = rt::as<ui::Label>(v)) return label->text().utf8();
    for (const auto& sub : v->subviews())
      if (auto text = shown(sub); !text.empty()) return text;
    return "";
  };
  EXPECT_EQ(shown(media), "Cannot play");
  gfx::Rect box = media->convertRectToView(media->bounds(), nullptr);
  // The same point as the play button in the playing test, 22 points in from the left and halfway
  // down.
  host.tap({box.origin.x + 22, box.origin.y + box.size.height / 2});
  RunLoopDriver::advance(1);
  EXPECT_EQ(radio->activeMediaView(), media);
  EXPECT_EQ(player->status(), ui::MediaPlayerStatus::Failed);
  EXPECT_EQ(ui::MediaTimeGetSeconds(player->currentTime()), 0);
  EXPECT_EQ(shown(media), "Cannot play");
}

TEST_F(VideoAndMusicTest, FailedListsEndTheFooterAndLeaveTheRowsAlone) {
  // Each failure mode gets a fresh service and screen. The root is dropped and the service stopped
  // at the end of each pass, so the next pass starts another.
  for (auto mode : {sample::FailMode::Errors, sample::FailMode::Malformed}) {
    SCOPED_TRACE(static_cast<int>(mode));
    sample::ServiceOptions options;
    options.failMode = mode;
    startSampleService(options);
    // Taken before open() so errors from the previous pass are not counted: each failed first load
    // adds exactly one message.
    size_t before = shownErrors().size();
    auto screen = open();
    EXPECT_TRUE(screen->modelArray().empty());
    ASSERT_EQ(shownErrors().size(), before + 1);
    EXPECT_EQ(shownErrors().back(), "网络错误,稍后再试!");
    window->setRootViewController(nullptr);
    ui::Transaction::flush();
    service->stop();
  }

  // A pull-up that fails keeps the rows and leaves an idle footer that can try again.
  startSampleService();
  auto screen = open();
  ASSERT_EQ(screen->modelArray().size(), 10u);
  auto table = screen->videoTable(0);
  // Stopping the service after the first page makes the pull-up fail. The 10 rows stay, and the
  // same footer stays attached and idle so it can try again.
  service->stop();
  auto footer = attachedFooter(*table);
  ASSERT_NE(footer, nullptr);
  footer->beginRefreshing();
  settle();
  EXPECT_EQ(screen->modelArray().size(), 10u);
  EXPECT_FALSE(footer->isRefreshing());
  EXPECT_EQ(attachedFooter(*table), footer);
  EXPECT_EQ(shownErrors().back(), "网络错误,稍后再试!");
}

TEST_F(VideoAndMusicTest, NetworkKindDecidesWhetherATapPlays) {
  startSampleService();
  auto screen = open();
  // A busy machine can start the list's request after the first settle has looked.
  RunLoopDriver::runUntil([&] { return screen->modelArray().size() >= 3; }, 60);
  ASSERT_GE(screen->modelArray().size(), 3u);
  const std::string stream = screen->modelArray()[2]->httpStreamUrl.utf8();

  // Not reachable: the message, no player.
  setStatus(0, Status::NotReachable);
  tapRow(*screen, 0, 2);
  EXPECT_EQ(screen->presentedViewController(), nullptr);
  auto hud = widgets::PHProgressHUD::sharedView();
  EXPECT_EQ(hud->stringLabel()->text().utf8(), KDVideoAndMusicViewController::kNoNetworkMessage);
  EXPECT_EQ(shownAlert(widgets::QPPopupWindow::sharedWindow()), nullptr);

  // The mobile network asks first: "取消" leaves the screen as it was, "确定" plays.
  setStatus(sys::kReachabilityFlagsReachable | sys::kReachabilityFlagsIsWWAN, Status::ReachableViaWWAN);
  // Choice 1 is the second action, "取消", which presents nothing. Choice 0, "确定", presents the
  // player. Cancelling first means only the last pass has presented what is checked after the
  // loop.
  for (int64_t choice : {1, 0}) {
    SCOPED_TRACE(choice);
    tapRow(*screen, 0, 2);
    RunLoopDriver::advance(0.5);
    auto alert = shownAlert(widgets::QPPopupWindow::sharedWindow());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel->text().utf8(), "提示");
    EXPECT_EQ(alert->detailLabel->text().utf8(), "您当前使用非wifi环境,继续播放?");
    ASSERT_EQ(alert->actionItems.size(), 2u);
    EXPECT_EQ(alert->actionItems[0]->title.utf8(), "确定");
    EXPECT_EQ(alert->actionItems[1]->title.utf8(), "取消");
    if (choice == 1) shoot("video-tab-question.png");
    alert->actionButton(choice);
    RunLoopDriver::advance(1);
    EXPECT_FALSE(alert->visible());
  }
  auto player = rt::as<app::KDVideoWebPlayViewController>(screen->presentedViewController());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->videoUrl().utf8(), stream);
  screen->dismissViewControllerAnimated(false);
  RunLoopDriver::advance(1);

  // Wi-Fi plays at once, with the row's address.
  setStatus(sys::kReachabilityFlagsReachable, Status::ReachableViaWiFi);
  tapRow(*screen, 0, 2);
  RunLoopDriver::advance(1);
  EXPECT_EQ(shownAlert(widgets::QPPopupWindow::sharedWindow()), nullptr);
  player = rt::as<app::KDVideoWebPlayViewController>(screen->presentedViewController());
  ASSERT_TRUE(player);
  EXPECT_EQ(player->videoUrl().utf8(), stream);
  screen->dismissViewControllerAnimated(false);
  RunLoopDriver::advance(1);

  // A row the shared list no longer has (the other table still showing more) opens nothing.
  tapRow(*screen, 1, 15);
  RunLoopDriver::advance(1);
  EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(VideoAndMusicTest, RowsLayThePictureUnderTheTitleAndDate) {
  startSampleService();
  auto screen = open();
  auto table = screen->videoTable(0);
  table->layoutIfNeeded();
  const double w = ui::Screen::mainScreen()->bounds().size.width;
  // For a 375-point screen: (375 − 10) / 5 × 3 + 45 = 219 + 45 = 264.
  EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(fd::IndexPath::indexPathForRow(0, 0)).size.height,
                   (w - 10) / 5 * 3 + 45);
  auto cell = rt::as<app::KDVideoCell>(table->cellForRowAtIndexPath(fd::IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  cell->layoutIfNeeded();
  const double bottom = cell->contentView()->bounds().size.height;
  gfx::Rect icon = cell->icon()->frame();
  // The picture spans the full width at a 5:3 ratio (375 × 225 on a 375-point screen) and ends at
  // the cell's bottom.
  EXPECT_EQ(icon.size, (gfx::Size{w, w / 5 * 3}));
  EXPECT_DOUBLE_EQ(icon.origin.y + icon.size.height, bottom);
  EXPECT_EQ(cell->blackView()->frame(), icon);
  gfx::Rect play = cell->playView()->frame();
  EXPECT_EQ(play.size, (gfx::Size{42, 42}));
  // The 42-point play mark is centred vertically on the picture: its top plus 21 is the picture's
  // middle.
  EXPECT_DOUBLE_EQ(play.origin.y + 21, icon.origin.y + icon.size.height / 2);
  EXPECT_EQ(cell->separatorView()->frame(), (gfx::Rect{{0, bottom - 10}, {w, 10}}));
  EXPECT_DOUBLE_EQ(cell->time()->frame().origin.y, 10);
  EXPECT_DOUBLE_EQ(cell->time()->frame().origin.x + cell->time()->frame().size.width, w - 10);
  EXPECT_LE(cell->title()->frame().origin.x + cell->title()->frame().size.width,
            cell->timeIcon()->frame().origin.x - 10 + 1e-9);
  EXPECT_EQ(cell->title()->text(), screen->modelArray()[0]->title);
  // The date label shows the record's date cut to its first ten characters.
  EXPECT_EQ(cell->time()->text().utf8(), screen->modelArray()[0]->date.substringToIndex(10).utf8());

  // Dates shorter than ten characters are shown whole; the same record changes nothing.
  auto record = rt::make<app::KDAPPVideoModel>();
  // Eight characters, under the ten the label keeps, so it is shown whole.
  record->date = "2016-3-1";
  record->title = "短";
  auto lone = rt::make<app::KDVideoCell>(ui::TableViewCellStyle::Default, rt::String("Identifier"));
  lone->setFrame({{0, 0}, {w, 300}});
  lone->setModel(record);
  lone->layoutIfNeeded();
  EXPECT_EQ(lone->time()->text().utf8(), "2016-3-1");
  // A record with no picture still gets an image, the placeholder.
  EXPECT_TRUE(lone->icon()->image()) << "no picture: the placeholder";
}

// However long the title, the date and its clock are shown whole beside it and the title is
// cut short, in a row of its own and in the list's rows, which the table reuses.
TEST_F(VideoAndMusicTest, ALongTitleGivesWayToTheDate) {
  const double w = ui::Screen::mainScreen()->bounds().size.width;
  // Checks that the date is at least its natural width and inside the screen, and that the clock
  // is its natural size, ending 10 points before the date. The title must start at 20 and end at
  // least 10 points before the clock; 1e-9 absorbs floating rounding. Returns the title's width.
  auto showsDateWhole = [w](app::KDVideoCell& cell, const std::string& what) {
    gfx::Rect time = cell.time()->frame(), clock = cell.timeIcon()->frame(), title = cell.title()->frame();
    EXPECT_GE(time.size.width, cell.time()->intrinsicContentSize().width - 1e-9) << what;
    EXPECT_GE(time.origin.x, 0) << what;
    EXPECT_LE(time.origin.x + time.size.width, w + 1e-9) << what;
    EXPECT_EQ(clock.size, cell.timeIcon()->intrinsicContentSize()) << what;
    EXPECT_DOUBLE_EQ(clock.origin.x + clock.size.width, time.origin.x - 10) << what;
    EXPECT_DOUBLE_EQ(title.origin.x, 20) << what;
    EXPECT_LE(title.origin.x + title.size.width, clock.origin.x - 10 + 1e-9) << what;
    return title.size.width;
  };

  struct Case {
    const char* title;
    const char* date;
    // When true, the title must come out more than 1 point narrower than its natural width; when
    // false, exactly its natural width.
    bool cut;  // the title does not fit beside the date
  } cases[] = {
      {"短", "2016-3-1", false},
      {"禾岚新闻联播：城东菜市场改造完工，早市摊位今起恢复营业并延长开放时间", "2026-12-11 08:30:00", true},
      {"A feature about the district's night market, its stalls and the people who run them",
       "2026-12-11", true},
  };
  for (const auto& c : cases) {
    auto record = rt::make<app::KDAPPVideoModel>();
    record->title = c.title;
    record->date = c.date;
    auto cell = rt::make<app::KDVideoCell>(ui::TableViewCellStyle::Default, rt::String("Identifier"));
    // The same height the list gives its rows, so the single cell lays out as a row in the table
    // would.
    cell->setFrame({{0, 0}, {w, (w - 10) / 5 * 3 + 45}});
    cell->setModel(record);
    cell->layoutIfNeeded();
    double titleWidth = showsDateWhole(*cell, c.title);
    double wanted = cell->title()->intrinsicContentSize().width;
    if (c.cut) EXPECT_LT(titleWidth, wanted - 1) << c.title;
    else EXPECT_DOUBLE_EQ(titleWidth, wanted) << c.title;
  }

  // The list's own rows, their titles long.
  startSampleService();
  auto screen = open();
  auto table = screen->videoTable(0);
  table->layoutIfNeeded();
  int rows = 0;
  for (const auto& visible : table->visibleCells()) {
    auto cell = rt::as<app::KDVideoCell>(visible);
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    // Checks the visible rows, which the table reuses, and names each failure by row and title.
    showsDateWhole(*cell, "row " + std::to_string(rows++) + ": " + cell->title()->text().utf8());
  }
  EXPECT_GE(rows, 2);
}

TEST_F(VideoAndMusicTest, WebPlayerPlaysTheStreamOnATapAndGoesBack) {
  startSampleService();
  auto screen = open();
  // On Wi-Fi the tap presents the player at once, with no question.
  setStatus(sys::kReachabilityFlagsReachable, Status::ReachableViaWiFi);
  tapRow(*screen, 0, 2);
  RunLoopDriver::advance(1);
  auto player = rt::as<app::KDVideoWebPlayViewController>(screen->presentedViewController());
  ASSERT_TRUE(player);
  auto web = player->ixWebView();
  ASSERT_TRUE(RunLoopDriver::runUntil([&] { return !web->isLoading(); }, 20));
  RunLoopDriver::runUntilIdle();
  // On the 375 × 667 screen the web view fills everything below the top 64 points.
  EXPECT_EQ(web->frame(), (gfx::Rect{{0, 64}, {375, 667 - 64}}));
  EXPECT_TRUE(web->mediaPlaybackRequiresUserAction());
  EXPECT_EQ(web->activeMediaView(), nullptr) << "playback waits for the user";
  EXPECT_EQ(web->request()->URL()->absoluteString(), player->videoUrl());
  // Every navigation is allowed.
  EXPECT_EQ(player->webViewShouldStartLoadWithRequest(*web, web->request(), ui::WebViewNavigationType::LinkClicked),
            std::optional<bool>(true));

  // Halfway across the 375-point width, 100 points into the web view, where the page's video sits;
  // nothing plays before this tap.
  host.tap({187, 64 + 100});
  auto media = web->activeMediaView();
  ASSERT_TRUE(media);
  ASSERT_TRUE(RunLoopDriver::runUntil([&] { return media->playerLayer()->isReadyForDisplay(); }, 10));
  EXPECT_EQ(media->player()->status(), ui::MediaPlayerStatus::ReadyToPlay);
  EXPECT_GT(media->player()->rate(), 0);
  RunLoopDriver::advance(1);
  // One second of virtual clock moves playback to about 1 s.
  EXPECT_NEAR(ui::MediaTimeGetSeconds(media->player()->currentTime()), 1, 0.05);
  host.renderFrame();
  shoot("video-web-player.png");
  media->player()->pause();

  player->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  RunLoopDriver::advance(1);
  EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(VideoAndMusicTest, WebPlayerWithABadAddressStaysBlackAndGoesBack) {
  startSampleService();
  auto root = rt::make<ui::ViewController>();
  window->setRootViewController(root);
  // An empty address and a loopback address with nothing behind it. Neither may start media or
  // leave the network activity indicator on, and the back button must still dismiss.
  for (const char* address : {"", "http://127.0.0.1:1/none.mp4"}) {
    SCOPED_TRACE(address);
    auto player = rt::make<app::KDVideoWebPlayViewController>();
    player->setVideoUrl(address);
    root->presentViewController(player, false);
    // The wait's result is not checked; the EXPECT that follows reports a load that never ended.
    RunLoopDriver::runUntil([&] { return !player->ixWebView()->isLoading(); }, 20);
    RunLoopDriver::runUntilIdle();
    EXPECT_FALSE(player->ixWebView()->isLoading());
    EXPECT_EQ(player->ixWebView()->activeMediaView(), nullptr);
    EXPECT_FALSE(ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
    player->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    RunLoopDriver::advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }
}

TEST_F(VideoAndMusicTest, AnEmptyFirstPageEmptiesTheListAndTakesTheFooterAway) {
  startSampleService();
  auto screen = open();
  ASSERT_EQ(screen->modelArray().size(), 10u);
  auto table = screen->videoTable(0);
  ASSERT_NE(attachedFooter(*table), nullptr);

  // From here the list's request goes to the scripted server, which answers with no rows and
  // totalPage 0.
  startScriptedServer();
  testsupport::Reply empty;
  empty.contentType = "application/json";
  empty.body = R"({"rows":[],"page":{"currPage":1,"totalPage":0,"pageSize":10}})";
  scripted->route("/mas/front/appList.jsp", empty);
  // The news page shown again: category "1" from page 1.
  screen->rootScrollViewDidSelectAtIndex(*screen->cursor()->rootScrollView(), 0);
  settle();
  EXPECT_TRUE(screen->modelArray().empty());
  EXPECT_EQ(table->numberOfRowsInSection(0), 0);
  EXPECT_EQ(attachedFooter(*table), nullptr);
  auto hud = widgets::PHProgressHUD::sharedView();
  EXPECT_FALSE(hud->superview() && hud->alpha() > 0) << "the loading display is dismissed";
  EXPECT_TRUE(shownErrors().empty());
  // Exactly one request reached the scripted server: the reload asked once and did not page
  // further.
  ASSERT_EQ(scripted->requestCount(), 1u);
}

}  // namespace
