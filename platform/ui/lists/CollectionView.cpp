/*
 * A grid of reusable cells and supplementary views built on ScrollView. The layout object gives
 * attributes for the elements in the visible rect. layoutSubviews compares them with the views
 * already shown, which are keyed by (section, item), sends the ones that left back to their reuse
 * queues and asks the data source for the ones that arrived. Item counts are fetched lazily into
 * counts_, and every reload clears that cache and invalidates the layout. prepareLayoutIfNeeded
 * must run before the layout is queried, and each query method calls it first. Selection is a set
 * of keys kept apart from the visible cells; it is applied to each cell as it appears and changed
 * by touches or by the select calls.
 */
#include "platform/ui/lists/CollectionView.h"

#include <algorithm>

#include "platform/runtime/Exception.h"
#include "platform/ui/lists/ListReloadHook.h"
#include "platform/ui/view/ViewAnimation.h"

namespace ui {

// collectionViewLayout is registered read-only here; it is changed only through
// setCollectionViewLayout.
RT_IMPLEMENT_PLATFORM(CollectionView) {
  c.property("collectionViewLayout", &CollectionView::collectionViewLayout);
  c.property("allowsSelection", &CollectionView::allowsSelection, &CollectionView::setAllowsSelection);
  c.property("allowsMultipleSelection", &CollectionView::allowsMultipleSelection,
             &CollectionView::setAllowsMultipleSelection);
}

// A null layout raises before ScrollView::init runs, so no half-set-up view is left behind.
void CollectionView::init(gfx::Rect frame, const Ref<CollectionViewLayout>& layout) {
  if (!layout) {
    rt::raise("NSInvalidArgumentException",
              "UICollectionView must be initialized with a non-nil layout parameter");
  }
  ScrollView::init(frame);
  setCollectionViewLayout(layout);
}

CollectionView::~CollectionView() = default;

// Passing null or the current layout does nothing. The old layout is detached before the new one
// is attached and invalidated, so the next prepare rebuilds it from scratch.
void CollectionView::setCollectionViewLayout(const Ref<CollectionViewLayout>& layout) {
  if (!layout || layout == layout_) return;
  if (layout_) layout_->setCollectionView(nullptr);
  layout_ = layout;
  layout_->setCollectionView(rt::as<CollectionView>(self()));
  layout_->invalidateLayout();
}

// Clearing the counts makes the next query ask the new data source.
void CollectionView::setDataSource(Weak<CollectionViewDataSource> ds) {
  dataSource_ = std::move(ds);
  counts_.reset();
  if (layout_) layout_->invalidateLayout();
}

void CollectionView::setDelegate(Weak<ScrollViewDelegate> d) {
  // Holds a value only when the object also implements CollectionViewDelegate; otherwise it is
  // null, and selection callbacks go nowhere while ScrollView still gets the delegate.
  collectionDelegate_ = std::dynamic_pointer_cast<CollectionViewDelegate>(d.lock());
  ScrollView::setDelegate(std::move(d));
  // Sizes may come from the delegate.
  if (layout_) layout_->invalidateLayout();
}

// The background view is inserted at index 0, below the cells. layoutSubviews fits it to the
// bounds again on each pass.
void CollectionView::setBackgroundView(Ref<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubviewAtIndex(backgroundView_, 0);
  }
}

// ---- registration and reuse

void CollectionView::registerCellFactory(const rt::String& identifier, ReuseQueue::Factory factory) {
  cellQueue_.registerFactory(identifier, std::move(factory));
}

void CollectionView::registerSupplementaryFactory(const rt::String& kind, const rt::String& identifier,
                                                  ReuseQueue::Factory factory) {
  supplementaryQueues_[kind].registerFactory(identifier, std::move(factory));
}

