// Labels of a few lines set no more of a long text than those lines show: the lines match
// those set from the whole text, in every break mode and for texts of every shape (words,
// one unbroken word, Chinese, emoji sequences, combining marks, short paragraphs), and the
// set part stays small however long the text.
#include <gtest/gtest.h>

#include <string>

#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/Line.h"
#include "platform/typeset/StringDrawing.h"
#include "platform/typeset/TextWindow.h"
#include "tests/platform/typeset/TypesetSupport.h"

// A namespace of its own: test programs compile several files as one.
namespace label_window_test {

using namespace typeset;
using typeset_test::latin;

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
    {"right to left", u"مرحبا بالعالم "},
};

const LineBreakMode kModes[] = {LineBreakMode::ByTruncatingTail, LineBreakMode::ByTruncatingHead,
                                LineBreakMode::ByTruncatingMiddle, LineBreakMode::ByClipping,
                                LineBreakMode::ByWordWrapping, LineBreakMode::ByCharWrapping};

Ref<AttributedString> styled(const std::u16string& s) {
  return AttributedString::create(rt::String(std::u16string_view(s)), typeset_test::attrs(latin(16)));
}

/// The label layout set from the whole text, as it was before windows: the definition the
/// windowed one must match.
LabelLayout wholeLayout(const AttributedString& string, gfx::Size size, int64_t numberOfLines, LineBreakMode mode) {
  auto m = rt::as<MutableAttributedString>(string.mutableCopy());
  auto ps = MutableParagraphStyle::create();
  LineBreakMode wrap = mode == LineBreakMode::ByCharWrapping ? mode : LineBreakMode::ByWordWrapping;
  ps->setLineBreakMode(numberOfLines == 1 ? mode : wrap);
  m->addAttribute(String(ParagraphStyleAttributeName), ps, Range{0, m->length()});
  LayoutOptions o;
  o.width = size.width;
  o.height = size.height < 1e300 ? size.height : 0;
  o.maximumLines = numberOfLines;
  o.includeLeading = false;
  o.typesetterSemantics = numberOfLines == 1;
  o.truncateLastLine = mode == LineBreakMode::ByTruncatingTail || mode == LineBreakMode::ByTruncatingHead ||
                       mode == LineBreakMode::ByTruncatingMiddle;
  LabelLayout out;
  out.layout = layOutText(*Typesetter::create(*m), Range{0, m->length()}, o);
  out.size = {out.layout.usedWidth, out.layout.usedHeight};
  return out;
}

std::vector<Glyph> glyphsOf(const Line& line) {
  std::vector<Glyph> glyphs;
  for (const auto& run : line.glyphRuns())
    for (Glyph g : run->glyphs()) glyphs.push_back(g);
  return glyphs;
}

void expectSameLines(const LabelLayout& got, const LabelLayout& want, bool clipping) {
  ASSERT_EQ(got.layout.lines.size(), want.layout.lines.size());
  for (size_t i = 0; i < want.layout.lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const PlacedLine& a = got.layout.lines[i];
    const PlacedLine& b = want.layout.lines[i];
    EXPECT_NEAR(a.baseline, b.baseline, 1e-9);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    // A clipped line is set whole and drawn cut: only its start is seen.
    if (clipping) continue;
    EXPECT_NEAR(a.line->width(), b.line->width(), 1e-6);
    EXPECT_EQ(glyphsOf(*a.line), glyphsOf(*b.line));
  }
  EXPECT_NEAR(got.size.height, want.size.height, 1e-9);
  if (!clipping) {
    EXPECT_NEAR(got.size.width, want.size.width, 1e-6);
  }
}

}  // namespace

