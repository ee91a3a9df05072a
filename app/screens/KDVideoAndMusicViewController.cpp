/*
 * Builds the audio-visual tab's channel bar and three pages, then loads the current video page
 * through KDRequest::getVideoList. A page change reaches rootScrollViewDidSelectAtIndex from the
 * bar's container. It is confirmed there, or by waitForRest once a swipe stops, and then goes to
 * showPage, which resets paging and calls refreshData, which calls load. Both video tables read
 * the one modelArray_ and the one paramsModel_, so only the current table may load or page.
 * generation_ drops answers to superseded requests.
 */
#include "app/screens/KDVideoAndMusicViewController.h"

#include <cmath>

#include "app/categories/Color+Category.h"
#include "app/cells/KDReuseIdentifiers.h"
#include "app/cells/KDVideoCell.h"
#include "app/screens/KDVideoWebPlayViewController.h"
#include "app/service/KDRequest.h"
#include "app/service/ServiceConfig.h"
#include "app/utilities/QPUitools.h"
#include "net/http/NKNetworkReachabilityManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLRequest.h"
#include "platform/foundation/values/IndexPath.h"
#include "platform/ui/view/Screen.h"
#include "widgets/popups/QPAlertView.h"
#include "widgets/popups/QPPopupItem.h"
#include "widgets/progress/PHProgressHUD.h"
#include "widgets/refresh/KMRefreshAutoFooter.h"
#include "widgets/refresh/ScrollView+KMRefresh.h"

namespace app {

RT_IMPLEMENT(KDVideoAndMusicViewController) {}

namespace {

// Pages 0 and 1 are video tables and page 2 is the web view. createPageViews pushes them in that
// order, so kRadioPage equals kVideoPages and each index matches the bar's title at that position.
constexpr size_t kVideoPages = 2;
constexpr size_t kRadioPage = 2;
// The video list service's categories, by page.
const char* const kCategories[kVideoPages] = {"1", "8"};

}  // namespace

// Resets to category "1", page 1 and page index 0 before the bar is built, so a later refreshData
// asks for the first category from its start.
void KDVideoAndMusicViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  isPullUp_ = false;
  modelArray_.clear();
  pageViews_.clear();
  paramsModel_ = rt::make<KDVideoParamsModel>();
  paramsModel_->id = kCategories[0];
  paramsModel_->pageNo = 1;
  currentIndex_ = 0;
  // Built with the view, so that the frame first showing the screen has its bar and pages.
  initCBCursor();
}

// The bar is 64 points tall and the pages fill the rest of the view. The nav bar spans the middle
// three quarters, and two 1×16 grey dividers sit at y 34 near its title boundaries. With w 320 the
// bar runs from x 40 to 280 and the dividers sit at about 122.7 and 197.3.
void KDVideoAndMusicViewController::initCBCursor() {
  double w = ui::Screen::mainScreen()->bounds().size.width;
  std::vector<rt::String> titles = {"电视新闻", "专题视频", "907调频"};
  view()->addSubview(rt::make<ui::View>());
  cursor_ = rt::make<widgets::CBCursor>();
  auto me = std::static_pointer_cast<KDVideoAndMusicViewController>(self());
  cursor_->rootScrollView()->setRootScrollViewDelegate(
      std::weak_ptr<widgets::CBRootScrollViewDelegate>(std::static_pointer_cast<widgets::CBRootScrollViewDelegate>(me)));
  cursor_->setFrame({{0, 0}, {w, 64}});
  cursor_->setTitles(titles);
  // setPageViews needs all three pages already in pageViews_.
  createPageViews();
  cursor_->setPageViews(pageViews_);
  cursor_->setRootScrollViewHeight(view()->bounds().size.height - 64);
  cursor_->setTitleNormalColor(customTitleColor());
  cursor_->setTitleSelectedColor(customSelectColor());
  cursor_->setShowSortbutton(false);
  cursor_->setMinFontSize(18);
  cursor_->setMaxFontSize(18);
  auto first = QPUitools::createUIViewForSupeView(*cursor_, customLineGreyColor());
  first->setFrame({{w / 3 + w * 0.0625 - 4, 34}, {1, 16}});
  auto second = QPUitools::createUIViewForSupeView(*cursor_, customLineGreyColor());
  second->setFrame({{2 * w / 3 - w * 0.0625 + 4, 34}, {1, 16}});
  cursor_->setscrollNavBarFrame({{w * 0.125, 20}, {w * 0.75, 44}});
  view()->addSubview(cursor_);
}