// The frame comes from the layout when an index path is given and is zero otherwise. A reused cell
// gets prepareForReuse; a new one needs a registered factory that makes a CollectionViewCell, or
// the call raises. The attributes are applied on both paths.
Ref<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(const rt::String& identifier,
                                                                               const Ref<fd::IndexPath>& indexPath) {
  prepareLayoutIfNeeded();
  auto attrs = indexPath ? layout_->layoutAttributesForItemAtIndexPath(indexPath) : nullptr;
  gfx::Rect frame = attrs ? attrs->frame() : gfx::RectZero;
  Ref<CollectionViewCell> cell = rt::as<CollectionViewCell>(cellQueue_.dequeue(identifier));
  if (cell) {
    cell->prepareForReuse();
  } else {
    if (!cellQueue_.isRegistered(identifier)) {
      rt::raiseFormat("NSInternalInconsistencyException",
                      "could not dequeue a view of kind: UICollectionElementKindCell with identifier %@ - "
                      "must register a class for the identifier",
                      identifier);
    }
    cell = rt::as<CollectionViewCell>(cellQueue_.make(identifier, frame));
    if (!cell) {
      rt::raiseFormat("NSInternalInconsistencyException",
                      "the class registered for identifier %@ does not make collection view cells", identifier);
    }
    cell->setReuseIdentifier(identifier);
  }
  if (attrs) cell->applyLayoutAttributes(*attrs);
  return cell;
}

Ref<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const rt::String& kind, const rt::String& identifier, const Ref<fd::IndexPath>& indexPath) {
  prepareLayoutIfNeeded();
  // operator[] creates an empty queue for a kind that was never registered; isRegistered then
  // fails on it and the call raises.
  auto& queue = supplementaryQueues_[kind];
  auto attrs = indexPath ? layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath) : nullptr;
  Ref<CollectionReusableView> view = rt::as<CollectionReusableView>(queue.dequeue(identifier));
  if (view) {
    view->prepareForReuse();
  } else {
    if (!queue.isRegistered(identifier)) {
      rt::raiseFormat("NSInternalInconsistencyException",
                      "could not dequeue a view of kind: %@ with identifier %@ - must register a class for the "
                      "identifier",
                      kind, identifier);
    }
    view = rt::as<CollectionReusableView>(queue.make(identifier, attrs ? attrs->frame() : gfx::RectZero));
    if (!view) {
      rt::raiseFormat("NSInternalInconsistencyException",
                      "the class registered for identifier %@ does not make reusable views", identifier);
    }
    view->setReuseIdentifier(identifier);
  }
  if (attrs) view->applyLayoutAttributes(*attrs);
  return view;
}

// The cell is detached and unhighlighted before it is queued under its own reuse identifier, so a
// dequeued cell never starts out highlighted.
void CollectionView::enqueueCell(const Ref<CollectionViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  cellQueue_.enqueue(cell->reuseIdentifier(), cell);
}

void CollectionView::enqueueSupplementary(const rt::String& kind, const Ref<CollectionReusableView>& view) {
  view->removeFromSuperview();
  supplementaryQueues_[kind].enqueue(view->reuseIdentifier(), view);
}

// The maps are moved into locals and cleared before anything is queued, so the visible maps are
// already empty while views are handed back. touchedItem_ is cleared so that a pending touch
// cannot select a dropped cell.
void CollectionView::dropVisibleViews() {
  auto cells = std::move(visibleCells_);
  visibleCells_.clear();
  for (auto& [key, cell] : cells) enqueueCell(cell);
  auto supplementary = std::move(visibleSupplementary_);
  visibleSupplementary_.clear();
  for (auto& [key, view] : supplementary) enqueueSupplementary(key.kind, view);
  touchedItem_.reset();
}

// ---- data

void CollectionView::loadCounts() {
  // Without a data source there are zero sections. A data source that gives no section count
  // counts as one section, and negative answers become 0. Example: nullopt sections and 3 items
  // give {3}.
  std::vector<int64_t> counts;
  if (auto ds = dataSource_.lock()) {
    int64_t sections = std::max<int64_t>(0, ds->numberOfSectionsInCollectionView(*this).value_or(1));
    counts.reserve(static_cast<size_t>(sections));
    for (int64_t s = 0; s < sections; ++s) {
      counts.push_back(std::max<int64_t>(0, ds->collectionViewNumberOfItemsInSection(*this, s)));
    }
  }
  counts_ = std::move(counts);
}

