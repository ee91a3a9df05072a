// A scroll view whose content or bounds change so that the content's end comes closer than the
// offset: at rest the offset comes back to the new end at once; a finger, a fling, a bounce or
// an animated scroll find the new end themselves; lists reloaded shorter show rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/values/IndexPath.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/view/Window.h"

// A namespace of its own: test programs compile several files as one.
namespace scroll_view_shrinking_reach_test {

using namespace ui;

namespace {

class Scrolls : public ScrollViewDelegate {
 public:
  int count = 0;
  void scrollViewDidScroll(ScrollView&) override { ++count; }
};

class ShrinkingReachTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd::RunLoopDriver::useVirtualClock();
    window = rt::make<Window>(gfx::RectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    Application::sharedApplication()->resetForTesting();
    fd::RunLoopDriver::reset();
  }
  /// A 320x480 view onto content 2000 long (along x when `sideways`), in the window.
  Ref<ScrollView> makeScroll(bool sideways = false) {
    auto s = rt::make<ScrollView>(gfx::RectMake(0, 0, 320, 480));
    s->setContentSize(sideways ? gfx::Size{2000, 480} : gfx::Size{320, 2000});
    window->addSubview(s);
    return s;
  }
  static void settle(ScrollView& s) {
    for (int i = 0; i < 600 && (s.isDecelerating() || s.isScrollAnimating()); ++i)
      fd::RunLoopDriver::advance(1.0 / 60);
  }

  Ref<Window> window;
};

}  // namespace

