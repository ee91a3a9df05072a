/*
 * Tests KeyboardInput, which turns parsed key presses, typed text and input-method compositions
 * into edits of whatever is first responder. The fixture puts a TextField inside a Listener view
 * inside a window, so a press handled by the field still travels on to the Listener along the
 * responder chain, where it is counted. parseKeyPress reads text such as "ctrl+shift+Left" into a
 * key, modifier bits and a character. The fixture's press helper feeds that result to input.press
 * with the window. The general pasteboard is saved in SetUp and restored in TearDown, so the copy
 * and paste cases leave it as they found it.
 */
#include "platform/ui/input/keys/KeyboardInput.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/input/pasteboard/Pasteboard.h"
#include "platform/ui/view/Window.h"

using namespace ui;

namespace {

/// A view that counts presses and shakes reaching it along the responder chain.
class Listener : public View {
  RT_CLASS(Listener, View)
 public:
  // The press is counted, then handed on to View so it keeps travelling along the chain.
  void pressesBegan(const Press& p, Event* e) override { ++presses; View::pressesBegan(p, e); }
  // A bool adds as 0 or 1, so only shake motions are counted.
  void motionBegan(EventSubtype m, Event*) override { shakes += m == EventSubtype::MotionShake; }
  // Needed so that the Listener can take focus for the shake case.
  bool canBecomeFirstResponder() const override { return true; }
  void redo(const rt::Id&) { ++redos; }
  int presses = 0, shakes = 0, redos = 0;
};
// Registering redo: by its selector name lets a redo action sent along the chain reach the
// Listener.
RT_IMPLEMENT(Listener) { c.method("redo:", &Listener::redo); }

class KeyboardInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd::RunLoopDriver::useVirtualClock();
    window = rt::make<Window>(gfx::RectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    listener = rt::make<Listener>(gfx::RectMake(0, 0, 320, 100));
    window->addSubview(listener);
    // The field is the Listener's child, so the Listener comes after the field in the responder
    // chain.
    field = rt::make<TextField>(gfx::RectMake(10, 10, 300, 30));
    listener->addSubview(field);
    // Copy, cut, Ctrl+Insert and setString overwrite the general pasteboard, which is shared by
    // every test.
    saved = Pasteboard::generalPasteboard()->items();
  }
  void TearDown() override {
    Pasteboard::generalPasteboard()->setItems(saved);
    if (auto r = Responder::currentFirstResponder()) r->resignFirstResponder();
    window.reset();
    Application::sharedApplication()->resetForTesting();
    fd::RunLoopDriver::reset();
  }
  // An ASSERT in a void helper returns only from the helper: a bad name fails the test, but the
  // caller goes on.
  void press(const char* keys) {
    auto k = parseKeyPress(keys);
    ASSERT_TRUE(k) << keys;
    input.press(*k, window);
  }
  Ref<Window> window;
  Ref<Listener> listener;
  Ref<TextField> field;
  KeyboardInput input;
  std::vector<PasteboardItem> saved;
};

}  // namespace

// Names ignore case ("left", "Left"). A letter under Ctrl is lowered, so "ctrl+Z" gives 'z'. In
// "ctrl++" the last '+' is the key, and "space" is a character.
TEST(KeyPress, ParsesNamesAndModifiers) {
  struct Case { const char* text; Key key; uint32_t mods; char32_t ch; };
  const Case cases[] = {
      {"left", Key::Left, 0, 0},
      {"ctrl+shift+Left", Key::Left, KeyModifierControl | KeyModifierShift, 0},
      {"ctrl+a", Key::Character, KeyModifierControl, U'a'},
      {"ctrl+Z", Key::Character, KeyModifierControl, U'z'},
      {"Return", Key::Return, 0, 0},
      {"space", Key::Character, 0, U' '},
      {"\u4E2D", Key::Character, 0, U'\u4E2D'},
      {"ctrl++", Key::Character, KeyModifierControl, U'+'},
      {"shake", Key::Shake, 0, 0},
      {"shift+Insert", Key::Insert, KeyModifierShift, 0},
  };
  for (const Case& c : cases) {
    auto k = parseKeyPress(c.text);
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
    EXPECT_EQ(k->modifiers, c.mods) << c.text;
    EXPECT_EQ(k->character, c.ch) << c.text;
  }
  // Rejected inputs are empty text, an unknown modifier, a modifier with no key, a misspelt name,
  // and two characters.
  for (const char* bad : {"", "hyper+a", "ctrl+", "leftt", "ab"}) EXPECT_FALSE(parseKeyPress(bad)) << bad;
}

