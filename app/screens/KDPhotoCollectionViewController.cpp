/*
 * Shows one channel's albums as full-width horizontal pages on black, with the shown album's title
 * and an "n / total" counter near the bottom. viewDidLoad builds the collection view and a hidden
 * full-screen message label, then calls refreshData, which asks for the channel that trs_id_
 * names. The answer fills modelArray_, scrolls to currentInteger_ when it is in range and sets
 * currentselect_, which settextdata turns into the two labels. An empty answer or a failure goes
 * to showNothing. When paging ends, currentselect_ is recomputed from the scroll offset.
 */
#include "app/screens/KDPhotoCollectionViewController.h"

#include "app/cells/KDPhotoCollectionViewCell.h"
#include "app/cells/KDReuseIdentifiers.h"
#include "app/service/KDRequest.h"
#include "net/http/NKNetworkReachabilityManager.h"
#include "platform/foundation/values/IndexPath.h"
#include "platform/typeset/Font.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/input/TapGestureRecognizer.h"
#include "platform/ui/view/Screen.h"
#include "widgets/constraints/LCConstraintMaker.h"
#include "widgets/constraints/View+LCAdditions.h"
#include "widgets/progress/PHProgressHUD.h"

namespace app {

RT_IMPLEMENT(KDPhotoCollectionViewController) {}

namespace {
// The collection view starts this far down and is the screen height minus this amount tall.
constexpr double kTop = 64;
}  // namespace

void KDPhotoCollectionViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto size = ui::Screen::mainScreen()->bounds().size;
  view()->setBackgroundColor(gfx::Color::blackColor());
  modelArray_.clear();

  flowLayout_ = rt::make<ui::CollectionViewFlowLayout>();
  // Each item is the full screen width and 204 points shorter than the screen, e.g. 463 on a
  // 667-point screen. With paging, one page is one album.
  flowLayout_->setItemSize({size.width, size.height - 204});
  flowLayout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  flowLayout_->setMinimumLineSpacing(0);
  flowLayout_->setSectionInset({0, 0, 0, 0});
  photoCollectionView_ = rt::make<ui::CollectionView>(gfx::Rect{{0, kTop}, {size.width, size.height - kTop}},
                                                      flowLayout_);
  auto me = std::static_pointer_cast<KDPhotoCollectionViewController>(self());
  photoCollectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(me));
  photoCollectionView_->setDelegate(
      std::weak_ptr<ui::ScrollViewDelegate>(std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(me)));
  photoCollectionView_->setShowsHorizontalScrollIndicator(false);
  photoCollectionView_->setBackgroundColor(gfx::Color::blackColor());
  photoCollectionView_->setPagingEnabled(true);
  photoCollectionView_->registerClassForCellWithReuseIdentifier<KDPhotoCollectionViewCell>(kIdentifier);
  view()->addSubview(photoCollectionView_);
  // Over everything, the back position at the top left included: without pictures there is no
  // page to tap, and the person must still be able to leave.
  messageLabel_ = rt::make<ui::Label>(gfx::Rect{{0, 0}, size});
  messageLabel_->setTextColor(gfx::Color::whiteColor());
  messageLabel_->setFont(typeset::Font::systemFontOfSize(14));
  messageLabel_->setTextAlignment(typeset::TextAlignment::Center);
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setHidden(true);
  messageLabel_->setUserInteractionEnabled(true);
  Weak<KDPhotoCollectionViewController> weak = me;
  // A tap on the message pops this screen.
  messageLabel_->addGestureRecognizer(rt::make<ui::TapGestureRecognizer>(nullptr, [weak](ui::GestureRecognizer&) {
    auto viewer = weak.lock();
    if (auto nav = viewer ? viewer->navigationController() : nullptr) nav->popViewControllerAnimated(true);
  }));
  view()->addSubview(messageLabel_);
  refreshData();

  textLable_ = rt::make<ui::Label>();
  textLable_->setTextColor(gfx::Color::whiteColor());
  textLable_->setFont(typeset::Font::systemFontOfSize(14));
  textLable_->setTextAlignment(typeset::TextAlignment::Center);
  countLable_ = rt::make<ui::Label>();
  countLable_->setTextColor(gfx::Color::whiteColor());
  countLable_->setFont(typeset::Font::systemFontOfSize(14));
  view()->addSubview(textLable_);
  view()->addSubview(countLable_);
  auto root = view();
  widgets::lc_makeConstraints(*countLable_, [&](widgets::LCConstraintMaker& make) {
    make.centerX.equalTo(root);
    make.bottom.equalTo(root).offset(-20);
  });
  auto count = countLable_;
  // The title is held 10 points from each side and 10 above the counter, and the counter sits 20
  // above the bottom.
  widgets::lc_makeConstraints(*textLable_, [&](widgets::LCConstraintMaker& make) {
    make.centerX.equalTo(root);
    make.left.equalTo(root).offset(10);
    make.right.equalTo(root).offset(-10);
    make.bottom.equalTo(widgets::lc_top(*count)).offset(-10);
  });
  setNeedsStatusBarAppearanceUpdate();
}