// Both tables share this controller as delegate and data source, so every row callback answers
// from the shared modelArray_ whichever table asks. The web view starts loading the radio address
// at once, with kRadioTimeout.
void KDVideoAndMusicViewController::createPageViews() {
  gfx::Rect bounds{{0, 0}, view()->bounds().size};
  auto me = std::static_pointer_cast<KDVideoAndMusicViewController>(self());
  for (size_t i = 0; i < kVideoPages; ++i) {
    auto table = rt::make<ui::TableView>(bounds, ui::TableViewStyle::Grouped);
    table->registerClassForCellReuseIdentifier<KDVideoCell>(kIdentifier);
    table->setSeparatorColor(gfx::Color::clearColor());
    table->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(std::static_pointer_cast<ui::TableViewDelegate>(me)));
    table->setDataSource(std::weak_ptr<ui::TableViewDataSource>(me));
    pageViews_.push_back(table);
  }
  auto web = rt::make<ui::WebView>(bounds);
  web->setScalesPageToFit(true);
  web->setOpaque(false);
  web->setBackgroundColor(gfx::Color::whiteColor());
  web->loadRequest(fd::URLRequest::requestWithURL(fd::URL::URLWithString(ServiceConfig::shared().radioURL()),
                                                  fd::URLRequestCachePolicy::UseProtocolCachePolicy, kRadioTimeout));
  pageViews_.push_back(web);
}

// Null for the radio index, past the video pages, or before createPageViews. load relies on this
// null to skip the radio page.
Ref<ui::TableView> KDVideoAndMusicViewController::videoTable(size_t index) const {
  return index < kVideoPages && index < pageViews_.size() ? rt::as<ui::TableView>(pageViews_[index]) : nullptr;
}

Ref<ui::WebView> KDVideoAndMusicViewController::radioView() const {
  return kRadioPage < pageViews_.size() ? rt::as<ui::WebView>(pageViews_[kRadioPage]) : nullptr;
}

void KDVideoAndMusicViewController::rootScrollViewDidSelectAtIndex(widgets::CBRootScrollView& pages,
                                                                   uint64_t index) {
  // The container names a page as soon as its edge comes into view. The page changes only when
  // it really does: a swipe counts where it comes to rest (a drag that springs back changes
  // nothing), a tapped title at once. The bar's nudge of a point at its first layout is neither.
  if (pages.isDragging() || pages.isDecelerating()) {
    waitForRest();
    return;
  }
  // A page is in view when the offset rounds to it. With width 320, offset 640 gives page 2, and
  // offset 500 (1.5625) also rounds to 2. Otherwise a tapped title counts when the bar's current
  // item has the same tag.
  double width = pages.bounds().size.width;
  bool inView = width > 0 && static_cast<uint64_t>(std::lround(pages.contentOffset().x / width)) == index;
  auto chosen = cursor_ ? cursor_->scrollNavBar()->currectItem() : nullptr;
  bool isChosen = chosen && chosen->tag() == static_cast<int64_t>(index);
  if (!inView && !isChosen) return;
  showPage(index);
}