TEST_F(KeyboardInputTest, TypingAndCompositionGoToTheFirstResponderOnly) {
  // With no first responder, typed text and compositions are dropped.
  input.typeText("lost");
  input.compose("x", {1, 0});
  EXPECT_TRUE(field->text().isEmpty());
  ASSERT_TRUE(field->becomeFirstResponder());
  input.typeText("ab");
  input.compose("", {0, 0});  // an input method tidying up: no deletion
  EXPECT_EQ(field->text(), rt::String("ab"));
  input.compose("ni", {2, 0});
  EXPECT_TRUE(field->markedTextRange());
  // Escape removes the marked "ni", leaving "ab".
  press("escape");  // drops the composition
  EXPECT_EQ(field->text(), rt::String("ab"));
  input.compose("ni", {2, 0});
  // The commit replaces the marked "ni", so the composition ends.
  input.typeText("\u4F60");
  EXPECT_EQ(field->text(), rt::String("ab\u4F60"));
  EXPECT_FALSE(field->markedTextRange());
}

// A composition begun while text is selected goes after the selection, which stays in the text
// until what is committed takes its place: ended with nothing typed (the input method's empty
// composition, Escape), the text is as it was with the same text selected.
TEST_F(KeyboardInputTest, ACompositionBesideASelectionKeepsItUntilACommit) {
  ASSERT_TRUE(field->becomeFirstResponder());
  struct Case {
    const char* name;
    std::function<void()> end;
    const char* text;
    rt::Range selection;
  };
  // "ab cd" with {1,3} selects "b c". The accent is marked after it at 4, giving "ab c´d". A
  // commit replaces both the selection and the mark: "a" + "é" + "d", caret at 2.
  const Case cases[] = {
      {"ended empty", [&] { input.compose("", {0, 0}); }, "ab cd", {1, 3}},
      {"escape", [&] { press("escape"); }, "ab cd", {1, 3}},
      {"committed", [&] { input.typeText("\u00E9"); }, "a\u00E9d", {2, 0}},
  };
  for (const Case& c : cases) {
    field->setText("ab cd");
    field->setSelectedRange({1, 3});
    input.compose("\u00B4", {1, 0});
    EXPECT_EQ(field->text(), rt::String("ab c\u00B4d")) << c.name;
    EXPECT_TRUE(field->markedTextRange()) << c.name;
    c.end();
    EXPECT_EQ(field->text(), rt::String(c.text)) << c.name;
    EXPECT_EQ(field->selectedRange(), c.selection) << c.name;
    EXPECT_FALSE(field->markedTextRange()) << c.name;
  }
}

TEST_F(KeyboardInputTest, EditingKeysMoveSelectAndDelete) {
  ASSERT_TRUE(field->becomeFirstResponder());
  input.typeText("one two three");
  struct Step { const char* keys; rt::Range selection; const char* text; };
  // The anchor stays where shift selection began. From caret 7, shift+left gives {6,1}, and
  // ctrl+shift+left then reaches the start of "two": {4,3}. Ctrl+backspace at 13 deletes "three"
  // back to 8. pageup and pagedown go to the ends of the one-line field.
  const Step steps[] = {
      {"home", {0, 0}, "one two three"},
      {"right", {1, 0}, "one two three"},
      {"ctrl+right", {3, 0}, "one two three"},
      {"ctrl+right", {7, 0}, "one two three"},
      {"shift+left", {6, 1}, "one two three"},
      {"shift+left", {5, 2}, "one two three"},
      {"shift+right", {6, 1}, "one two three"},  // the anchor holds: the selection shrinks
      {"ctrl+shift+left", {4, 3}, "one two three"},
      {"left", {4, 0}, "one two three"},        // collapses to the start
      {"shift+end", {4, 9}, "one two three"},
      {"right", {13, 0}, "one two three"},
      {"ctrl+backspace", {8, 0}, "one two "},
      {"backspace", {7, 0}, "one two"},
      {"ctrl+home", {0, 0}, "one two"},
      {"delete", {0, 0}, "ne two"},
      {"ctrl+delete", {0, 0}, " two"},
      {"end", {4, 0}, " two"},
      {"pageup", {0, 0}, " two"},
      {"pagedown", {4, 0}, " two"},
  };
  for (const Step& s : steps) {
    press(s.keys);
    EXPECT_EQ(field->selectedRange(), s.selection) << s.keys;
    EXPECT_EQ(field->text(), rt::String(s.text)) << s.keys;
  }
  // Each press reached the Listener after the field handled it.
  EXPECT_EQ(listener->presses, static_cast<int>(std::size(steps)));  // every press went along the chain
}

