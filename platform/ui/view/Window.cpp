/*
 * Implements a top-level view that registers with the application, tracks which window is key,
 * holds a root controller's view, and turns touch and motion events into responder calls. Showing
 * and hiding wrap the view change in the root controller's appearance transitions and post
 * notifications. Becoming key first makes the previous key window resign. Touches get a timestamp,
 * a window, a hit-tested view and a tap count before the touch router delivers them. Points and
 * rects move between windows through each window's transform to the screen.
 */
#include "platform/ui/view/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/view/Screen.h"
#include "platform/ui/controllers/ViewController.h"

namespace ui {

RT_IMPLEMENT_PLATFORM(Window) {
  c.property("windowLevel", &Window::windowLevel, &Window::setWindowLevel);
  c.property("keyWindow", &Window::isKeyWindow).getterName("isKeyWindow");
}

namespace {
// Taps closer than this in time and space count as one multi-tap.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 20;

void post(const char* name, Window* w) {
  fd::NotificationCenter::defaultCenter()->post(rt::String(name), w->self());
}
}  // namespace

void Window::init(gfx::Rect frame) {
  View::init(frame);
  // Calls View's setHidden directly, so a new window starts hidden without appearance transitions
  // or visibility notifications.
  View::setHidden(true);
  Application::sharedApplication()->registerWindow(std::static_pointer_cast<Window>(self()));
}

Window::~Window() = default;

void Window::setWindowLevel(WindowLevel level) { level_ = level; }

// Key status is held by the application, not the window, so only one window at a time answers
// true.
bool Window::isKeyWindow() const { return Application::sharedApplication()->keyWindow().get() == this; }

void Window::makeKeyWindow() {
  auto app = Application::sharedApplication();
  auto old = app->keyWindow();
  if (old.get() == this) return;
  if (old) {
    // The old window resigns and its notification goes out before this window becomes key, so
    // observers see resign and then become.
    old->resignKeyWindow();
    post(UIWindowDidResignKeyNotification, old.get());
  }
  app->setKeyWindow(std::static_pointer_cast<Window>(self()));
  becomeKeyWindow();
  post(UIWindowDidBecomeKeyNotification, this);
}

void Window::makeKeyAndVisible() {
  makeKeyWindow();
  setHidden(false);
}

void Window::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  auto root = rootController();
  // The root controller's transition begins before the visibility change and ends after it, and
  // after layout when showing, so the root view has its frame before it appears.
  if (root) root->beginAppearanceTransition(!hidden, false);
  View::setHidden(hidden);
  if (!hidden) layoutIfNeeded();
  if (root) root->endAppearanceTransition();
  if (root && !hidden) ViewController::updateStatusBarAppearance(std::static_pointer_cast<Window>(self()));
  post(hidden ? UIWindowDidBecomeHiddenNotification : UIWindowDidBecomeVisibleNotification, this);
  // A hidden window gives up key status; the key slot becomes empty rather than passing to another
  // window.
  if (hidden && isKeyWindow()) Application::sharedApplication()->setKeyWindow(nullptr);
}

void Window::setRootViewController(const rt::Id& controller, const Ref<View>& rootView) {
  // The old root view is removed only when it differs from the new one and still sits in this
  // window, so reusing the same view does not remove it first.
  if (rootView_ && rootView_ != rootView && rootView_->superview().get() == this) rootView_->removeFromSuperview();
  root_ = controller;
  rootView_ = rootView;
  if (rootView_) {
    rootView_->setFrame(bounds());
    rootView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // Index 0 puts the root view beneath all other subviews, and its flexible width and height
    // keep it matching the window's bounds.
    insertSubviewAtIndex(rootView_, 0);
  }
}

void Window::setRootController(const Ref<ViewController>& controller) {
  auto old = rootController();
  // Setting the current controller again does nothing; setting null when there is none still
  // clears the root view.
  if (old == controller && controller) return;
  bool shown = !isHidden();
  // Appearance calls happen only while the window is visible: both controllers begin their
  // transitions before the view swap and end them after it.
  if (old && shown) old->beginAppearanceTransition(false, false);
  if (controller && shown) controller->beginAppearanceTransition(true, false);
  setRootViewController(rt::Id(controller), controller ? controller->view() : nullptr);
  if (old && shown) old->endAppearanceTransition();
  if (controller && shown) {
    controller->endAppearanceTransition();
    ViewController::updateStatusBarAppearance(std::static_pointer_cast<Window>(self()));
  }
}

Ref<ViewController> Window::rootController() const { return rt::as<ViewController>(root_); }