// Only one check is pending at a time, so repeated calls during a swipe add no timers. Each check
// runs on the main queue after kRestCheckInterval and re-arms while the pages move. It holds the
// controller weakly, so a closed screen ends the chain.
void KDVideoAndMusicViewController::waitForRest() {
  if (waitingForRest_) return;
  waitingForRest_ = true;
  Weak<KDVideoAndMusicViewController> weak = std::static_pointer_cast<KDVideoAndMusicViewController>(self());
  dispatch::mainQueue()->after(kRestCheckInterval, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->waitingForRest_ = false;
    auto pages = me->cursor_ ? me->cursor_->rootScrollView() : nullptr;
    if (!pages) return;
    if (pages->isDragging() || pages->isDecelerating()) {
      me->waitForRest();
      return;
    }
    double width = pages->bounds().size.width;
    if (!(width > 0)) return;
    // A rest on the current page or outside the pages changes nothing, so a drag that springs back
    // loads nothing.
    long rest = std::lround(pages->contentOffset().x / width);
    if (rest >= 0 && rest != me->currentIndex_ && static_cast<size_t>(rest) < me->pageViews_.size())
      me->showPage(static_cast<size_t>(rest));
  });
}

// Set even for the radio page, so pullUp and refreshData then find no table. For a video page, the
// category id, page 1 and a cleared pull-up flag make the next answer replace the shared rows.
void KDVideoAndMusicViewController::showPage(size_t index) {
  currentIndex_ = static_cast<int64_t>(index);
  if (index >= kVideoPages) return;  // the radio page keeps its own state
  paramsModel_->id = kCategories[index];
  paramsModel_->pageNo = 1;
  isPullUp_ = false;
  refreshData();
}

void KDVideoAndMusicViewController::pullUp(const Ref<ui::TableView>& table) {
  // Only the page shown asks for its next page: the parameters and the rows are that page's.
  if (!table || table != videoTable(static_cast<size_t>(currentIndex_))) {
    if (table) endLoading(table);
    return;
  }
  isPullUp_ = true;
  load(table);
}

// A new auto footer replaces the earlier one each time an answer reports more pages. The block
// holds the controller and the table weakly, so the footer does not keep either alive.
void KDVideoAndMusicViewController::setRefreshGroupbox(ui::TableView& table) {
  Weak<KDVideoAndMusicViewController> weak = std::static_pointer_cast<KDVideoAndMusicViewController>(self());
  Weak<ui::TableView> weakTable = std::static_pointer_cast<ui::TableView>(table.self());
  widgets::setKm_footer(table, widgets::KMRefreshFooter::footerWithRefreshingBlock<widgets::KMRefreshAutoFooter>(
                                   [weak, weakTable] {
                                     auto me = weak.lock();
                                     auto table = weakTable.lock();
                                     if (me && table) me->pullUp(table);
                                   }));
}

void KDVideoAndMusicViewController::refreshData() { load(videoTable(static_cast<size_t>(currentIndex_))); }

void KDVideoAndMusicViewController::load(const Ref<ui::TableView>& table) {
  // The radio page is no video table: nothing to load, so nothing to show loading either.
  if (!table) return;
  widgets::PHProgressHUD::showWithStatus("正在加载中...");
  // The stale check compares this number with generation_ when the answer comes: a page switch
  // mid-load bumps it and the old answer is dropped. getVideoList delivers rows before page info,
  // so loaded ends the old footer's refresh before a new footer goes in or the last one is
  // removed.
  uint64_t generation = ++generation_;
  Weak<KDVideoAndMusicViewController> weak = std::static_pointer_cast<KDVideoAndMusicViewController>(self());
  KDRequest::getVideoList(
      paramsModel_,
      [weak, table, generation](const Ref<KDPageInfo>& info) {
        auto me = weak.lock();
        if (!me || !info || generation != me->generation_) return;
        int64_t page = info->page.integerValue();
        // With page 2 of 5, the next pull-up asks for page 3. On the last page the footer is
        // removed, so no pull-up asks past the end.
        if (page < info->total_page.integerValue()) {
          me->paramsModel_->pageNo = page + 1;
          me->setRefreshGroupbox(*table);
        } else if (auto footer = widgets::km_footer(*table)) {
          footer->removeFromSuperview();
        }
      },
      [weak, table, generation](const std::vector<Ref<KDAPPVideoModel>>& items) {
        auto me = weak.lock();
        if (!me) return;
        // A stale answer leaves the rows alone but still ends the footer's refresh.
        if (generation != me->generation_) {
          me->endLoading(table);
          return;
        }
        me->loaded(table, items);
      },
      [weak, table](const Ref<fd::Error>&) {
        // The client has shown the failure; a footer left loading would never load again.
        if (auto me = weak.lock()) me->endLoading(table);
      });
}