TEST(LabelWindow, LinesMatchThoseOfTheWholeText) {
  const gfx::Size sizes[] = {{120, 1e300}, {300, 1e300}, {120, 60}};
  for (const Shape& shape : kShapes) {
    // Lengths on both sides of the first window and of the second.
    for (size_t length : {100u, 700u, 3000u}) {
      auto s = styled(repeated(shape.unit, length));
      for (LineBreakMode mode : kModes) {
        for (int64_t lines : {1, 2, 0}) {
          for (gfx::Size size : sizes) {
            if (lines == 0 && size.height >= 1e300) continue;  // the whole text is shown
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(length) + " units, mode " +
                         std::to_string(static_cast<int>(mode)) + ", " + std::to_string(lines) + " lines, " +
                         std::to_string(size.width) + " x " + std::to_string(size.height));
            expectSameLines(layOutLabel(*s, size, lines, mode), wholeLayout(*s, size, lines, mode),
                            mode == LineBreakMode::ByClipping && lines == 1);
          }
        }
      }
    }
  }
}

TEST(LabelWindow, AVeryLongTextSetsOnlyWhatItsLinesShow) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    auto s = styled(repeated(shape.unit, 1 << 20));
    for (LineBreakMode mode : kModes) {
      LabelLayout two = layOutLabel(*s, {300, 1e300}, 2, mode);
      ASSERT_FALSE(two.layout.lines.empty());
      // Character positions count in the part that was set.
      EXPECT_LT(two.layout.end, 20000u) << static_cast<int>(mode);
      for (const auto& placed : two.layout.lines) EXPECT_LT(placed.line->stringRange().end(), 20000u);
    }
    // The truncation mark ends a cut tail (a left-to-right one, where it is the last glyph; the
    // short paragraphs end whole).
    LabelLayout tail = layOutLabel(*s, {300, 1e300}, 2, LineBreakMode::ByTruncatingTail);
    Glyph ellipsis = latin(16)->glyphForCharacter(0x2026);
    const std::string name = shape.name;
    if (name != "short paragraphs" && name != "right to left") {
      auto glyphs = glyphsOf(*tail.layout.lines.back().line);
      ASSERT_FALSE(glyphs.empty());
      EXPECT_EQ(glyphs.back(), ellipsis);
    }
  }
}

TEST(LabelWindow, WindowsEndOnClusterBoundaries) {
  struct Case {
    const char* name;
    std::u16string text;
    size_t clusters;
    size_t end;
  };
  const Case cases[] = {
      {"plain", u"abcdef", 3, 3},
      {"combining marks stay with their base", u"e\u0301\u0302xe\u0301", 1, 3},
      {"a family is one cluster", u"👩‍👩‍👧‍👦x", 1, 11},
      {"flags pair up", u"🇨🇳🇫🇷", 1, 4},
      {"fewer clusters than asked", u"ab", 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt::String s{std::u16string_view(c.text)};
    EXPECT_EQ(clusterPrefixEnd(s, 0, c.clusters), c.end);
    // The suffix of the same clusters starts where the rest begins.
    size_t n = s.length();
    size_t start = clusterSuffixStart(s, 0, n, 1);
    EXPECT_EQ(s.rangeOfComposedCharacterSequenceAtIndex(n - 1).location, start);
  }
}

TEST(LabelWindow, ScaleToFitSetsOnlyWhatDecidesIt) {
  auto s = styled(repeated(u"Kestrel district news of the day, ", 1 << 20));
  EXPECT_DOUBLE_EQ(scaleToFitWidth(*s, 300, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(scaleToFitWidth(*s, 300, 0), 1);
  // A text that fits needs no scale; one a little too wide gets its exact scale.
  auto shortText = styled(u"Kestrel");
  EXPECT_DOUBLE_EQ(scaleToFitWidth(*shortText, 300, 0.5), 1);
  auto line = Line::createWithAttributedString(*shortText);
  double w = line->width() - line->trailingWhitespaceWidth();
  EXPECT_NEAR(scaleToFitWidth(*shortText, w * 0.8, 0.5), 0.8, 1e-9);
}

}  // namespace label_window_test
