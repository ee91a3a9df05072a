// Rows and items a list makes while an animation block is collecting appear in place, their
// contents laid out, with no animation on them or anything inside; rows that were already
// showing still move with the block.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/view/ViewAnimation.h"
#include "platform/ui/view/Window.h"

namespace rows_made_in_animation_test {

using namespace ui;

namespace {

// A badge laid out against the cell's right edge, as the list screens' rows do.
gfx::Rect badgeFrame(gfx::Size in) { return gfx::RectMake(in.width - 70, 10, 60, 20); }

class BadgeRow : public TableViewCell {
  RT_CLASS(BadgeRow, TableViewCell)
 public:
  void init(TableViewCellStyle style, const rt::String& id) {
    TableViewCell::init(style, id);
    badge = rt::make<View>(gfx::RectZero);
    contentView()->addSubview(badge);
  }
  void layoutSubviews() override {
    TableViewCell::layoutSubviews();
    badge->setFrame(badgeFrame(contentView()->bounds().size));
  }
  Ref<View> badge;
};
RT_IMPLEMENT(BadgeRow) {}

class BadgeItem : public CollectionViewCell {
  RT_CLASS(BadgeItem, CollectionViewCell)
 public:
  void init(gfx::Rect frame) {
    CollectionViewCell::init(frame);
    badge = rt::make<View>(gfx::RectZero);
    contentView()->addSubview(badge);
  }
  void layoutSubviews() override {
    CollectionViewCell::layoutSubviews();
    badge->setFrame(badgeFrame(bounds().size));
  }
  Ref<View> badge;
};
RT_IMPLEMENT(BadgeItem) {}

class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  int64_t count = 0;
  double height = 100;
  std::vector<rt::String> titles;
  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return count; }
  Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv, const Ref<fd::IndexPath>& ip) override {
    return tv.dequeueReusableCellWithIdentifier("Row", ip);
  }
  std::optional<rt::String> tableViewTitleForHeaderInSection(TableView&, int64_t s) override {
    if (static_cast<size_t>(s) < titles.size()) return titles[static_cast<size_t>(s)];
    return std::nullopt;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const Ref<fd::IndexPath>&) override {
    return height;
  }
};

class Items : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
 public:
  int64_t count = 0;
  int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t) override { return count; }
  Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv, const Ref<fd::IndexPath>& ip) override {
    return cv.dequeueReusableCellWithReuseIdentifier("Item", ip);
  }
};

// Layers in `view`'s tree that carry an animation, by the view's own layer and its sublayers.
size_t animatedLayers(const Layer& layer) {
  size_t n = layer.animationKeys().empty() ? 0 : 1;
  for (auto& s : layer.sublayers()) n += animatedLayers(*s);
  return n;
}

class RowsMadeInAnimationTest : public ::testing::Test {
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
  Ref<Window> window;
};

}  // namespace

