// Keys composed as the desktop composes them: dead keys and compose sequences from the locale's
// table and the user's own compose file, keys outside a sequence untouched, and sequences a key
// does not go on with ended as a desktop text view ends them.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/ui/host/KeyComposer.h"
#include "tests/support/SoundSetup.h"  // ScopedEnvironment

namespace {

using Result = ui::KeyComposer::Result;

/// What one key did: its result, and the text when it composed.
struct Step {
  uint32_t keysym;
  Result result;
  std::string text;
  bool shortcut = false;  // held with Ctrl or Alt
};

class KeyComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kd-compose-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(pattern.data()));
    folder_ = pattern;
    // The locale's table, and a file of the user's own that adds a sequence to it.
    const std::string file = folder_ + "/XCompose";
    std::ofstream(file) << "include \"%L\"\n<Multi_key> <k> <d> : \"KD\"\n";
    env_.set("LC_ALL", "C.UTF-8");
    env_.set("XCOMPOSEFILE", file);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
  testsupport::ScopedEnvironment env_;
};

TEST_F(KeyComposerTest, SequencesComposeAndOtherKeysAreUntouched) {
  const std::vector<std::vector<Step>> cases = {
      {{XKB_KEY_dead_acute, Result::Swallowed, ""}, {XKB_KEY_e, Result::Composed, "\u00E9"}},
      // Shift for a capital leaves the sequence as it is.
      {{XKB_KEY_dead_acute, Result::Swallowed, ""},
       {XKB_KEY_Shift_L, Result::Swallowed, ""},
       {XKB_KEY_E, Result::Composed, "\u00C9"}},
      {{XKB_KEY_dead_diaeresis, Result::Swallowed, ""}, {XKB_KEY_space, Result::Composed, "\""}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""},
       {XKB_KEY_minus, Result::Swallowed, ""},
       {XKB_KEY_minus, Result::Swallowed, ""},
       {XKB_KEY_minus, Result::Composed, "\u2014"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_e, Result::Swallowed, ""}, {XKB_KEY_equal, Result::Composed, "\u20AC"}},
      // The user's own sequence.
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_k, Result::Swallowed, ""}, {XKB_KEY_d, Result::Composed, "KD"}},
      {{XKB_KEY_Shift_L, Result::Untouched, ""}, {XKB_KEY_a, Result::Untouched, ""}, {XKB_KEY_Return, Result::Untouched, ""}},
      // A letter a dead key does not compose with: the accent on its own, then the letter; the
      // next key is its own.
      {{XKB_KEY_dead_acute, Result::Swallowed, ""}, {XKB_KEY_x, Result::Composed, "\u00B4x"}, {XKB_KEY_y, Result::Untouched, ""}},
      // Dead keys that start no sequence together are held together, and typed with the key after.
      {{XKB_KEY_dead_acute, Result::Swallowed, ""},
       {XKB_KEY_dead_grave, Result::Swallowed, ""},
       {XKB_KEY_dead_circumflex, Result::Swallowed, ""},
       {XKB_KEY_Shift_L, Result::Swallowed, ""},
       {XKB_KEY_Q, Result::Composed, "\u00B4`^Q"}},
      // An editing key after a dead key is spent on typing the accent.
      {{XKB_KEY_dead_acute, Result::Swallowed, ""}, {XKB_KEY_Return, Result::Composed, "\u00B4"}},
      {{XKB_KEY_dead_diaeresis, Result::Swallowed, ""}, {XKB_KEY_Left, Result::Composed, "\u00A8"}},
      // A shortcut does nothing and leaves the sequence as it is; it never starts one either.
      {{XKB_KEY_dead_acute, Result::Swallowed, ""}, {XKB_KEY_a, Result::Swallowed, "", true}, {XKB_KEY_z, Result::Composed, "\u017A"}},
      {{XKB_KEY_Multi_key, Result::Untouched, "", true}, {XKB_KEY_o, Result::Untouched, ""}},
      // BackSpace takes back the last key of the sequence.
      {{XKB_KEY_dead_acute, Result::Swallowed, ""}, {XKB_KEY_BackSpace, Result::Swallowed, ""}, {XKB_KEY_e, Result::Untouched, ""}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""},
       {XKB_KEY_o, Result::Swallowed, ""},
       {XKB_KEY_BackSpace, Result::Swallowed, ""},
       {XKB_KEY_quotedbl, Result::Swallowed, ""},
       {XKB_KEY_y, Result::Composed, "\u00FF"}},
      {{XKB_KEY_dead_acute, Result::Swallowed, ""},
       {XKB_KEY_dead_grave, Result::Swallowed, ""},
       {XKB_KEY_BackSpace, Result::Swallowed, ""},
       {XKB_KEY_e, Result::Composed, "\u00E9"}},
      // A compose sequence a key breaks is lost with the key.
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_o, Result::Swallowed, ""}, {XKB_KEY_q, Result::Swallowed, ""}, {XKB_KEY_y, Result::Untouched, ""}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_o, Result::Swallowed, ""}, {XKB_KEY_Return, Result::Swallowed, ""}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_o, Result::Swallowed, ""}, {XKB_KEY_Escape, Result::Swallowed, ""}},
  };
  ui::KeyComposer composer;
  ASSERT_TRUE(composer.ready()) << "a compose table for C.UTF-8";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    for (const Step& step : cases[i]) {
      std::string text = "unset";
      EXPECT_EQ(composer.feed(step.keysym, &text, step.shortcut), step.result) << "keysym 0x" << std::hex << step.keysym;
      if (step.result == Result::Composed) EXPECT_EQ(text, step.text);
      else EXPECT_EQ(text, "unset");
    }
    EXPECT_FALSE(composer.composing());
  }
}

