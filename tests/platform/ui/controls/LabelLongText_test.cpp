// A label given a very long text measures and draws what its lines show, as it does a short
// text that fills the same lines, without setting the rest.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Context.h"
#include "platform/ui/controls/Label.h"

// A namespace of its own: test programs compile several files as one.
namespace label_long_text_test {

using namespace ui;

namespace {

std::string repeated(const std::string& unit, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += unit;
  return s;
}

Ref<Label> label(const std::string& text, int64_t lines, gfx::Rect frame) {
  auto l = rt::make<Label>(frame);
  l->setText(rt::String(text));
  l->setNumberOfLines(lines);
  return l;
}

std::vector<uint32_t> pixels(Label& l) {
  gfx::Size size = l.bounds().size;
  auto ctx = gfx::Context::createForImage(size, false, 1);
  l.layer()->renderInContext(*ctx);
  std::vector<uint32_t> out;
  for (size_t y = 0; y < ctx->height(); ++y)
    for (size_t x = 0; x < ctx->width(); ++x) out.push_back(ctx->pixelAt(x, y));
  return out;
}

}  // namespace

TEST(LabelLongText, DrawsAndMeasuresAsTheStartOfItsText) {
  struct Case {
    const char* name;
    std::string unit;
  };
  const Case cases[] = {
      {"words", "Kestrel district news of the day, "},
      {"Chinese", "今日要闻区政府宣布新的公共交通计划，"},
      {"emoji sequences", "👩‍👩‍👧‍👦👍🏽🇨🇳"},
      {"combining marks", "e\xCC\x81\xCC\x82" "a\xCC\x88 "},
  };
  const gfx::Rect frame{{0, 0}, {300, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Enough to fill two lines many times over, and far more.
    auto some = label(repeated(c.unit, 2000), 2, frame);
    auto huge = label(repeated(c.unit, 4 << 20), 2, frame);
    EXPECT_EQ(huge->sizeThatFits({300, 0}), some->sizeThatFits({300, 0}));
    EXPECT_EQ(pixels(*huge), pixels(*some));
  }
}

TEST(LabelLongText, NaturalWidthStopsAtTheMeasuringWidth) {
  auto huge = label(repeated("Kestrel district news of the day, ", 4 << 20), 1, gfx::RectZero);
  gfx::Size natural = huge->sizeThatFits({0, 0});
  EXPECT_GT(natural.width, 10000);
  EXPECT_LE(natural.width, 32768);
  EXPECT_EQ(huge->intrinsicContentSize(), natural);
  // Two lines measured without a width: the same bound.
  huge->setNumberOfLines(2);
  EXPECT_LE(huge->sizeThatFits({0, 0}).width, 32768);
}

}  // namespace label_long_text_test
