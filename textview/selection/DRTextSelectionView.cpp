/*
 * Draws a text view's caret, selection tint and two grabbers as subviews of one overlay, and
 * answers which of them a point hits. A caret move or a setting change makes the caret solid,
 * cancels any pending start, and queues startBlinks after kBlinkStartDelay through the registered
 * `_startBlinks` method. startBlinks puts a repeating kBlinkPeriod timer on the run loop, and each
 * tick's doBlink fades the caret's alpha between 0 and 1. Application resign-active and
 * become-active notifications pause and resume this through pauseBlinks.
 */
#include "textview/selection/DRTextSelectionView.h"

#include "base/graphics/Geometry+DUDer.h"
#include "platform/foundation/threads/Perform.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/view/ViewAnimation.h"

namespace textview {

// The names let the delayed perform requests below reach startBlinks by selector.
RT_IMPLEMENT(DRTextSelectionView) {
  c.method("_startBlinks", &DRTextSelectionView::startBlinks);
  c.method("_doBlink", &DRTextSelectionView::doBlink);
}

namespace {
const rt::Selector kStartBlinks = rt::Selector::named("_startBlinks");
}  // namespace

void DRTextSelectionView::init(gfx::Rect frame) {
  View::init(frame);
  setUserInteractionEnabled(false);
  setClipsToBounds(false);
  caretView_ = rt::make<ui::View>(gfx::RectZero);
  caretView_->setHidden(true);
  startGrabber_ = rt::make<DRSelectionGrabber>(gfx::RectZero);
  startGrabber_->setDotDirection(DRTextGrabberDirectionTop);
  startGrabber_->setHidden(true);
  endGrabber_ = rt::make<DRSelectionGrabber>(gfx::RectZero);
  endGrabber_->setDotDirection(DRTextGrabberDirectionBottom);
  endGrabber_->setHidden(true);
  addSubview(startGrabber_);
  addSubview(endGrabber_);
  // Added last, the caret draws above the grabbers; tint views are later inserted at index 0,
  // below all three.
  addSubview(caretView_);
  // Observers hold the view weakly, so a notification after the view is gone does nothing; the
  // destructor removes them.
  Weak<DRTextSelectionView> weak = std::static_pointer_cast<DRTextSelectionView>(self());
  auto center = fd::NotificationCenter::defaultCenter();
  for (auto [name, paused] : {std::pair{ui::UIApplicationWillResignActiveNotification, true},
                              std::pair{ui::UIApplicationDidBecomeActiveNotification, false}}) {
    applicationObservers_.push_back(center->addObserverForName(
        rt::String(name), nullptr, nullptr, [weak, paused = paused](const Ref<fd::Notification>&) {
          if (auto view = weak.lock()) view->pauseBlinks(paused);
        }));
  }
}

DRTextSelectionView::~DRTextSelectionView() {
  if (caretTimer_) caretTimer_->invalidate();
  for (const auto& observer : applicationObservers_) fd::NotificationCenter::defaultCenter()->removeObserver(observer);
}

void DRTextSelectionView::pauseBlinks(bool paused) {
  blinksPaused_ = paused;
  cancelPendingBlinkStart();
  if (caretTimer_) caretTimer_->invalidate();
  caretTimer_ = nullptr;
  showCaretSolid();
  // Resuming queues a fresh start only when blinking is on; pausing leaves the caret solid, with
  // no timer and nothing queued.
  if (!paused && caretBlinks_) fd::performAfterDelay(self(), kStartBlinks, nullptr, kBlinkStartDelay);
}

void DRTextSelectionView::setColor(Ref<gfx::Color> color) {
  color_ = color;
  caretView_->setBackgroundColor(color);
  startGrabber_->setColor(color);
  endGrabber_->setColor(color);
  for (auto& v : markViews_) v->setBackgroundColor(color);
}

void DRTextSelectionView::cancelPendingBlinkStart() {
  fd::cancelPreviousPerformRequestsWithTarget(self(), kStartBlinks, nullptr);
}

void DRTextSelectionView::showCaretSolid() {
  // A blink's fade still under way would go on drawing the caret faint after a key moved it.
  caretView_->layer()->removeAnimationForKey(rt::String("opacity"));
  caretView_->setAlpha(1);
}

void DRTextSelectionView::setCaretBlinks(bool blinks) {
  // An unchanged setting returns here, without making the caret solid or restarting the delay.
  if (caretBlinks_ == blinks) return;
  showCaretSolid();
  cancelPendingBlinkStart();
  if (blinks) {
    fd::performAfterDelay(self(), kStartBlinks, nullptr, kBlinkStartDelay);
  } else if (caretTimer_) {
    caretTimer_->invalidate();
    caretTimer_ = nullptr;
  }
  caretBlinks_ = blinks;
}

// There is no early return: each call, even with the same value, makes the caret solid and
// restarts the delay, so calls closer together than kBlinkStartDelay keep the caret solid.
void DRTextSelectionView::setCaretVisible(bool visible) {
  caretVisible_ = visible;
  caretView_->setHidden(!visible);
  showCaretSolid();
  cancelPendingBlinkStart();
  if (caretBlinks_) fd::performAfterDelay(self(), kStartBlinks, nullptr, kBlinkStartDelay);
}

void DRTextSelectionView::startBlinks() {
  if (caretTimer_) caretTimer_->invalidate();
  caretTimer_ = nullptr;
  // A start queued before the caret was hidden or the application went inactive ends here, with a
  // solid caret and no timer.
  if (!caretVisible_ || blinksPaused_) {
    showCaretSolid();
    return;
  }
  // Held weakly, so that the timer never keeps the overlay alive; default mode only, so that
  // blinking pauses while a scroll view tracks.
  Weak<DRTextSelectionView> weak = std::static_pointer_cast<DRTextSelectionView>(self());
  caretTimer_ = fd::Timer::timerWithTimeInterval(kBlinkPeriod, true, [weak](fd::Timer& t) {
    if (auto v = weak.lock()) {
      v->doBlink();
    } else {
      t.invalidate();
    }
  });
  fd::RunLoop::currentRunLoop()->addTimer(caretTimer_, fd::NSDefaultRunLoopMode);
}

void DRTextSelectionView::doBlink() {
  Ref<ui::View> caret = caretView_;
  // An alpha of exactly 1 goes to 0, and any other value goes to 1, over kBlinkFade seconds; at
  // the 0.5 period, two ticks (1 second) make one full blink.
  ui::ViewAnimation::animate(kBlinkFade, 0, 0, [caret] { caret->setAlpha(caret->alpha() == 1 ? 0 : 1); }, nullptr);
}

void DRTextSelectionView::setVerticalForm(bool vertical) {
  if (verticalForm_ == vertical) return;
  verticalForm_ = vertical;
  // The caret's drawn form depends on the orientation, so the kept rect is laid out again.
  setCaretRect(caretRect_);
  startGrabber_->setDotDirection(vertical ? DRTextGrabberDirectionRight : DRTextGrabberDirectionTop);
  endGrabber_->setDotDirection(vertical ? DRTextGrabberDirectionLeft : DRTextGrabberDirectionBottom);
}

gfx::Rect DRTextSelectionView::standardCaretRect(gfx::Rect rect) const {
  return textview::standardCaretRect(rect, bounds().size, verticalForm_, base::DRMainScreenScale());
}

void DRTextSelectionView::setCaretRect(gfx::Rect rect) {
  caretRect_ = rect;
  caretView_->setFrame(standardCaretRect(rect));
}

void DRTextSelectionView::setSelectionRects(const std::vector<Ref<text::DRTextSelectionRect>>& rects) {
  selectionRects_.clear();
  for (const auto& r : rects)
    if (r) selectionRects_.push_back(rt::as<text::DRTextSelectionRect>(r->copy()));
  for (auto& v : markViews_) v->removeFromSuperview();
  markViews_.clear();
  startGrabber_->setHidden(true);
  endGrabber_->setHidden(true);
  double scale = base::DRMainScreenScale();
  for (const auto& piece : selectionRects_) {
    // Negative sizes are made positive first, then snapping at the main screen's scale puts each
    // piece on whole device pixels.
    gfx::Rect snapped = snapRectToPixels(gfx::RectStandardize(piece->rect()), scale);
    // A piece holding an end gets a grabber at the caret form of its rect and no tint; if several
    // pieces hold the start, the last one places the start grabber.
    if (piece->containsStart() || piece->containsEnd()) {
      gfx::Rect caret = standardCaretRect(snapped);
      if (piece->containsStart()) {
        startGrabber_->setHidden(false);
        startGrabber_->setFrame(caret);
      }
      if (piece->containsEnd()) {
        endGrabber_->setHidden(false);
        endGrabber_->setFrame(caret);
      }
    } else if (snapped.size.width > 0 && snapped.size.height > 0) {
      auto mark = rt::make<ui::View>(snapped);
      mark->setBackgroundColor(color_);
      mark->setAlpha(kSelectionAlpha);
      insertSubviewAtIndex(mark, 0);
      markViews_.push_back(mark);
    }
  }
}

bool DRTextSelectionView::isCaretContainsPoint(gfx::Point point) const {
  if (!caretVisible_) return false;
  // Uses the kept rect, not the drawn one, grown by 14 on each side: {10, 20, 2, 18} takes points
  // in {-4, 6, 30, 46}.
  return gfx::RectContainsPoint(gfx::RectInset(caretRect_, -kCaretTouchMargin, -kCaretTouchMargin), point);
}

bool DRTextSelectionView::isSelectionRectsContainsPoint(gfx::Point point) const {
  // Tests the rects as given, before snapping.
  for (const auto& piece : selectionRects_)
    if (gfx::RectContainsPoint(piece->rect(), point)) return true;
  return false;
}

bool DRTextSelectionView::grabberContainsPoint(bool start, gfx::Point point) const {
  // A hidden grabber takes no point; a shown one is judged by grabberTakesPoint from both
  // grabbers' touch rects.
  if ((start ? startGrabber_ : endGrabber_)->isHidden()) return false;
  return grabberTakesPoint(start, startGrabber_->touchRect(), endGrabber_->touchRect(), point);
}

bool DRTextSelectionView::isStartGrabberContainsPoint(gfx::Point point) const { return grabberContainsPoint(true, point); }
bool DRTextSelectionView::isEndGrabberContainsPoint(gfx::Point point) const { return grabberContainsPoint(false, point); }
bool DRTextSelectionView::isGrabberContainsPoint(gfx::Point point) const {
  return isStartGrabberContainsPoint(point) || isEndGrabberContainsPoint(point);
}

}  // namespace textview