int64_t CollectionView::numberOfSections() {
  if (!counts_) loadCounts();
  return static_cast<int64_t>(counts_->size());
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) {
  if (!counts_) loadCounts();
  // An out-of-range section answers 0 instead of failing; validKey relies on this to reject such
  // keys.
  if (section < 0 || section >= static_cast<int64_t>(counts_->size())) return 0;
  return (*counts_)[static_cast<size_t>(section)];
}

bool CollectionView::validKey(const Key& k) {
  return k.first >= 0 && k.second >= 0 && k.second < numberOfItemsInSection(k.first);
}

// Drops every visible view and the whole selection. New views come on the next layout pass, and
// the hook is told the new total.
void CollectionView::reloadData() {
  counts_.reset();
  dropVisibleViews();
  selected_.clear();
  layout_->invalidateLayout();
  setNeedsLayout();
  ListReloadHook::shared().reloadHappened(*this, ListReloadHook::totalCount(*this));
}

// Only the selection and the visible views in the given sections are dropped, but the counts of
// every section are fetched again. The views come back when layoutSubviews next runs.
void CollectionView::reloadSections(const fd::IndexSet& sections) {
  counts_.reset();
  std::erase_if(selected_, [&](const Key& k) { return sections.containsIndex(static_cast<uint64_t>(k.first)); });
  for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
    if (sections.containsIndex(static_cast<uint64_t>(it->first.first))) {
      enqueueCell(it->second);
      it = visibleCells_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
    if (sections.containsIndex(static_cast<uint64_t>(it->first.key.first))) {
      enqueueSupplementary(it->first.kind, it->second);
      it = visibleSupplementary_.erase(it);
    } else {
      ++it;
    }
  }
  layout_->invalidateLayout();
}

// Recycles only the visible cells for these paths, so the next layout pass asks the data source
// for them again. Paths that are not shown, and the selection, are left as they are.
void CollectionView::reloadItemsAtIndexPaths(const std::vector<Ref<fd::IndexPath>>& indexPaths) {
  for (auto& ip : indexPaths) {
    if (!ip) continue;
    Key k{static_cast<int64_t>(ip->section()), static_cast<int64_t>(ip->item())};
    auto it = visibleCells_.find(k);
    if (it == visibleCells_.end()) continue;
    enqueueCell(it->second);
    visibleCells_.erase(it);
  }
  counts_.reset();
  layout_->invalidateLayout();
}

// ---- layout

