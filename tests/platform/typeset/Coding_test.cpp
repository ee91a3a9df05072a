/*
 * Checks that typeset values survive a round trip through the keyed archiver: fonts, paragraph
 * styles and shadows must read back equal to what was written. An attributed string whose run
 * attribute dictionaries refer back to the array holding it must come back with all three runs and
 * each run's attributes. roundTrip archives an object as the root and casts what is read back to
 * the asked type, which gives null on a type mismatch, and the callers ASSERT on that.
 */
#include <gtest/gtest.h>

#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/typeset/AttributedString.h"
#include "platform/typeset/ParagraphStyle.h"
#include "platform/typeset/Shadow.h"
#include "tests/platform/typeset/TypesetSupport.h"

using namespace typeset;

namespace {
// EXPECT rather than ASSERT here, because gtest's ASSERT macros only work in functions that return
// void; a null result is caught by the caller instead.
template <class T> Ref<T> roundTrip(const Ref<T>& object) {
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(object);
  EXPECT_TRUE(data);
  return rt::as<T>(fd::KeyedUnarchiver::unarchiveObjectWithData(data));
}
}  // namespace

TEST(TypesetCoding, FontsStylesAndShadowsSurviveArchiving) {
  // A CJK font at a fractional size, a bold system font and a font named outright each have to
  // come back equal.
  for (auto font : {typeset_test::cjk(18.5), Font::boldSystemFontOfSize(12), Font::fontWithName("DejaVuSans-Oblique", 9)}) {
    auto back = roundTrip(font);
    ASSERT_TRUE(back) << font->description().utf8();
    EXPECT_TRUE(back->isEqual(font.get())) << back->description().utf8();
  }

  auto style = MutableParagraphStyle::create();
  style->setAlignment(TextAlignment::Center);
  style->setLineSpacing(15);
  style->setTailIndent(-8);
  style->setBaseWritingDirection(WritingDirection::RightToLeft);
  style->setLineBreakMode(LineBreakMode::ByTruncatingMiddle);
  style->setTabStops({TextTab::create(TextAlignment::Right, 40), TextTab::create(TextAlignment::Left, 90)});
  // The style is copied to an immutable ParagraphStyle before archiving, but it is compared with
  // the mutable original, so the two kinds must compare equal.
  auto styleBack = roundTrip(rt::as<ParagraphStyle>(style->copy()));
  ASSERT_TRUE(styleBack);
  EXPECT_TRUE(styleBack->isEqual(style.get()));

  auto shadow = Shadow::create({1, -2}, 3, gfx::Color::redColor());
  auto shadowBack = roundTrip(shadow);
  ASSERT_TRUE(shadowBack);
  EXPECT_TRUE(shadowBack->isEqual(shadow.get()));
  // A shadow with the same offset and blur but no colour given must not equal the one read back,
  // so the colour is both archived and compared.
  EXPECT_FALSE(shadowBack->isEqual(Shadow::create({1, -2}, 3).get()));
}

// An attributed string in an array, two of its three runs with mutable attribute dictionaries
// that name the array: the runs are read with their dictionaries whole, so red, blue and green
// stay three runs.
TEST(TypesetCoding, RunsWhoseAttributesNameTheHoldingArrayKeepTheirAttributes) {
  auto red = fd::MutableDictionary::create({{fd::box(rt::String("color")), fd::box(rt::String("red"))}});
  auto blue = fd::MutableDictionary::create({{fd::box(rt::String("color")), fd::box(rt::String("blue"))}});
  auto green = fd::Dictionary::create({{fd::box(rt::String("color")), fd::box(rt::String("green"))}});
  auto text = MutableAttributedString::create(rt::String("rgb"));
  text->setAttributes(red, fd::Range{0, 1});
  text->setAttributes(blue, fd::Range{1, 1});
  text->setAttributes(green, fd::Range{2, 1});
  auto root = fd::Array::create({text});
  // Red and blue now hold the root array, which holds the text, which holds red and blue again:
  // the archive has to encode this loop by reference.
  red->setObjectForKey(root, fd::box(rt::String("owner")));
  blue->setObjectForKey(root, fd::box(rt::String("owner")));
  auto data = fd::KeyedArchiver::archivedDataWithRootObject(root);
  ASSERT_TRUE(data);
  // The originals are emptied after archiving, so anything found on reading can only have come
  // from the data.
  red->removeAllObjects();
  blue->removeAllObjects();
  auto back = rt::as<fd::Array>(fd::KeyedUnarchiver::unarchiveObjectWithData(data));
  ASSERT_TRUE(back);
  auto readText = rt::as<AttributedString>(back->firstObject());
  ASSERT_TRUE(readText);
  ASSERT_EQ(readText->runCount(), 3u);
  const char* colors[] = {"red", "blue", "green"};
  for (size_t i = 0; i < 3; ++i) {
    // With one character per run, character index i falls in run i.
    auto attributes = readText->attributesAtIndex(i);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->objectForKey(fd::box(rt::String("color")))->isEqual(fd::box(rt::String(colors[i])).get()))
        << i;
    if (i < 2) {
      // owner has to be the very array that was unarchived, not an equal copy.
      EXPECT_EQ(attributes->objectForKey(fd::box(rt::String("owner"))), rt::Id(back));
    }
  }
  // The read-back dictionaries form the same loop with back, and emptying them undoes it, as was
  // done for the originals.
  for (size_t i = 0; i < 2; ++i)
    rt::as<fd::MutableDictionary>(readText->attributesAtIndex(i))->removeAllObjects();
}
