// The on-screen keyboard as a window: found by its classes' names, observable as it slides,
// typing into the field being edited when its keys are tapped, and drawn (the picture goes to
// KD_ARTIFACT_DIR when it is set).
#include "platform/ui/input/keyboard/KeyboardWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/ValueBox.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/Host.h"
#include "platform/ui/input/Keyboard.h"
#include "platform/ui/input/KeyboardNotifications.h"
#include "platform/ui/layer/Transaction.h"

using namespace ui;
namespace fs = std::filesystem;

namespace {

// Fixture: a screen-sized white key window holding one rounded text field, on the run loop's
// virtual clock, so a keyboard slide moves on only when a test calls advance.
class KeyboardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd::RunLoopDriver::useVirtualClock();
    screen = Screen::mainScreen();
    savedBounds = screen->bounds();
    window = rt::make<Window>(screen->bounds());
    window->setBackgroundColor(gfx::Color::whiteColor());
    window->makeKeyAndVisible();
    field = rt::make<TextField>(gfx::RectMake(20, 80, 335, 36));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    window->addSubview(field);
  }
  // Resigning and then advancing a second lets any keyboard slide finish. The shared keyboard's
  // style goes back to Simulated because it is a singleton that tests set to OnScreen or None, and
  // it would otherwise carry into later tests. Transaction::flush runs after the field and window
  // are dropped, so their pending layer changes are committed before the application resets.
  void TearDown() override {
    if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
    fd::RunLoopDriver::advance(1);
    Keyboard::sharedKeyboard()->setStyle(KeyboardStyle::Simulated);
    field.reset();
    window.reset();
    Transaction::flush();
    Application::sharedApplication()->resetForTesting();
    fd::RunLoopDriver::reset();
  }
  // Centre of a view in window coordinates. The window covers the screen, so these are the screen
  // points host.tap expects. For example, the field at (20, 80, 335, 36) gives (187.5, 98).
  gfx::Point centre(const Ref<View>& v) {
    gfx::Rect r = v->convertRectToView(v->bounds(), nullptr);
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
  }
  Ref<Screen> screen;
  gfx::Rect savedBounds;
  Ref<Window> window;
  Ref<TextField> field;
};

}  // namespace

TEST_F(KeyboardWindowTest, AWindowAboveTheApplicationsWithAnObservableKeyboardView) {
  auto keyboard = Keyboard::sharedKeyboard();
  keyboard->setStyle(KeyboardStyle::OnScreen);
  EXPECT_FALSE(keyboard->keyboardWindow());
  ASSERT_TRUE(field->becomeFirstResponder());
  auto kw = keyboard->keyboardWindow();
  ASSERT_TRUE(kw);
  // Found the way a keyboard manager looks for it: by the names of its classes.
  EXPECT_EQ(kw->className(), rt::String("UIRemoteKeyboardWindow"));
  // The top-most shown (a hidden window another case left, such as the edit menu's, is no
  // matter).
  auto windows = Application::sharedApplication()->windows();
  std::erase_if(windows, [](const Ref<Window>& w) { return w->isHidden(); });
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back(), kw);
  EXPECT_GT(kw->windowLevel(), window->windowLevel());
  ASSERT_EQ(kw->subviews().size(), 1u);
  EXPECT_EQ(kw->subviews()[0]->className(), rt::String("UIInputSetContainerView"));
  ASSERT_EQ(kw->subviews()[0]->subviews().size(), 1u);
  auto view = kw->subviews()[0]->subviews()[0];
  EXPECT_EQ(view->className(), rt::String("UIInputSetHostView"));
  // The host view's frame is the one the keyboard reports as visible, and its height is the
  // standard height for this screen's size.
  EXPECT_EQ(view->frame(), keyboard->visibleFrame());
  EXPECT_EQ(view->frame().size.height, Keyboard::standardHeight(screen->bounds().size));

  // Going down is seen by an observer of its frame.
  int frameChanges = 0;
  // The token is removed at the end of the test so that the closure, which captures the local
  // counter, is not called after the test returns.
  uint64_t token = view->observe("frame", 0, [&](rt::Object*, const rt::KeyValueChange&) { ++frameChanges; });
  field->resignFirstResponder();
  // Half a second on the virtual clock is enough for the slide down: the view's top reaches the
  // screen's bottom edge and the window is hidden.
  fd::RunLoopDriver::advance(0.5);
  EXPECT_GE(frameChanges, 1);
  EXPECT_EQ(view->frame().origin.y, screen->bounds().size.height);
  EXPECT_TRUE(kw->isHidden());
  view->removeObservation(token);
}