void CollectionView::prepareLayoutIfNeeded() {
  if (!layout_) return;
  if (bounds().size != laidOutSize_) {
    if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) layout_->invalidateLayout();
    laidOutSize_ = bounds().size;
  }
  if (layout_->isValid()) return;
  if (!counts_) loadCounts();
  layout_->prepareLayout();
  layout_->markPrepared();
  setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::layoutSubviews() {
  // loadingCells_ turns away a nested pass. Such a pass can start while the data source makes
  // cells, for example through a content-size or offset change that lays out at once.
  if (loadingCells_ || !layout_) return;
  prepareLayoutIfNeeded();
  if (backgroundView_) backgroundView_->setFrame(bounds());
  auto ds = dataSource_.lock();
  auto attributes = layout_->layoutAttributesForElementsInRect(bounds());

  std::map<Key, Ref<CollectionViewLayoutAttributes>> cells;
  std::map<Supplementary, Ref<CollectionViewLayoutAttributes>> supplementary;
  for (auto& a : attributes) {
    auto ip = a->indexPath();
    // Only two-index paths are placed. Attributes that are neither cells nor supplementary views
    // are skipped.
    if (!ip || ip->length() != 2) continue;
    Key k{static_cast<int64_t>(ip->section()), static_cast<int64_t>(ip->item())};
    if (a->representedElementCategory() == CollectionElementCategory::Cell) {
      cells[k] = a;
    } else if (a->representedElementCategory() == CollectionElementCategory::SupplementaryView) {
      supplementary[{a->representedElementKind(), k}] = a;
    }
  }

  // Views that left the visible area go back to their queues first, so that the data source
  // can reuse them for what comes in.
  for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
    if (cells.count(it->first)) {
      ++it;
    } else {
      enqueueCell(it->second);
      it = visibleCells_.erase(it);
    }
  }
  for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
    if (supplementary.count(it->first)) {
      ++it;
    } else {
      enqueueSupplementary(it->first.kind, it->second);
      it = visibleSupplementary_.erase(it);
    }
  }

  // Cleared however the pass ends: a data source that raises must not freeze the view.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{loadingCells_};
  // Set after the guard exists, so an exception from the data source still clears it.
  loadingCells_ = true;
  // Entries, not structured bindings: the blocks below take them, which not every compiler
  // this tree builds with (the fuzz build's) allows of a binding.
  for (auto& entry : cells) {
    const auto& key = entry.first;
    const auto& attrs = entry.second;
    auto found = visibleCells_.find(key);
    if (found != visibleCells_.end()) {
      found->second->applyLayoutAttributes(*attrs);
      continue;
    }
    // Without a data source no new views are made, and the loop stops at the first element that
    // would need one.
    if (!ds) break;
    // A cell made in this pass appears in place: its making, its attributes and its first
    // layout join no animation block the pass runs in. Cells already showing move with it.
    Ref<CollectionViewCell> cell;
    ViewAnimation::performWithoutAnimation([&] {
      cell = ds->collectionViewCellForItemAtIndexPath(*this, attrs->indexPath());
      if (!cell) {
        rt::raise("NSInternalInconsistencyException",
                  "collectionView:cellForItemAtIndexPath: must answer a cell");
      }
      cell->applyLayoutAttributes(*attrs);
      cell->setSelected(selected_.count(key) != 0);
      // Cells handed back through the queue were detached by enqueueCell, so they need adding. The
      // check avoids adding again a cell the data source already placed in this view.
      if (cell->superview().get() != this) addSubview(cell);
      cell->layoutIfNeeded();
    });
    visibleCells_[key] = cell;
  }
  for (auto& entry : supplementary) {
    const auto& key = entry.first;
    const auto& attrs = entry.second;
    auto found = visibleSupplementary_.find(key);
    if (found != visibleSupplementary_.end()) {
      found->second->applyLayoutAttributes(*attrs);
      continue;
    }
    if (!ds) break;
    Ref<CollectionReusableView> view;
    ViewAnimation::performWithoutAnimation([&] {
      auto answer = ds->collectionViewViewForSupplementaryElementOfKind(*this, key.kind, attrs->indexPath());
      // A data source that does not answer (nullopt) or answers null leaves the element
      // unrecorded, so it is asked again on the next pass.
      if (!answer || !*answer) return;
      view = *answer;
      view->applyLayoutAttributes(*attrs);
      if (view->superview().get() != this) addSubview(view);
      view->layoutIfNeeded();
    });
    if (view) visibleSupplementary_[key] = view;
  }
}

// ---- what is shown

std::vector<Ref<CollectionViewCell>> CollectionView::visibleCells() {
  // Follows the order of the map: by section, then item, ascending.
  std::vector<Ref<CollectionViewCell>> out;
  for (auto& [key, cell] : visibleCells_) out.push_back(cell);
  return out;
}

std::vector<Ref<fd::IndexPath>> CollectionView::indexPathsForVisibleItems() {
  std::vector<Ref<fd::IndexPath>> out;
  for (auto& [key, cell] : visibleCells_) out.push_back(keyPath(key));
  return out;
}

Ref<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const Ref<fd::IndexPath>& indexPath) {
  if (!indexPath || indexPath->length() != 2) return nullptr;
  auto it = visibleCells_.find({static_cast<int64_t>(indexPath->section()), static_cast<int64_t>(indexPath->item())});
  return it == visibleCells_.end() ? nullptr : it->second;
}

// A linear scan over the visible cells; cells not currently shown give null.
Ref<fd::IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
  for (auto& [key, c] : visibleCells_) {
    if (c.get() == cell) return keyPath(key);
  }
  return nullptr;
}