// Without a compose file of the user's own, an accent's own character typed with a space
// (either way round) composes to it, as in a desktop text view, though the locale's table
// dropped those sequences; the locale's own sequences compose as before.
TEST_F(KeyComposerTest, AnAccentsOwnCharacterWithASpaceComposesWithoutAFileOfTheUsersOwn) {
  env_.set("XCOMPOSEFILE", std::nullopt);
  env_.set("HOME", folder_);  // no ~/.XCompose there
  const std::vector<std::vector<Step>> cases = {
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_apostrophe, Result::Swallowed, ""}, {XKB_KEY_space, Result::Composed, "'"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_space, Result::Swallowed, ""}, {XKB_KEY_apostrophe, Result::Composed, "'"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_grave, Result::Swallowed, ""}, {XKB_KEY_space, Result::Composed, "`"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_asciicircum, Result::Swallowed, ""}, {XKB_KEY_space, Result::Composed, "^"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_space, Result::Swallowed, ""}, {XKB_KEY_asciitilde, Result::Composed, "~"}},
      // The locale's own: longer sequences through the same keys, and the rest.
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_apostrophe, Result::Swallowed, ""}, {XKB_KEY_e, Result::Composed, "\u00E9"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_e, Result::Swallowed, ""}, {XKB_KEY_equal, Result::Composed, "\u20AC"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_space, Result::Swallowed, ""}, {XKB_KEY_space, Result::Composed, "\u00A0"}},
      {{XKB_KEY_dead_acute, Result::Swallowed, ""}, {XKB_KEY_space, Result::Composed, "'"}},
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_apostrophe, Result::Swallowed, ""}, {XKB_KEY_q, Result::Swallowed, ""}},
      // The user's file is not read: its sequence is none here.
      {{XKB_KEY_Multi_key, Result::Swallowed, ""}, {XKB_KEY_k, Result::Swallowed, ""}, {XKB_KEY_d, Result::Swallowed, ""}},
  };
  ui::KeyComposer composer;
  ASSERT_TRUE(composer.ready()) << "a compose table for C.UTF-8";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    for (const Step& step : cases[i]) {
      std::string text = "unset";
      EXPECT_EQ(composer.feed(step.keysym, &text, step.shortcut), step.result) << "keysym 0x" << std::hex << step.keysym;
      if (step.result == Result::Composed) EXPECT_EQ(text, step.text);
      else EXPECT_EQ(text, "unset");
    }
    EXPECT_FALSE(composer.composing());
  }
}

TEST_F(KeyComposerTest, ResetDropsASequenceUnderWay) {
  ui::KeyComposer composer;
  ASSERT_TRUE(composer.ready());
  EXPECT_EQ(composer.feed(XKB_KEY_dead_acute, nullptr), Result::Swallowed);
  EXPECT_TRUE(composer.composing());
  composer.reset();
  EXPECT_FALSE(composer.composing());
  std::string text;
  EXPECT_EQ(composer.feed(XKB_KEY_e, &text), Result::Untouched);
  EXPECT_TRUE(text.empty());
}

}  // namespace
