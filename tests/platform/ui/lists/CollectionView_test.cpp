/*
 * Tests a collection view with a flow layout: recycling of cells during scrolling, section headers
 * as supplementary views, tap selection (including inside a table row and right after a reload),
 * reload reports to a hook, scroll-to-item positions, paging and exceptions on misuse. Items
 * serves as both data source and delegate. It records each cell object it is handed and each
 * selection, in the order they arrive. Before each test the fixture opens a 320x480 key window on
 * a virtual clock, and afterwards it resets the application and the driver. makeGrid sets up the
 * layout, registers the cell and header classes, attaches the view to the window and lays it out,
 * so cells exist before any check.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/runtime/Exception.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/ListReloadHook.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/input/TouchInput.h"
#include "platform/ui/view/Window.h"

using namespace ui;

namespace {

// Section 0 unless given, so item(7) is the eighth item of the first section.
Ref<fd::IndexPath> item(uint64_t i, uint64_t s = 0) { return fd::IndexPath::indexPathForItem(i, s); }

// Counts prepareForReuse calls, which shows whether a cell object was recycled rather than newly
// made.
class CountingCell : public CollectionViewCell {
  RT_CLASS(CountingCell, CollectionViewCell)
 public:
  int reuses = 0;
  void prepareForReuse() override {
    CollectionViewCell::prepareForReuse();
    ++reuses;
  }
};
RT_IMPLEMENT(CountingCell) {}

class Items : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
 public:
  std::vector<int64_t> sections{100};
  bool headers = false;
  // Holds distinct cell objects, so a recycled cell handed out again adds nothing to the set.
  std::set<const CollectionViewCell*> seen;
  std::vector<std::pair<int64_t, int64_t>> selections;
  int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t s) override {
    return sections[static_cast<size_t>(s)];
  }
  std::optional<int64_t> numberOfSectionsInCollectionView(CollectionView&) override {
    return static_cast<int64_t>(sections.size());
  }
  Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv, const Ref<fd::IndexPath>& ip) override {
    auto cell = cv.dequeueReusableCellWithReuseIdentifier("Item", ip);
    seen.insert(cell.get());
    return cell;
  }
  std::optional<Ref<CollectionReusableView>> collectionViewViewForSupplementaryElementOfKind(
      CollectionView& cv, const rt::String& kind, const Ref<fd::IndexPath>& ip) override {
    // With headers off, returning nullopt gives no view for the section.
    if (!headers) return std::nullopt;
    return cv.dequeueReusableSupplementaryViewOfKind(kind, "Head", ip);
  }
  void collectionViewDidSelectItemAtIndexPath(CollectionView&, const Ref<fd::IndexPath>& ip) override {
    selections.push_back({static_cast<int64_t>(ip->section()), static_cast<int64_t>(ip->item())});
  }
};

class CollectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd::RunLoopDriver::useVirtualClock();
    window = rt::make<Window>(gfx::RectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    items = std::make_shared<Items>();
  }
  void TearDown() override {
    Application::sharedApplication()->resetForTesting();
    fd::RunLoopDriver::reset();
  }
  Ref<CollectionView> makeGrid(gfx::Rect frame, CollectionViewScrollDirection d, gfx::Size itemSize, double spacing) {
    auto layout = rt::make<CollectionViewFlowLayout>();
    layout->setScrollDirection(d);
    layout->setItemSize(itemSize);
    layout->setMinimumLineSpacing(spacing);
    layout->setMinimumInteritemSpacing(spacing);
    auto cv = rt::make<CollectionView>(frame, layout);
    cv->registerClassForCellWithReuseIdentifier<CountingCell>("Item");
    cv->registerClassForSupplementaryViewOfKind<CollectionReusableView>(CollectionElementKindSectionHeader(), "Head");
    cv->setDataSource(items);
    cv->setDelegate(items);
    window->addSubview(cv);
    // The view is in the window before the layout pass, so the first screen of cells exists when
    // makeGrid returns.
    cv->layoutIfNeeded();
    return cv;
  }
  static std::vector<uint64_t> visibleItems(CollectionView& cv) {
    std::vector<uint64_t> out;
    for (auto& ip : cv.indexPathsForVisibleItems()) out.push_back(ip->item());
    return out;
  }
  Ref<Window> window;
  std::shared_ptr<Items> items;
};

}  // namespace

TEST_F(CollectionViewTest, ScrolledOutCellsComeBackForTheItemsScrollingIn) {
  // Four 100 x 100 items a line (80-point lines with no spacing would not be square; keep it
  // simple: 80 x 80, four a line, six lines a screen).
  auto cv = makeGrid(gfx::RectMake(0, 0, 320, 480), CollectionViewScrollDirection::Vertical, {80, 80}, 0);
  // 320 / 80 gives 4 items to a line and 480 / 80 gives 6 lines, so 24 cells are visible. The 100
  // items need 25 lines, 2,000 points in all.
  EXPECT_EQ(cv->visibleCells().size(), 24u);
  EXPECT_EQ(cv->contentSize(), gfx::SizeMake(320, 25 * 80));
  std::set<const CollectionViewCell*> firstScreen = items->seen;

  cv->setContentOffset({0, 160});  // two lines out, two in
  EXPECT_EQ(visibleItems(*cv).front(), 8u);
  EXPECT_EQ(visibleItems(*cv).back(), 31u);
  EXPECT_EQ(items->seen, firstScreen) << "the incoming items use the outgoing cells";
  auto incoming = cv->cellForItemAtIndexPath(item(30));
  ASSERT_TRUE(incoming);
  EXPECT_EQ(static_cast<CountingCell&>(*incoming).reuses, 1);
  EXPECT_EQ(incoming->frame(), gfx::RectMake(160, 7 * 80, 80, 80));
  EXPECT_EQ(cv->indexPathForCell(incoming.get())->item(), 30u);

  // Steps of 90 from 0 up to 1,520, the largest offset (2,000 - 480). Throughout, the number of
  // distinct cells stays bounded.
  for (double y = 0; y <= 25 * 80 - 480; y += 90) cv->setContentOffset({0, y});
  EXPECT_LE(items->seen.size(), 32u);
  size_t cellViews = 0;
  // Counting cell subviews shows that recycled cells waiting for reuse are not left in the view
  // hierarchy.
  for (auto& v : cv->subviews()) cellViews += rt::as<CollectionViewCell>(v) ? 1 : 0;
  EXPECT_EQ(cellViews, cv->visibleCells().size());
}

TEST_F(CollectionViewTest, HeadersAreSupplementaryViewsThatShowAndReuse) {
  // Three sections of 8 items, two lines each.
  items->sections = {8, 8, 8};
  items->headers = true;
  auto cv = makeGrid(gfx::RectMake(0, 0, 320, 200), CollectionViewScrollDirection::Vertical, {80, 80}, 0);
  auto layout = rt::as<CollectionViewFlowLayout>(cv->collectionViewLayout());
  // A width of 0 still gives headers the full 320-point width in a vertical layout, as the frame
  // check below expects.
  layout->setHeaderReferenceSize({0, 40});
  cv->layoutIfNeeded();
  auto headerViews = [&] {
    std::map<double, const View*> byTop;
    for (auto& v : cv->subviews()) {
      // Cells are reusable views too, so headers are told apart as reusable views that are not
      // cells.
      if (rt::as<CollectionReusableView>(v) && !rt::as<CollectionViewCell>(v)) {
        EXPECT_EQ(v->frame().size, gfx::SizeMake(320, 40));
        byTop[v->frame().origin.y] = v.get();
      }
    }
    return byTop;
  };
  auto first = headerViews();
  ASSERT_EQ(first.size(), 1u);
  // The view is 200 high and section 1's header starts at 200, so at offset 0 only section 0's
  // header shows.
  EXPECT_EQ(first.begin()->first, 0);
  // Sections are 40 + 2 x 80 = 200 high: at 230 the headers of sections 1 and 2 show, one of
  // them in the view section 0's header gave up.
  cv->setContentOffset({0, 230});
  auto now = headerViews();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now.begin()->first, 200);
  EXPECT_EQ(std::next(now.begin())->first, 400);
  EXPECT_TRUE(now.begin()->second == first.begin()->second || std::next(now.begin())->second == first.begin()->second);
  // "Head" is registered only for the header kind, so dequeuing it as a footer throws.
  EXPECT_THROW(cv->dequeueReusableSupplementaryViewOfKind(CollectionElementKindSectionFooter(), "Head", item(0)),
               rt::Exception);
}

TEST_F(CollectionViewTest, TapsSelectItems) {
  auto cv = makeGrid(gfx::RectMake(0, 100, 320, 300), CollectionViewScrollDirection::Vertical, {80, 80}, 0);
  TouchInput input(window);
  input.tap({250, 100 + 80 + 40});  // line 1, column 3
  EXPECT_EQ(items->selections, (std::vector<std::pair<int64_t, int64_t>>{{0, 7}}));
  ASSERT_EQ(cv->indexPathsForSelectedItems().size(), 1u);
  EXPECT_EQ(cv->indexPathsForSelectedItems()[0]->item(), 7u);
  EXPECT_TRUE(cv->cellForItemAtIndexPath(item(7))->isSelected());
  // The point (10, 10) in the view is item 0. Selecting it deselects item 7, leaving a single
  // selection.
  input.tap({10, 110});
  EXPECT_FALSE(cv->cellForItemAtIndexPath(item(7))->isSelected());
  EXPECT_EQ(cv->indexPathsForSelectedItems()[0]->item(), 0u);
  cv->setAllowsSelection(false);
  // With selection disabled the tap reaches no delegate, so only the two earlier selections are
  // recorded.
  input.tap({90, 110});
  EXPECT_EQ(items->selections.size(), 2u);
}

namespace {

/// Three rows of 100 points; the middle one holds a strip.
struct StripRows : TableViewDataSource, TableViewDelegate {
  Ref<CollectionView> strip;
  int rowsSelected = 0;
  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return 3; }
  Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const Ref<fd::IndexPath>& ip) override {
    auto cell = rt::make<TableViewCell>(TableViewCellStyle::Default, "Row");
    // Only row 1 receives the strip, placed in its content view.
    if (ip->row() == 1) cell->contentView()->addSubview(strip);
    return cell;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const Ref<fd::IndexPath>&) override { return 100; }
  void tableViewDidSelectRowAtIndexPath(TableView&, const Ref<fd::IndexPath>&) override { ++rowsSelected; }
};

/// A table of `rows` in `window`, laid out, its middle row holding `strip`.
Ref<TableView> tableHolding(const Ref<Window>& window, const std::shared_ptr<StripRows>& rows,
                            const Ref<CollectionView>& strip) {
  rows->strip = strip;
  // makeGrid attached the strip to the window, so it is detached before the table puts it in a
  // row.
  strip->removeFromSuperview();
  auto tv = rt::make<TableView>(gfx::RectMake(0, 0, 320, 480), TableViewStyle::Grouped);
  tv->setDataSource(rows);
  tv->setDelegate(rows);
  window->addSubview(tv);
  tv->layoutIfNeeded();
  return tv;
}

}  // namespace

TEST_F(CollectionViewTest, ATapInAStripInsideATableRowSelectsTheItemNotTheRow) {
  auto table = std::make_shared<StripRows>();
  // With 80-point items and 10 points of spacing, item 1 spans x 90..170. The strip sits at y
  // 10..90 within its 100-point row, so rowTop + 50 hits it.
  auto strip = makeGrid(gfx::RectMake(0, 10, 320, 80), CollectionViewScrollDirection::Horizontal, {80, 80}, 10);
  auto tv = tableHolding(window, table, strip);
  double rowTop = tv->rectForRowAtIndexPath(fd::IndexPath::indexPathForRow(1, 0)).origin.y;
  TouchInput input(window);
  input.tap({100, rowTop + 50});  // second strip item (x 90..170)
  EXPECT_EQ(items->selections, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
  EXPECT_EQ(table->rowsSelected, 0);
  // Rows are 100 high, so 50 above row 1's top lands in row 0, which selects the row.
  input.tap({100, rowTop - 50});  // the row above
  EXPECT_EQ(table->rowsSelected, 1);
}

// An answer reloads a list (a picture arriving in a carousel, rows arriving in a table) and the
// finger lands before the next frame has laid the list out: the tap still finds what the frame
// will show under it.
TEST_F(CollectionViewTest, ATapRightAfterAReloadSelectsWhatIsUnderTheFinger) {
  for (bool reloadTheTable : {false, true}) {
    SCOPED_TRACE(reloadTheTable ? "the table reloaded" : "the strip reloaded");
    items->selections.clear();
    auto table = std::make_shared<StripRows>();
    auto strip = makeGrid(gfx::RectMake(0, 10, 320, 80), CollectionViewScrollDirection::Horizontal, {80, 80}, 10);
    auto tv = tableHolding(window, table, strip);
    double rowTop = tv->rectForRowAtIndexPath(fd::IndexPath::indexPathForRow(1, 0)).origin.y;
    // The tap comes right after the reload, before any layout pass has run.
    if (reloadTheTable) tv->reloadData();
    else strip->reloadData();
    TouchInput(window).tap({100, rowTop + 50});  // second strip item
    EXPECT_EQ(items->selections, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
    EXPECT_EQ(table->rowsSelected, 0);
    // Removing the table lets the next iteration build its own table and strip from scratch.
    tv->removeFromSuperview();
  }
}

TEST_F(CollectionViewTest, EveryReloadReportsTheItemCountToTheHook) {
  std::vector<int64_t> heard;
  auto token = ListReloadHook::shared().addObserver([&](ScrollView& list, int64_t n) {
    // Only reports from collection views are kept, since the hook also hears from other lists.
    if (rt::as<CollectionView>(&list)) heard.push_back(n);
  });
  items->sections = {3, 4};
  auto cv = makeGrid(gfx::RectMake(0, 0, 320, 480), CollectionViewScrollDirection::Vertical, {80, 80}, 0);
  // Sections of 3 and 4 items, 7 in all, fit on one screen.
  EXPECT_EQ(cv->visibleCells().size(), 7u);
  items->sections = {10};
  cv->reloadData();
  EXPECT_TRUE(cv->visibleCells().empty());  // until the next layout pass
  cv->layoutIfNeeded();
  EXPECT_EQ(cv->visibleCells().size(), 10u);
  ListReloadHook::shared().removeObserver(token);
  // The observer heard a single report, the count of 10 after reloadData.
  EXPECT_EQ(heard, std::vector<int64_t>{10});
  EXPECT_EQ(ListReloadHook::totalCount(*cv), 10);
}

TEST_F(CollectionViewTest, ScrollToItemRestsWhereThePositionSays) {
  struct Case {
    CollectionViewScrollDirection direction;
    uint64_t item;
    uint64_t position;
    gfx::Point expected;
  };
  // 40 items of 100 x 100 with no spacing in a 300 x 300 view: horizontally three rows of
  // items per column, vertically three items per line.
  const auto Hz = CollectionViewScrollDirection::Horizontal, Vt = CollectionViewScrollDirection::Vertical;
  // Horizontally, item 30 is in column 10 (30 / 3), at x 1,000. Centring subtracts (300 - 100) / 2
  // to give 900, and right alignment gives 1,000 + 100 - 300 = 800. Item 39's column 13 is capped
  // at 1,400 - 300 = 1,100, and item 0 aligned to the bottom would need -200, which is clamped to
  // 0.
  const std::vector<Case> cases = {
      {Hz, 30, CollectionViewScrollPositionLeft, {1000, 0}},
      {Hz, 30, CollectionViewScrollPositionCenteredHorizontally, {900, 0}},
      {Hz, 30, CollectionViewScrollPositionRight, {800, 0}},
      {Hz, 30, CollectionViewScrollPositionNone, {800, 0}},   // just into view, at the right edge
      {Hz, 39, CollectionViewScrollPositionLeft, {1100, 0}},  // clamped: 14 columns, 1400 wide
      {Vt, 30, CollectionViewScrollPositionTop, {0, 1000}},
      {Vt, 30, CollectionViewScrollPositionCenteredVertically, {0, 900}},
      {Vt, 30, CollectionViewScrollPositionBottom, {0, 800}},
      {Vt, 0, CollectionViewScrollPositionBottom, {0, 0}},  // clamped at the top
  };
  for (const auto& c : cases) {
    items->sections = {40};
    auto cv = makeGrid(gfx::RectMake(0, 0, 300, 300), c.direction, {100, 100}, 0);
    cv->scrollToItemAtIndexPath(item(c.item), c.position, false);
    EXPECT_EQ(cv->contentOffset(), c.expected) << c.item << " position " << c.position;
    // After scrolling, the target item has a cell, so it has been laid out on screen.
    EXPECT_TRUE(cv->cellForItemAtIndexPath(item(c.item)));
    cv->removeFromSuperview();
  }
  auto cv = makeGrid(gfx::RectMake(0, 0, 300, 300), Vt, {100, 100}, 0);
  // Items run from 0 to 39, so index 40 throws.
  EXPECT_THROW(cv->scrollToItemAtIndexPath(item(40), CollectionViewScrollPositionTop, false), rt::Exception);
}

TEST_F(CollectionViewTest, APagedStripSettlesOnAPageAfterADrag) {
  items->sections = {5};
  // Each item is exactly one page, 320x200, so page 1 begins at x 320.
  auto cv = makeGrid(gfx::RectMake(0, 0, 320, 200), CollectionViewScrollDirection::Horizontal, {320, 200}, 0);
  cv->setPagingEnabled(true);
  cv->simulateDragBegan();
  cv->simulateDragChanged({-200, 0});
  cv->simulateDragEnded({-300, 0});
  // Waiting lets the settling motion finish before the final offset is checked.
  TouchInput::wait(2);
  EXPECT_EQ(cv->contentOffset(), gfx::PointMake(320, 0));
  EXPECT_EQ(visibleItems(*cv), std::vector<uint64_t>{1});
}

TEST_F(CollectionViewTest, MisuseGivesClearErrors) {
  // A collection view cannot be made without a layout.
  EXPECT_THROW(rt::make<CollectionView>(gfx::RectMake(0, 0, 10, 10), nullptr), rt::Exception);
  auto cv = makeGrid(gfx::RectMake(0, 0, 320, 480), CollectionViewScrollDirection::Vertical, {80, 80}, 0);
  // Dequeuing a reuse identifier that was never registered throws.
  EXPECT_THROW(cv->dequeueReusableCellWithReuseIdentifier("Unknown", item(0)), rt::Exception);
  // Out-of-range items and points outside the content give null rather than throwing.
  EXPECT_FALSE(cv->cellForItemAtIndexPath(item(99)));
  EXPECT_FALSE(cv->indexPathForItemAtPoint({10, 5000}));
  EXPECT_EQ(cv->indexPathForItemAtPoint({250, 90})->item(), 7u);
}