// Asks the layout for a 1x1 rect at the point, then checks containment itself. The first visible
// cell in the layout's order wins.
Ref<fd::IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point point) {
  prepareLayoutIfNeeded();
  for (auto& a : layout_->layoutAttributesForElementsInRect({point, {1, 1}})) {
    if (a->representedElementCategory() == CollectionElementCategory::Cell && !a->isHidden() &&
        gfx::RectContainsPoint(a->frame(), point)) {
      return a->indexPath();
    }
  }
  return nullptr;
}

Ref<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const Ref<fd::IndexPath>& indexPath) {
  prepareLayoutIfNeeded();
  return indexPath ? layout_->layoutAttributesForItemAtIndexPath(indexPath) : nullptr;
}

Ref<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForSupplementaryElementOfKind(
    const rt::String& kind, const Ref<fd::IndexPath>& indexPath) {
  prepareLayoutIfNeeded();
  return indexPath ? layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath) : nullptr;
}

// Each axis is handled on its own. Horizontally, Left beats Centered, which beats Right; with none
// of them set, the view scrolls only as far as needed to show the item, and the same holds
// vertically. Example: item y 500, height 100, visible height 400, no insets, offset 0 and no
// vertical bit: 600 > 400, so to.y = 200. The result is then clamped to the offset limits.
void CollectionView::scrollToItemAtIndexPath(const Ref<fd::IndexPath>& indexPath, uint64_t position, bool animated) {
  auto attrs = layoutAttributesForItemAtIndexPath(indexPath);
  if (!attrs) {
    rt::raiseFormat("NSInvalidArgumentException", "attempt to scroll to invalid index path: %@",
                    indexPath ? indexPath->description() : rt::String("(null)"));
  }
  gfx::Rect f = attrs->frame();
  gfx::Size size = bounds().size;
  gfx::EdgeInsets in = adjustedContentInset();
  gfx::Point now = contentOffset();
  gfx::Point to = now;
  // Visible extent along each axis, inside the insets.
  double visW = size.width - in.left - in.right, visH = size.height - in.top - in.bottom;
  if (position & CollectionViewScrollPositionLeft) {
    to.x = f.origin.x - in.left;
  } else if (position & CollectionViewScrollPositionCenteredHorizontally) {
    to.x = f.origin.x + f.size.width / 2 - in.left - visW / 2;
  } else if (position & CollectionViewScrollPositionRight) {
    to.x = f.origin.x + f.size.width - in.left - visW;
  } else if (f.origin.x < now.x + in.left) {
    to.x = f.origin.x - in.left;
  } else if (f.origin.x + f.size.width > now.x + in.left + visW) {
    to.x = f.origin.x + f.size.width - in.left - visW;
  }
  if (position & CollectionViewScrollPositionTop) {
    to.y = f.origin.y - in.top;
  } else if (position & CollectionViewScrollPositionCenteredVertically) {
    to.y = f.origin.y + f.size.height / 2 - in.top - visH / 2;
  } else if (position & CollectionViewScrollPositionBottom) {
    to.y = f.origin.y + f.size.height - in.top - visH;
  } else if (f.origin.y < now.y + in.top) {
    to.y = f.origin.y - in.top;
  } else if (f.origin.y + f.size.height > now.y + in.top + visH) {
    to.y = f.origin.y + f.size.height - in.top - visH;
  }
  gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
  to = {std::clamp(to.x, lo.x, hi.x), std::clamp(to.y, lo.y, hi.y)};
  setContentOffset(to, animated);
}

// ---- selection

std::vector<Ref<fd::IndexPath>> CollectionView::indexPathsForSelectedItems() const {
  std::vector<Ref<fd::IndexPath>> out;
  for (auto& k : selected_) out.push_back(keyPath(k));
  return out;
}