void KDVideoAndMusicViewController::loaded(const Ref<ui::TableView>& table,
                                           const std::vector<Ref<KDAPPVideoModel>>& items) {
  // A pull-up appends; any other load replaces, so a category switch never mixes rows.
  if (!isPullUp_) modelArray_.clear();
  modelArray_.insert(modelArray_.end(), items.begin(), items.end());
  table->reloadData();
  widgets::PHProgressHUD::dismiss();
  endLoading(table);
}

void KDVideoAndMusicViewController::endLoading(const Ref<ui::TableView>& table) {
  if (auto footer = widgets::km_footer(*table)) footer->endRefreshing();
}

int64_t KDVideoAndMusicViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
  return static_cast<int64_t>(modelArray_.size());
}

Ref<ui::TableViewCell> KDVideoAndMusicViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const Ref<fd::IndexPath>& indexPath) {
  // A new row every time: rows are never reused in the content lists.
  auto cell = rt::make<KDVideoCell>(ui::TableViewCellStyle::Default, rt::String(kIdentifier));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // A row past the list, drawn from a list that has since shrunk, gets an empty cell.
  auto row = static_cast<size_t>(indexPath->row());
  if (row < modelArray_.size()) cell->setModel(modelArray_[row]);
  return cell;
}

void KDVideoAndMusicViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                     const Ref<fd::IndexPath>& indexPath) {
  // Both tables show the one shared list; the other table may still show rows it has lost.
  auto row = static_cast<size_t>(indexPath->row());
  if (row >= modelArray_.size()) return;
  auto player = rt::make<KDVideoWebPlayViewController>();
  player->setVideoUrl(modelArray_[row]->httpStreamUrl);
  // Reachability is read at tap time. No network shows kNoNetworkMessage and opens nothing, Wi-Fi
  // plays at once, and any other status asks first.
  auto status = net::NKNetworkReachabilityManager::sharedManager()->networkReachabilityStatus();
  if (status == net::NKNetworkReachabilityStatus::NotReachable) {
    widgets::PHProgressHUD::showErrorWithStatus(kNoNetworkMessage);
    return;
  }
  if (status == net::NKNetworkReachabilityStatus::ReachableViaWiFi) {
    presentViewController(player, true);
    return;
  }
  Weak<KDVideoAndMusicViewController> weak = std::static_pointer_cast<KDVideoAndMusicViewController>(self());
  // Both items share this handler; only index 0, the first item added (确定), presents the player.
  auto handler = [weak, player](int64_t index) {
    auto me = weak.lock();
    if (me && index == 0) me->presentViewController(player, true);
  };
  std::vector<Ref<widgets::QPPopupItem>> items;
  for (const char* title : {"确定", "取消"}) {
    auto item = rt::make<widgets::QPPopupItem>();
    item->title = title;
    item->handler = handler;
    items.push_back(item);
  }
  rt::make<widgets::QPAlertView>(rt::String("提示"), rt::String("您当前使用非wifi环境,继续播放?"), items)->show();
}

std::optional<double> KDVideoAndMusicViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                     const Ref<fd::IndexPath>&) {
  // Three fifths of the width less 10, plus 45: w 320 gives 310 / 5 × 3 + 45 = 231.
  double w = ui::Screen::mainScreen()->bounds().size.width;
  return (w - 10) / 5 * 3 + 40 + 5;
}

// A near-zero height keeps the grouped tables' section headers and footers out of sight.
std::optional<double> KDVideoAndMusicViewController::tableViewHeightForHeaderInSection(ui::TableView&, int64_t) {
  return 0.1;
}

std::optional<double> KDVideoAndMusicViewController::tableViewHeightForFooterInSection(ui::TableView&, int64_t) {
  return 0.1;
}

}  // namespace app