TEST_F(ShrinkingReachTest, AtRestTheOffsetComesBackToTheNewEnd) {
  struct Case {
    const char* name;
    bool sideways;
    gfx::EdgeInsets inset;
    double offset;
    std::function<void(ScrollView&)> change;
    double expected;  // along the scrolling axis
  };
  const Case cases[] = {
      {"content shorter than the offset", false, {}, 1500, [](ScrollView& s) { s.setContentSize({320, 900}); }, 420},
      {"content shorter than the view", false, {}, 1500, [](ScrollView& s) { s.setContentSize({320, 300}); }, 0},
      {"no content at all", false, {}, 1520, [](ScrollView& s) { s.setContentSize({0, 0}); }, 0},
      {"content shorter, offset still reached", false, {}, 600,
       [](ScrollView& s) { s.setContentSize({320, 1500}); }, 600},
      {"content longer", false, {}, 1500, [](ScrollView& s) { s.setContentSize({320, 3000}); }, 1500},
      {"a refreshing header's inset is kept", false, {54, 0, 0, 0}, 1500,
       [](ScrollView& s) { s.setContentSize({320, 0}); }, -54},
      {"a footer's inset is kept", false, {0, 0, 44, 0}, 1564,
       [](ScrollView& s) { s.setContentSize({320, 900}); }, 464},
      {"the view's frame grows", false, {}, 1520,
       [](ScrollView& s) { s.setFrame(gfx::RectMake(0, 0, 320, 600)); }, 1400},
      {"the view's bounds grow", false, {}, 1520,
       [](ScrollView& s) { s.setBounds(gfx::RectMake(0, 1520, 320, 700)); }, 1300},
      {"the view's frame shrinks", false, {}, 1520,
       [](ScrollView& s) { s.setFrame(gfx::RectMake(0, 0, 320, 300)); }, 1520},
      {"sideways content narrower", true, {}, 1500, [](ScrollView& s) { s.setContentSize({500, 480}); }, 180},
      {"sideways, the view wider", true, {}, 1680,
       [](ScrollView& s) { s.setFrame(gfx::RectMake(0, 0, 400, 480)); }, 1600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = makeScroll(c.sideways);
    auto scrolls = std::make_shared<Scrolls>();
    s->setDelegate(scrolls);
    s->setContentInset(c.inset);
    s->setContentOffset(c.sideways ? gfx::Point{c.offset, 0} : gfx::Point{0, c.offset});
    scrolls->count = 0;
    c.change(*s);
    EXPECT_EQ(c.sideways ? s->contentOffset().x : s->contentOffset().y, c.expected);
    EXPECT_EQ(c.sideways ? s->contentOffset().y : s->contentOffset().x, 0);
    EXPECT_EQ(scrolls->count > 0, c.expected != c.offset) << "scrolls heard: " << scrolls->count;
    s->removeFromSuperview();
  }

  // Both ways at once: each axis comes back to its own end.
  auto both = makeScroll();
  both->setContentSize({2000, 2000});
  both->setContentOffset({1500, 1500});
  both->setContentSize({500, 900});
  EXPECT_EQ(both->contentOffset().x, 180);
  EXPECT_EQ(both->contentOffset().y, 420);
}

TEST_F(ShrinkingReachTest, AFingerAFlingOrAnAnimationFindsTheNewEndItself) {
  // A finger holds the content where it is; the release brings it to the new end.
  auto s = makeScroll();
  s->setContentOffset({0, 1500});
  s->simulateDragBegan();
  s->simulateDragChanged({0, -10});
  double held = s->contentOffset().y;
  s->setContentSize({320, 900});
  EXPECT_EQ(s->contentOffset().y, held);
  s->simulateDragEnded({0, 0});
  settle(*s);
  EXPECT_EQ(s->contentOffset().y, 420);
  EXPECT_FALSE(s->isDecelerating());

  // A fling goes on from where it is and comes to rest at the new end.
  s->setContentSize({320, 2000});
  s->setContentOffset({0, 1000});
  s->simulateDragBegan();
  s->simulateDragChanged({0, -20});
  s->simulateDragEnded({0, -2000});
  ASSERT_TRUE(s->isDecelerating());
  fd::RunLoopDriver::advance(1.0 / 60);
  double during = s->contentOffset().y;
  s->setContentSize({320, 700});
  EXPECT_EQ(s->contentOffset().y, during);
  settle(*s);
  EXPECT_EQ(s->contentOffset().y, 220);

  // An animated scroll ends at the new end instead of past it.
  s->setContentSize({320, 2000});
  s->setContentOffset({0, 0});
  s->setContentOffset({0, 1500}, true);
  fd::RunLoopDriver::advance(0.1);
  ASSERT_TRUE(s->isScrollAnimating());
  s->setContentSize({320, 1000});
  settle(*s);
  EXPECT_EQ(s->contentOffset().y, 520);

  // A page settling after a swipe settles on the last page left.
  auto pager = makeScroll(true);
  pager->setPagingEnabled(true);
  pager->setContentSize({3200, 480});
  pager->setContentOffset({2560, 0});
  pager->simulateDragBegan();
  pager->simulateDragChanged({-60, 0});
  pager->simulateDragEnded({-800, 0});
  ASSERT_TRUE(pager->isDecelerating());
  fd::RunLoopDriver::advance(1.0 / 60);
  pager->setContentSize({1600, 480});
  settle(*pager);
  EXPECT_EQ(pager->contentOffset().x, 1280);
}

// Lists reloaded with fewer rows or items while scrolled far down show rows again, at once.
TEST_F(ShrinkingReachTest, ListsReloadedShorterShowTheirRows) {
  struct Rows : TableViewDataSource {
    int64_t count = 200;
    int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return count; }
    Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const Ref<fd::IndexPath>&) override {
      return rt::make<TableViewCell>(TableViewCellStyle::Default, rt::String("row"));
    }
  };
  struct Items : CollectionViewDataSource {
    int64_t count = 200;
    int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t) override { return count; }
    Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv,
                                                                 const Ref<fd::IndexPath>& path) override {
      return cv.dequeueReusableCellWithReuseIdentifier(rt::String("item"), path);
    }
  };
  for (int64_t shorter : {20, 3, 0}) {
    SCOPED_TRACE(shorter);
    auto rows = std::make_shared<Rows>();
    auto table = rt::make<TableView>(gfx::RectMake(0, 0, 320, 480), TableViewStyle::Plain);
    table->setRowHeight(50);
    table->setDataSource(rows);
    window->addSubview(table);
    window->layoutIfNeeded();
    table->setContentOffset({0, 8000});
    rows->count = shorter;
    table->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y, std::max(0.0, 50.0 * static_cast<double>(shorter) - 480));
    EXPECT_EQ(table->visibleCells().size(), static_cast<size_t>(std::min<int64_t>(shorter, 10)));
    table->removeFromSuperview();

    auto items = std::make_shared<Items>();
    auto flow = rt::make<CollectionViewFlowLayout>();
    flow->setItemSize({320, 100});
    flow->setMinimumLineSpacing(0);
    auto grid = rt::make<CollectionView>(gfx::RectMake(0, 0, 320, 480), flow);
    grid->registerClassForCellWithReuseIdentifier<CollectionViewCell>(rt::String("item"));
    grid->setDataSource(items);
    window->addSubview(grid);
    window->layoutIfNeeded();
    grid->setContentOffset({0, 15000});
    items->count = shorter;
    grid->reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(grid->contentOffset().y, std::max(0.0, 100.0 * static_cast<double>(shorter) - 480));
    EXPECT_EQ(grid->visibleCells().size(), static_cast<size_t>(std::min<int64_t>(shorter, 5)));
    grid->removeFromSuperview();
  }
}

}  // namespace scroll_view_shrinking_reach_test