void CollectionView::selectItemAtIndexPath(const Ref<fd::IndexPath>& indexPath, bool animated, uint64_t position) {
  // Does nothing when selection is off or the path is out of range. Unlike selectFromTouch, it
  // sends no delegate callbacks.
  if (!indexPath || !allowsSelection_) return;
  Key k{static_cast<int64_t>(indexPath->section()), static_cast<int64_t>(indexPath->item())};
  if (!validKey(k)) return;
  // In single-selection mode, only the previously selected cells that are visible are visually
  // deselected; the rest pick up their state when they next appear.
  if (!allowsMultipleSelection_) {
    for (auto& other : selected_) {
      if (auto it = visibleCells_.find(other); it != visibleCells_.end()) it->second->setSelected(false);
    }
    selected_.clear();
  }
  selected_.insert(k);
  if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(true);
  if (position != CollectionViewScrollPositionNone) scrollToItemAtIndexPath(indexPath, position, animated);
}

// Unlike selecting, this does not check allowsSelection. Erasing a key that is not selected does
// nothing.
void CollectionView::deselectItemAtIndexPath(const Ref<fd::IndexPath>& indexPath, bool animated) {
  (void)animated;
  if (!indexPath) return;
  Key k{static_cast<int64_t>(indexPath->section()), static_cast<int64_t>(indexPath->item())};
  selected_.erase(k);
  if (auto cell = cellForItemAtIndexPath(indexPath)) cell->setSelected(false);
}

void CollectionView::selectFromTouch(const Key& key) {
  auto d = collectionDelegate_.lock();
  auto ip = keyPath(key);
  // Only an explicit false from the delegate vetoes; no answer counts as yes.
  if (d && d->collectionViewShouldSelectItemAtIndexPath(*this, ip).value_or(true) == false) return;
  // In multiple mode, tapping an item that is already selected deselects it.
  if (allowsMultipleSelection_ && selected_.count(key)) {
    deselectItemAtIndexPath(ip, false);
    if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, ip);
    return;
  }
  if (!allowsMultipleSelection_) {
    // A copy is taken because deselectItemAtIndexPath erases from selected_ during the loop.
    // Tapping the item already selected in single mode skips it here and still reports didSelect
    // below.
    auto previous = selected_;
    for (auto& k : previous) {
      if (k == key) continue;
      deselectItemAtIndexPath(keyPath(k), false);
      if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, keyPath(k));
    }
  }
  selected_.insert(key);
  if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(true);
  if (d) d->collectionViewDidSelectItemAtIndexPath(*this, ip);
}

// A touch that goes down and up on the same cell selects it; one taken over by the scroll
// view's pan is cancelled and selects nothing.
void CollectionView::touchesBegan(const TouchSet& touches, Event* event) {
  (void)event;
  // Only the first visible cell, in key order, whose frame contains the touch is highlighted and
  // remembered.
  touchedItem_.reset();
  if (!allowsSelection_ || touches.empty()) return;
  gfx::Point p = touches.anyObject()->locationInView(this);
  for (auto& [key, cell] : visibleCells_) {
    if (!cell->isHidden() && gfx::RectContainsPoint(cell->frame(), p)) {
      touchedItem_ = key;
      cell->setHighlighted(true);
      break;
    }
  }
}

void CollectionView::touchesMoved(const TouchSet& touches, Event* event) { (void)touches; (void)event; }

void CollectionView::touchesEnded(const TouchSet& touches, Event* event) {
  (void)event;
  // Selection needs the remembered cell to still be visible and the touch to end inside its frame.
  // A cell recycled in the meantime selects nothing.
  if (!touchedItem_ || touches.empty()) return;
  Key key = *touchedItem_;
  touchedItem_.reset();
  auto it = visibleCells_.find(key);
  if (it == visibleCells_.end()) return;
  Ref<CollectionViewCell> cell = it->second;
  cell->setHighlighted(false);
  if (gfx::RectContainsPoint(cell->frame(), touches.anyObject()->locationInView(this))) selectFromTouch(key);
}

void CollectionView::touchesCancelled(const TouchSet& touches, Event* event) {
  (void)touches; (void)event;
  // Only the remembered cell's highlight is cleared, and only if it is still visible.
  if (!touchedItem_) return;
  if (auto it = visibleCells_.find(*touchedItem_); it != visibleCells_.end()) it->second->setHighlighted(false);
  touchedItem_.reset();
}

}  // namespace ui