// Only trs_id is set in the request. The page-info callback does nothing, so no further page is
// ever requested.
void KDPhotoCollectionViewController::refreshData() {
  widgets::PHProgressHUD::showWithStatus("正在加载中...");
  auto params = rt::make<KDAppChannelParamsModel>();
  params->trs_id = trs_id_;
  Weak<KDPhotoCollectionViewController> weak = std::static_pointer_cast<KDPhotoCollectionViewController>(self());
  KDRequest::getAppchannelList(
      params, [](const Ref<KDPageInfo>&) {},
      [weak](const std::vector<Ref<KDAPPListModel>>& items) {
        auto me = weak.lock();
        if (!me) return;
        if (items.empty()) return me->showNothing(KDRequest::kNoDataMessage);
        me->modelArray_ = items;
        me->photoCollectionView_->reloadData();
        // An index from a longer list than this answer opens the first album instead of
        // scrolling or reading past the end.
        auto count = static_cast<int64_t>(items.size());
        // For example, currentInteger_ 5 with 3 albums gives 0, and 2 gives 2.
        int64_t shown = me->currentInteger_ >= 0 && me->currentInteger_ < count ? me->currentInteger_ : 0;
        // Album 0 is already in view after reloadData, so no scroll is needed.
        if (shown > 0) {
          me->photoCollectionView_->scrollToItemAtIndexPath(fd::IndexPath::indexPathForItem(shown, 0),
                                                            ui::CollectionViewScrollPositionRight, false);
        }
        widgets::PHProgressHUD::dismiss();
        me->currentselect_ = shown;
        me->settextdata();
      },
      // The client has shown the reason briefly already; it stays here, as the screen has
      // nothing else to show.
      [weak](const fd::String& message) {
        // An empty failure message is replaced by the shared no-data message.
        if (auto me = weak.lock()) me->showNothing(message.isEmpty() ? fd::String(KDRequest::kNoDataMessage) : message);
      });
}

// Empties the pages and the labels, then shows `message` over the whole screen, where a tap
// leaves.
void KDPhotoCollectionViewController::showNothing(const fd::String& message) {
  modelArray_.clear();
  photoCollectionView_->reloadData();
  // The labels are checked because refreshData is called in viewDidLoad before they are created.
  if (textLable_) textLable_->setText(fd::String());
  if (countLable_) countLable_->setText(fd::String());
  messageLabel_->setText(message);
  messageLabel_->setHidden(false);
}

void KDPhotoCollectionViewController::settextdata() {
  // An empty list or an index out of range leaves the labels as they are. For example, index 0 of
  // 12 albums shows "1 / 12".
  if (modelArray_.empty()) return;
  auto count = static_cast<int64_t>(modelArray_.size());
  if (currentselect_ < 0 || currentselect_ >= count) return;
  textLable_->setText(modelArray_[static_cast<size_t>(currentselect_)]->docTitle);
  countLable_->setText(fd::String::format("%ld / %ld", static_cast<long>(currentselect_ + 1), static_cast<long>(count)));
}

void KDPhotoCollectionViewController::scrollViewDidEndDecelerating(ui::ScrollView& s) {
  double width = ui::Screen::mainScreen()->bounds().size.width;
  // The offset is divided by the page width and truncated. For example, 750 on a 375-point screen
  // gives 2, the third album.
  currentselect_ = static_cast<int64_t>(s.contentOffset().x / width);
  // Offline the labels stay on the album they named.
  auto status = net::NKNetworkReachabilityManager::sharedManager()->networkReachabilityStatus();
  if (status != net::NKNetworkReachabilityStatus::NotReachable) settextdata();
}

int64_t KDPhotoCollectionViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t) {
  return static_cast<int64_t>(modelArray_.size());
}

Ref<ui::CollectionViewCell> KDPhotoCollectionViewController::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& cv, const Ref<fd::IndexPath>& indexPath) {
  // The cast relies on kIdentifier being registered for KDPhotoCollectionViewCell in viewDidLoad.
  auto cell = std::static_pointer_cast<KDPhotoCollectionViewCell>(
      cv.dequeueReusableCellWithReuseIdentifier(kIdentifier, indexPath));
  auto row = static_cast<size_t>(indexPath->row());
  // A row past the list leaves the reused cell with whatever it showed before.
  if (row < modelArray_.size()) cell->setListModel(modelArray_[row]);
  return cell;
}

}  // namespace app