TEST_F(KeyboardInputTest, ShortcutsSendEditActionsAlongTheChain) {
  ASSERT_TRUE(field->becomeFirstResponder());
  input.typeText("copy me");
  // Ctrl+A selects all 7 characters, Ctrl+X empties the field, and two pastes give the text twice.
  press("ctrl+a");
  EXPECT_EQ(field->selectedRange(), (rt::Range{0, 7}));
  press("ctrl+c");
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), rt::String("copy me"));
  press("ctrl+x");
  EXPECT_TRUE(field->text().isEmpty());
  press("ctrl+v");
  press("ctrl+v");
  EXPECT_EQ(field->text(), rt::String("copy mecopy me"));
  // Nobody undoes here: the press goes nowhere and nothing breaks.
  auto z = parseKeyPress("ctrl+z");
  // press returns false when no responder takes the action.
  EXPECT_FALSE(input.press(*z, window));
  EXPECT_EQ(field->text(), rt::String("copy mecopy me"));
  // The desktop's other names for copy and paste.
  press("ctrl+a");
  // With everything selected, Ctrl+Insert copies; Shift+Insert then pastes "!" at the end.
  press("ctrl+insert");
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), rt::String("copy mecopy me"));
  Pasteboard::generalPasteboard()->setString("!");
  press("end");
  press("shift+insert");
  EXPECT_EQ(field->text(), rt::String("copy mecopy me!"));
  press("insert");  // alone it does nothing
  EXPECT_EQ(field->text(), rt::String("copy mecopy me!"));
}

// Ctrl+Y redoes, as Ctrl+Shift+Z does.
TEST_F(KeyboardInputTest, CtrlYSendsRedoAlongTheChain) {
  ASSERT_TRUE(field->becomeFirstResponder());
  // Both shortcuts reach the Listener's redo:, so the field does not keep them.
  press("ctrl+y");
  press("ctrl+shift+z");
  EXPECT_EQ(listener->redos, 2);
}

TEST_F(KeyboardInputTest, ReturnEndsTheFieldAndTheShakeKeyShakes) {
  ASSERT_TRUE(field->becomeFirstResponder());
  int returns = 0;
  // The action fires on EditingDidEndOnExit, which Return triggers once.
  field->addTarget(nullptr, Control::Action([&](Control&, Event*) { ++returns; }), ControlEventEditingDidEndOnExit);
  press("return");
  EXPECT_EQ(returns, 1);
  ASSERT_TRUE(listener->becomeFirstResponder());
  // With the Listener focused, the shake key arrives as a shake motion.
  press("shake");
  EXPECT_EQ(listener->shakes, 1);
}

TEST_F(KeyboardInputTest, TheCaretIsFoundOnScreen) {
  // There is no caret without a first responder.
  EXPECT_FALSE(input.caretRectOnScreen());
  ASSERT_TRUE(field->becomeFirstResponder());
  window->layoutIfNeeded();
  input.typeText("abc");
  // The window sits at the origin, so the caret after "abc" must be right of the field's left edge
  // at 10 and within its span from 10 to 40, with half a point of slack.
  auto r = input.caretRectOnScreen();
  ASSERT_TRUE(r);
  EXPECT_GT(r->origin.x, 10);
  EXPECT_GE(r->origin.y, 10);
  EXPECT_LE(r->origin.y + r->size.height, 40.5);
}
