#include "platform/typeset/StringDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/typeset/AttributeNames.h"
#include "platform/typeset/TextWindow.h"

namespace typeset {

namespace {

constexpr double kUnlimited = 1e300;

double usable(double v) { return v > 0 && std::isfinite(v) && v < 1e300 ? v : kUnlimited; }

}  // namespace

gfx::Rect boundingRectWithSize(const AttributedString& string, gfx::Size size, uint32_t options) {
  if (string.length() == 0) return gfx::RectZero;
  if (!(options & StringDrawingUsesLineFragmentOrigin)) {
    Ref<Line> line = Line::createWithAttributedString(string);
    double a = 0, d = 0, l = 0;
    double w = line->typographicBounds(&a, &d, &l);
    double h = a + d + ((options & StringDrawingUsesFontLeading) ? l : 0);
    return gfx::RectMake(0, -a, w, h);
  }
  auto ts = Typesetter::create(string);
  LayoutOptions o;
  o.width = usable(size.width);
  o.includeLeading = options & StringDrawingUsesFontLeading;
  o.typesetterSemantics = false;
  if (options & StringDrawingTruncatesLastVisibleLine) {
    o.height = usable(size.height) < kUnlimited ? size.height : 0;
    o.truncateLastLine = true;
  }
  TextLayoutResult r = layOutText(*ts, Range{0, string.length()}, o);
  return gfx::RectMake(0, 0, r.usedWidth, r.usedHeight);
}

gfx::Rect boundingRectWithSize(const String& string, gfx::Size size, uint32_t options,
                               const Ref<fd::Dictionary>& attributes) {
  return boundingRectWithSize(*AttributedString::create(string, attributes), size, options);
}

gfx::Size sizeWithAttributes(const String& string, const Ref<fd::Dictionary>& attributes) {
  gfx::Rect r = boundingRectWithSize(string, gfx::Size{kUnlimited, kUnlimited}, StringDrawingUsesLineFragmentOrigin, attributes);
  return r.size;
}

namespace {

/// The label's break mode in place of the paragraphs' own: one line truncates or clips by it,
/// more wrap (by characters when it says so, else by words).
Ref<MutableAttributedString> withLabelMode(const AttributedString& string, int64_t numberOfLines, LineBreakMode mode) {
  auto m = rt::as<MutableAttributedString>(string.mutableCopy());
  m->enumerateAttribute(String(ParagraphStyleAttributeName), Range{0, m->length()}, 0,
                        [&](const Id& value, Range r, bool&) {
                          auto ps = rt::as<ParagraphStyle>(value);
                          auto mps = ps ? rt::as<MutableParagraphStyle>(ps->mutableCopy()) : MutableParagraphStyle::create();
                          LineBreakMode wrap = mode == LineBreakMode::ByCharWrapping ? mode : LineBreakMode::ByWordWrapping;
                          mps->setLineBreakMode(numberOfLines == 1 ? mode : wrap);
                          m->addAttribute(String(ParagraphStyleAttributeName), mps, r);
                        });
  return m;
}

/// Clusters left between where the lines of a window end and where the window does, for
/// breaks and shaping that look past a character.
constexpr size_t kSpareClusters = 4;

}  // namespace

LabelLayout layOutLabel(const AttributedString& string, gfx::Size size, int64_t numberOfLines, LineBreakMode mode) {
  LabelLayout out;
  if (string.length() == 0) return out;
  LayoutOptions o;
  o.width = usable(size.width);
  o.height = usable(size.height) < kUnlimited ? size.height : 0;
  o.maximumLines = numberOfLines;
  o.includeLeading = false;
  o.typesetterSemantics = numberOfLines == 1;
  o.truncateLastLine = mode == LineBreakMode::ByTruncatingTail || mode == LineBreakMode::ByTruncatingHead ||
                       mode == LineBreakMode::ByTruncatingMiddle;
  Ref<MutableAttributedString> m;
  Ref<Typesetter> ts;
  // A few lines of a long text are set from a window of it: its start, and the end of the
  // paragraph it stops in when the cut shows that end. The window grows until its lines fill
  // (or its paragraphs end) a few clusters before it does; then they are those of the whole.
  if (o.width < kUnlimited && (numberOfLines > 0 || o.height > 0)) {
    const bool showsEnd = mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingMiddle;
    const double lines = numberOfLines > 0 ? static_cast<double>(numberOfLines) : std::clamp(std::ceil(o.height / 10), 1.0, 256.0);
    LayoutOptions check = o;
    check.typesetterSemantics = false;
    check.truncateLastLine = false;
    for (size_t clusters = static_cast<size_t>(lines) * clustersPerLine(o.width);; clusters *= 2) {
      size_t prefixEnd = 0;
      auto window = textWindow(string, clusters, showsEnd, &prefixEnd);
      if (!window) break;
      auto wm = withLabelMode(*window, numberOfLines, mode);
      auto wts = Typesetter::create(*wm);
      size_t spare = clusterSuffixStart(wm->string(), 0, prefixEnd, kSpareClusters);
      if (layOutText(*wts, Range{0, prefixEnd}, check).end <= spare) {
        m = wm;
        ts = wts;
        break;
      }
    }
  }
  if (!ts) {
    m = withLabelMode(string, numberOfLines, mode);
    ts = Typesetter::create(*m);
  }
  out.layout = layOutText(*ts, Range{0, m->length()}, o);
  out.size = gfx::Size{out.layout.usedWidth, out.layout.usedHeight};
  if (!out.layout.lines.empty()) {
    out.firstBaseline = out.layout.lines.front().baseline;
    out.lastBaseline = out.layout.lines.back().baseline;
  }
  return out;
}

size_t numberOfLines(const AttributedString& string, double width) {
  if (string.length() == 0) return 0;
  auto ts = Typesetter::create(string);
  LayoutOptions o;
  o.width = usable(width);
  o.typesetterSemantics = false;
  return layOutText(*ts, Range{0, string.length()}, o).lines.size();
}

double scaleToFitWidth(const AttributedString& string, double width, double minimumScaleFactor) {
  const double least = std::min(1.0, minimumScaleFactor > 0 ? minimumScaleFactor : 1.0);
  if (least >= 1) return 1;
  // Past `width / least` points the answer is `least` however long the text: a start of it
  // that wide is all that is set.
  const double widest = width / least;
  for (size_t clusters = clustersPerLine(widest);; clusters *= 2) {
    size_t prefixEnd = 0;
    auto window = textWindow(string, clusters, false, &prefixEnd);
    Ref<Line> line = Line::createWithAttributedString(window ? *window : string);
    double w = line->width() - line->trailingWhitespaceWidth();
    if (window && w <= widest) continue;
    if (w <= width || w <= 0) return 1;
    // Glyph advances scale with the point size, so one division is enough.
    return std::max(least, width / w);
  }
}

void drawPlacedLines(const std::vector<PlacedLine>& lines, gfx::Context& ctx, gfx::Point origin) {
  // Lines wholly outside the clip are passed over: a long text drawn into a store that covers
  // only what shows needs only those lines. The line's own height either side takes marks and
  // pictures reaching past its ascent and descent; a line farther away is drawn still if its
  // ink says it reaches in (stacks of marks can).
  const gfx::Rect visible = ctx.visibleBoundingBox();
  const double top = gfx::RectGetMinY(visible), bottom = gfx::RectGetMaxY(visible);
  for (const auto& pl : lines) {
    const double ascent = pl.line->ascent(), descent = pl.line->descent(), reach = ascent + descent;
    const double baseline = origin.y + pl.baseline;
    if (baseline - ascent - reach > bottom || baseline + descent + reach < top) {
      const gfx::Rect ink = pl.line->imageBounds();  // y-up from the baseline
      if (gfx::RectIsNull(ink) || baseline - gfx::RectGetMaxY(ink) - 1 > bottom || baseline - gfx::RectGetMinY(ink) + 1 < top)
        continue;
    }
    ctx.saveGState();
    // Lines draw in a y-up space: flip around the baseline.
    ctx.translateCTM(origin.x + pl.x, origin.y + pl.baseline);
    ctx.scaleCTM(1, -1);
    pl.line->draw(ctx, gfx::Point{0, 0});
    ctx.restoreGState();
  }
}

void drawInRect(const AttributedString& string, gfx::Context& ctx, gfx::Rect rect, uint32_t options) {
  if (string.length() == 0) return;
  auto ts = Typesetter::create(string);
  LayoutOptions o;
  o.width = usable(rect.size.width);
  o.height = rect.size.height > 0 ? rect.size.height : 0;
  o.includeLeading = options & StringDrawingUsesFontLeading;
  o.typesetterSemantics = false;
  o.truncateLastLine = options & StringDrawingTruncatesLastVisibleLine;
  if (!(options & StringDrawingUsesLineFragmentOrigin)) o.maximumLines = 1;
  TextLayoutResult r = layOutText(*ts, Range{0, string.length()}, o);
  drawPlacedLines(r.lines, ctx, rect.origin);
}

void drawInRect(const String& string, gfx::Context& ctx, gfx::Rect rect, const Ref<fd::Dictionary>& attributes) {
  drawInRect(*AttributedString::create(string, attributes), ctx, rect);
}

void drawAtPoint(const AttributedString& string, gfx::Context& ctx, gfx::Point point) {
  Ref<Line> line = Line::createWithAttributedString(string);
  PlacedLine pl;
  pl.line = line;
  pl.baseline = line->ascent();
  drawPlacedLines({pl}, ctx, point);
}

}  // namespace typeset
