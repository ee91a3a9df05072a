/*
 * Turns one attribute dictionary into a RunStyle of typed fields, substituting defaults for absent
 * keys so that layout code reads plain values. Each attribute has a primary key, and foreground
 * colour and vertical forms also have an alternate key. After the lookups, the font is forced
 * non-null and the baseline shift is derived from the offset and superscript level.
 */
#include "platform/typeset/RunStyle.h"

#include "platform/foundation/values/Number.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/typeset/AttributeNames.h"

namespace typeset {

namespace {
// Returns the fallback when the key is absent or its value is not a Number.
double number(const fd::Dictionary& d, const char* key, double fallback) {
  auto n = d.objectForKeyAs<fd::Number>(key);
  return n ? n->doubleValue() : fallback;
}
// A 12-point system font created once and never freed, used when a run has no font attribute.
const Ref<Font>& defaultFont() {
  static const Ref<Font>& font = *new Ref<Font>(Font::systemFontOfSize(12));
  return font;
}
}  // namespace

RunStyle RunStyle::from(const Ref<fd::Dictionary>& attributes) {
  RunStyle s;
  s.attributes = attributes;
  if (attributes) {
    const fd::Dictionary& d = *attributes;
    s.font = d.objectForKeyAs<Font>(FontAttributeName);
    s.paragraph = d.objectForKeyAs<ParagraphStyle>(ParagraphStyleAttributeName);
    s.color = d.objectForKeyAs<gfx::Color>(ForegroundColorAttributeName);
    // The alternate foreground key is used only when the primary one gives no colour.
    if (!s.color) s.color = d.objectForKeyAs<gfx::Color>(CTForegroundColorAttributeName);
    s.strokeColor = d.objectForKeyAs<gfx::Color>(StrokeColorAttributeName);
    s.underlineColor = d.objectForKeyAs<gfx::Color>(UnderlineColorAttributeName);
    s.strikethroughColor = d.objectForKeyAs<gfx::Color>(StrikethroughColorAttributeName);
    s.backgroundColor = d.objectForKeyAs<gfx::Color>(BackgroundColorAttributeName);
    s.strokeWidth = number(d, StrokeWidthAttributeName, 0);
    s.kern = number(d, KernAttributeName, 0);
    // Missing ligature setting means 1; the value is truncated to an integer.
    s.ligature = static_cast<int>(number(d, LigatureAttributeName, 1));
    s.baselineOffset = number(d, BaselineOffsetAttributeName, 0);
    s.superscript = static_cast<int>(number(d, CTSuperscriptAttributeName, 0));
    s.underline = static_cast<int64_t>(number(d, UnderlineStyleAttributeName, 0));
    s.strikethrough = static_cast<int64_t>(number(d, StrikethroughStyleAttributeName, 0));
    s.vertical = number(d, VerticalGlyphFormAttributeName, 0) != 0 || number(d, CTVerticalFormsAttributeName, 0) != 0;
    if (auto lang = d.objectForKeyAs<fd::StringObject>(CTLanguageAttributeName)) s.language = lang->string();
    if (auto dirs = d.objectForKeyAs<fd::Array>(WritingDirectionAttributeName))
      for (const rt::Id& dir : dirs->objects())
        if (auto n = rt::as<fd::Number>(dir))
          s.writingDirection.push_back(static_cast<uint8_t>(n->integerValue() & 3));
    s.delegate = d.objectForKeyAs<RunDelegate>(CTRunDelegateAttributeName);
    s.ruby = d.objectForKeyAs<RubyAnnotation>(CTRubyAnnotationAttributeName);
  }
  // Runs with no attributes, or a null dictionary, still get the default font, so the font is
  // never null below.
  if (!s.font) s.font = defaultFont();
  // Each superscript step shifts by a third of the point size. For example, superscript 1 with a
  // 12-point font and no offset gives 4, and superscript −1 gives −4.
  s.baselineShift = s.baselineOffset + s.superscript * s.font->pointSize() / 3;
  return s;
}

const ParagraphStyle& RunStyle::paragraphStyle() const {
  // Runs without a paragraph style fall back to the shared default style.
  return paragraph ? *paragraph : *ParagraphStyle::defaultParagraphStyle();
}

}  // namespace typeset