TEST_F(KeyboardWindowTest, TappingKeysTypesIntoTheField) {
  Keyboard::sharedKeyboard()->setStyle(KeyboardStyle::OnScreen);
  // Tapping the field through the headless host starts editing and brings the on-screen keyboard
  // up. The advance lets it slide into place before its keys are hit.
  HeadlessHost host(screen);
  host.tap(centre(field));
  ASSERT_TRUE(field->isEditing());
  fd::RunLoopDriver::advance(0.5);
  auto kv = Keyboard::sharedKeyboard()->keyboardWindow()->keyboardView();
  // Layout first, so that every key exists and has its frame before it is looked up and tapped.
  kv->layoutIfNeeded();
  // "h", "i" and "space" type "hi ". "123" switches to numbers for "4" and "2". "ABC" switches
  // back to letters, so "x" is typed and "delete" removes it, leaving "hi 42" with letters shown.
  for (const char* key : {"h", "i", "space", "123", "4", "2", "ABC", "x", "delete"}) {
    auto button = kv->keyTitled(key);
    ASSERT_TRUE(button) << key << " after " << field->text().utf8();
    host.tap(centre(button));
  }
  EXPECT_EQ(field->text(), rt::String("hi 42"));
  EXPECT_FALSE(kv->showsNumbers());
  // A tap outside the keyboard still reaches the application's window below.
  host.tap(centre(field));
  EXPECT_TRUE(field->isEditing());

  // The folder name carries the process id, so concurrent test runs do not write over each other's
  // picture.
  std::string dir = (fs::temp_directory_path() / ("kd_keyboard_" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  std::string file = dir + "/keyboard.png";
  ASSERT_TRUE(host.shoot(file));
  // The keyboard's grey fills the bottom of the screen; the field's white is above it.
  gfx::Size size = screen->bounds().size;
  double scale = screen->scale();
  // The pixel sampled is 2 points in from the left and bottom edges, in device pixels. With scale
  // 2 and height 667 it is (4, 1330). Its low byte must lie strictly between 0xa0 and 0xf0, so it
  // cannot be the window's white.
  uint32_t bottom = host.compositor().pixelAt(size_t(2 * scale), size_t((size.height - 2) * scale));
  EXPECT_LT(bottom & 0xff, 0xf0u);
  EXPECT_GT(bottom & 0xff, 0xa0u);
  if (const char* artifacts = std::getenv("KD_ARTIFACT_DIR")) {
    fs::create_directories(artifacts);
    fs::copy_file(file, fs::path(artifacts) / "keyboard.png", fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
}

// With no keyboard, focusing still posts the will-show notification, with an end frame of zero
// height at the screen's bottom edge, and no keyboard window is made.
TEST_F(KeyboardWindowTest, NoKeyboardMeansAFrameOfHeightZero) {
  Keyboard::sharedKeyboard()->setStyle(KeyboardStyle::None);
  // Starting at -1 makes the checks fail if the notification never arrives or lacks the frame.
  gfx::Rect end{{-1, -1}, {-1, -1}};
  auto token = fd::NotificationCenter::defaultCenter()->addObserverForName(
      rt::String(UIKeyboardWillShowNotification), nullptr, nullptr, [&](const Ref<fd::Notification>& n) {
        // The cast gives null when the entry is missing or not a ValueBox, leaving end as it was.
        auto box = std::dynamic_pointer_cast<fd::ValueBox>(n->userInfo()->objectForKey(rt::String(UIKeyboardFrameEndUserInfoKey)));
        if (box) box->get(end);
      });
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(end.size.height, 0);
  EXPECT_EQ(end.origin.y, screen->bounds().size.height);
  EXPECT_FALSE(Keyboard::sharedKeyboard()->keyboardWindow());
  fd::NotificationCenter::defaultCenter()->removeObserver(token);
}