// Two ways a block makes rows: a reload whose first layout comes from an animated offset
// change (a refresh header ending in the same turn), and rows growing shorter so that more of
// them show. Rows 0-4 show before the block in the second case and must still animate.
TEST_F(RowsMadeInAnimationTest, TableRowsMadeInsideABlockAreInPlaceAtOnce) {
  struct Case {
    const char* name;
    std::function<void(TableView&, Rows&)> before, inBlock;
    std::set<int64_t> shownBefore;
    size_t rowsAfter;
  };
  const std::vector<Case> cases = {
      {"reload, then an animated offset change",
       [](TableView& t, Rows& r) {
         r.count = 12;
         r.titles = {"Sights"};
         t.reloadData();
       },
       [](TableView& t, Rows&) { t.setContentOffset({0, 30}); }, {}, 5},
      {"rows grow shorter",
       [](TableView& t, Rows& r) {
         r.count = 12;
         t.reloadData();
         t.layoutIfNeeded();
       },
       [](TableView& t, Rows& r) {
         r.height = 50;
         t.beginUpdates();
         t.endUpdates();
       },
       {0, 1, 2, 3, 4}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = std::make_shared<Rows>();
    auto table = rt::make<TableView>(gfx::RectMake(0, 0, 320, 480), TableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier<BadgeRow>("Row");
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    table->layoutIfNeeded();
    c.before(*table, *rows);
    ViewAnimation::animate(0.4, [&] { c.inBlock(*table, *rows); });

    ASSERT_EQ(table->visibleCells().size(), c.rowsAfter);
    for (auto& ip : table->indexPathsForVisibleRows()) {
      SCOPED_TRACE(ip->row());
      auto cell = rt::as<BadgeRow>(table->cellForRowAtIndexPath(ip));
      ASSERT_NE(cell, nullptr);
      if (c.shownBefore.count(static_cast<int64_t>(ip->row()))) {
        EXPECT_FALSE(cell->layer()->animationKeys().empty()) << "a row that showed moves with the block";
        continue;
      }
      EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(ip));
      EXPECT_EQ(cell->badge->frame(), badgeFrame(cell->contentView()->bounds().size));
      EXPECT_EQ(cell->contentView()->bounds().size, cell->bounds().size);
      EXPECT_EQ(animatedLayers(*cell->layer()), 0u);
    }
    if (!rows->titles.empty()) {
      auto header = table->headerViewForSection(0);
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(header->frame().size.height, table->rectForHeaderInSection(0).size.height);
      EXPECT_EQ(animatedLayers(*header->layer()), 0u);
    }
    table->removeFromSuperview();
  }
}

TEST_F(RowsMadeInAnimationTest, CollectionItemsMadeInsideABlockAreInPlaceAtOnce) {
  auto items = std::make_shared<Items>();
  auto layout = rt::make<CollectionViewFlowLayout>();
  layout->setItemSize({150, 150});
  layout->setMinimumLineSpacing(10);
  layout->setMinimumInteritemSpacing(10);
  auto grid = rt::make<CollectionView>(gfx::RectMake(0, 0, 320, 480), layout);
  grid->registerClassForCellWithReuseIdentifier<BadgeItem>("Item");
  grid->setDataSource(items);
  grid->setDelegate(items);
  window->addSubview(grid);
  grid->layoutIfNeeded();

  // Reloaded, then first laid out by an animated offset change: every item is new.
  items->count = 30;
  grid->reloadData();
  ViewAnimation::animate(0.4, [&] { grid->setContentOffset({0, 30}); });
  auto check = [&](const std::set<CollectionViewCell*>& shownBefore) {
    ASSERT_FALSE(grid->visibleCells().empty());
    for (auto& ip : grid->indexPathsForVisibleItems()) {
      SCOPED_TRACE(ip->item());
      auto cell = rt::as<BadgeItem>(grid->cellForItemAtIndexPath(ip));
      ASSERT_NE(cell, nullptr);
      if (shownBefore.count(cell.get())) {
        EXPECT_FALSE(cell->layer()->animationKeys().empty()) << "an item that showed moves with the block";
        continue;
      }
      EXPECT_EQ(cell->frame(), grid->layoutAttributesForItemAtIndexPath(ip)->frame());
      EXPECT_EQ(cell->badge->frame(), badgeFrame(cell->bounds().size));
      EXPECT_EQ(animatedLayers(*cell->layer()), 0u);
    }
  };
  check({});

  // Items grow smaller: those showing move, those that now fit are made in place.
  fd::RunLoopDriver::advance(1);
  std::set<CollectionViewCell*> shown;
  for (auto& cell : grid->visibleCells()) shown.insert(cell.get());
  size_t before = shown.size();
  ViewAnimation::animate(0.4, [&] {
    layout->setItemSize({90, 90});
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
  });
  EXPECT_GT(grid->visibleCells().size(), before);
  check(shown);
}

}  // namespace rows_made_in_animation_test