Ref<Screen> Window::screen() const { return Screen::mainScreen(); }

Ref<Responder> Window::nextResponder() const { return Application::sharedApplication(); }

// ---- events

void Window::sendTouches(const std::vector<Ref<Touch>>& changed) {
  auto self = std::static_pointer_cast<Window>(this->self());
  double now = dispatch::uptime();
  // Hit testing goes by the layout the next frame shows: a list reloaded since the last frame
  // has no rows until its layout pass, and a finger landing on it then would find none.
  bool hitTests = std::any_of(changed.begin(), changed.end(),
                              [](const Ref<Touch>& t) { return t->phase() == TouchPhase::Began && !t->view(); });
  if (hitTests) layoutIfNeeded();
  for (auto& t : changed) {
    t->setTimestamp(now);
    if (!t->window()) t->setWindow(self);
    // Only a beginning touch without a view is hit tested and given a tap count; later phases keep
    // the view they began on.
    if (t->phase() != TouchPhase::Began || t->view()) continue;
    gfx::Point p = t->windowLocation();
    // A repeat tap must follow the last ended touch within kMultiTapInterval seconds and
    // kMultiTapDistance points. Example: a tap with count 1 ends at (100,100), and a touch 0.2 s
    // later lands at (110,105), about 11.2 away, so it gets count 2.
    bool again = lastTapTime_ >= 0 && now - lastTapTime_ <= kMultiTapInterval &&
                 std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) <= kMultiTapDistance;
    t->setTapCount(again ? lastTapCount_ + 1 : 1);
    t->setView(hitTest(p, &touchRouter().event()));
  }
  touchRouter().event().setTimestamp(now);
  touchRouter().route(touchRouter().event(), changed);
  // Taps are recorded only after routing, so touches that begin in this same call are compared
  // with the earlier tap.
  for (auto& t : changed) {
    if (t->phase() != TouchPhase::Ended) continue;
    lastTapTime_ = now;
    lastTapPoint_ = t->windowLocation();
    lastTapCount_ = t->tapCount();
  }
}

void Window::sendEvent(Event* event) {
  if (!event) return;
  // Touch events go down the touch path and return, motion events go to a responder, and events of
  // any other type do nothing.
  if (event->type() == EventType::Touches) {
    std::vector<Ref<Touch>> changed;
    for (auto& t : event->allTouches())
      if (t->phase() != TouchPhase::Stationary) changed.push_back(t);
    sendTouches(changed);
    return;
  }
  if (event->type() == EventType::Motion) {
    // Motion goes to the first responder, or to this window when there is none, as a began call
    // followed at once by an ended call.
    Ref<Responder> r = Responder::currentFirstResponder();
    if (!r) r = std::static_pointer_cast<Responder>(self());
    r->motionBegan(event->subtype(), event);
    r->motionEnded(event->subtype(), event);
  }
}

// ---- coordinates between windows

gfx::Point Window::convertPointToWindow(gfx::Point p, const Window* window) const {
  // Conversion goes through screen space: (10,10) in a window shifted right by 100 is (110,10) on
  // the screen, which is (60,10) in a window shifted right by 50. A null window means the screen
  // itself.
  gfx::Point screen = gfx::PointApplyTransform3D(p, transformToScreen());
  return window ? gfx::PointApplyTransform3D(screen, gfx::Transform3DInvert(window->transformToScreen())) : screen;
}

gfx::Point Window::convertPointFromWindow(gfx::Point p, const Window* window) const {
  gfx::Point screen = window ? gfx::PointApplyTransform3D(p, window->transformToScreen()) : p;
  return gfx::PointApplyTransform3D(screen, gfx::Transform3DInvert(transformToScreen()));
}

gfx::Rect Window::convertRectToWindow(gfx::Rect r, const Window* window) const {
  gfx::Point a = convertPointToWindow(r.origin, window);
  // Only the origin and the opposite corner are converted; standardizing turns a negative width or
  // height, such as a flip gives, into a positive one with a moved origin.
  gfx::Point b = convertPointToWindow({r.origin.x + r.size.width, r.origin.y + r.size.height}, window);
  return gfx::RectStandardize({a, {b.x - a.x, b.y - a.y}});
}

gfx::Rect Window::convertRectFromWindow(gfx::Rect r, const Window* window) const {
  gfx::Point a = convertPointFromWindow(r.origin, window);
  gfx::Point b = convertPointFromWindow({r.origin.x + r.size.width, r.origin.y + r.size.height}, window);
  return gfx::RectStandardize({a, {b.x - a.x, b.y - a.y}});
}

}  // namespace ui
