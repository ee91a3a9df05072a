// A layout with a row limit sets no more of a long text than its rows show: its rows and
// truncated line match those made from the whole text, for texts of every shape and every
// truncation type, and the framesetter holds only a start of the text however long it is.
#include <gtest/gtest.h>

#include <string>

#include "tests/text/layout/LayoutSupport.h"
#include "text/layout/DRTextLayout.h"
#include "text/layout/DRTextTruncatedLine.h"

// A namespace of its own: test programs compile several files as one.
namespace layout_window_test {

using namespace text;
using layout_test::kEps;
using layout_test::latin;

namespace {

std::u16string repeated(std::u16string_view unit, size_t length) {
  std::u16string s;
  while (s.size() < length) s += unit;
  return s;
}

struct Shape {
  const char* name;
  std::u16string unit;
};

const Shape kShapes[] = {
    {"words", u"Kestrel district news of the day, "},
    {"one unbroken word", u"abcdefghij"},
    {"Chinese", u"今日要闻区政府宣布新的公共交通计划，"},
    {"emoji sequences", u"👩‍👩‍👧‍👦👍🏽🇨🇳"},
    {"combining marks", u"e\u0301\u0302a\u0308 "},
    {"short paragraphs", u"one line\ntwo words\n"},
};

std::vector<typeset::Glyph> glyphsOf(const typeset::Line& line) {
  std::vector<typeset::Glyph> glyphs;
  for (const auto& run : line.glyphRuns())
    for (typeset::Glyph g : run->glyphs()) glyphs.push_back(g);
  return glyphs;
}

/// What the layout shows, checked against lines the framesetter makes from the whole text in
/// the same path: the definition the windowed layout must match.
void expectWholeTextRows(const DRTextLayout& layout, const typeset::AttributedString& whole, uint64_t rows,
                         uint64_t truncation) {
  auto frame = typeset::Framesetter::create(whole)->createFrame(rt::Range{0, 0}, layout.frame()->path(),
                                                                layout.frame()->frameAttributes());
  ASSERT_TRUE(frame);
  std::vector<Ref<typeset::Line>> expected;
  for (const auto& line : frame->lines())
    if (!line->glyphRuns().empty() && expected.size() < rows) expected.push_back(line);
  ASSERT_EQ(layout.lines().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const auto& got = layout.lines()[i]->CTLine();
    EXPECT_EQ(got->stringRange(), expected[i]->stringRange());
    EXPECT_NEAR(got->width(), expected[i]->width(), kEps);
    EXPECT_EQ(glyphsOf(*got), glyphsOf(*expected[i]));
  }
  const bool cut = expected.back()->stringRange().end() < whole.length();
  EXPECT_EQ(static_cast<bool>(layout.truncatedLine()), cut && truncation != DRTextTruncationTypeNone);
  if (!layout.truncatedLine()) return;
  const auto& last = layout.lines().back();
  auto reference = DRTextLine::lineWithCTLine(expected.back(), last->position(), false);
  auto want = DRTextMakeTruncatedLine(*reference, whole, nullptr, truncation, whole.length()).line;
  ASSERT_TRUE(want);
  EXPECT_NEAR(layout.truncatedLine()->width(), want->width(), kEps);
  EXPECT_EQ(glyphsOf(*layout.truncatedLine()->CTLine()), glyphsOf(*want->CTLine()));
}

}  // namespace

TEST(DRTextLayoutWindow, RowsMatchThoseOfTheWholeText) {
  for (const Shape& shape : kShapes) {
    for (size_t length : {100u, 900u, 4000u}) {
      auto t = layout_test::text(rt::String(std::u16string_view(repeated(shape.unit, length))), latin(14));
      for (uint64_t rows : {1u, 2u, 3u}) {
        for (uint64_t truncation : {DRTextTruncationTypeNone, DRTextTruncationTypeStart, DRTextTruncationTypeEnd,
                                    DRTextTruncationTypeMiddle}) {
          for (gfx::Size size : {gfx::Size{120, 1000}, gfx::Size{300, 1000}, gfx::Size{300, 40}}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(length) + " units, " + std::to_string(rows) +
                         " rows, truncation " + std::to_string(truncation) + ", " + std::to_string(size.width) +
                         " x " + std::to_string(size.height));
            auto c = DRTextContainer::containerWithSize(size);
            c->setMaximumNumberOfRows(rows);
            c->setTruncationType(truncation);
            auto layout = DRTextLayout::layoutWithContainer(c, t);
            ASSERT_TRUE(layout);
            // A box that holds fewer rows than the limit shows fewer.
            uint64_t shown = std::min<uint64_t>(rows, layout->rowCount());
            expectWholeTextRows(*layout, *t, shown, truncation);
            EXPECT_EQ(layout->visibleRange().location, 0u);
            EXPECT_EQ(layout->visibleRange().end(), layout->lines().back()->range().end());
          }
        }
      }
    }
  }
}

TEST(DRTextLayoutWindow, AVeryLongTextSetsOnlyWhatItsRowsShow) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    auto t = layout_test::text(rt::String(std::u16string_view(repeated(shape.unit, 1 << 20))), latin(14));
    auto c = DRTextContainer::containerWithSize({300, 1000});
    c->setMaximumNumberOfRows(2);
    c->setTruncationType(DRTextTruncationTypeEnd);
    auto layout = DRTextLayout::layoutWithContainer(c, t);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->rowCount(), 2u);
    EXPECT_LT(layout->frameSetter()->typesetter()->length(), 20000u);
    // The layout's text is still the whole text.
    EXPECT_EQ(layout->text()->length(), t->length());
    EXPECT_TRUE(layout->truncatedLine());
  }
}

}  // namespace layout_window_test
