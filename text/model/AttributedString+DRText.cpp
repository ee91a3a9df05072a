/*
 * Reads and writes the text attributes of an attributed string. Every per-index read goes through
 * one rule: an empty string or an empty key gives null, and an index equal to the length reads the
 * last character. The generated getters and the paragraph-field getters are built on that rule
 * through the codec `read` functions. The rest of the file covers archiving, plain-text extraction
 * that substitutes backed strings, single-character attachment strings sized by a run delegate,
 * and whole-string tests over attribute runs.
 */
#include "text/model/AttributedString+DRText.h"

#include <algorithm>
#include <unordered_set>

#include "image/codec/DRAnimatedImage.h"
#include "image/views/DRAnimatedImageView.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/ValueBox.h"
#include "text/model/DRTextArchiver.h"
#include "text/model/DRTextRubyAnnotation.h"
#include "text/model/DRTextRunDelegate.h"
#include "text/model/MutableAttributedString+DRText.h"
#include "text/model/ParagraphStyle+DRText.h"

namespace text {

using typeset::AttributedString;
using typeset::MutableAttributedString;

// ---- the index rule and the codecs' reading side

rt::Id attributeAtIndex(const AttributedString& s, const rt::String& name, size_t index) {
  // A length-5 string read at index 5 reads index 4, so a caret at the end takes the last
  // character's attributes; indices past the length are passed on unchanged.
  if (name.isEmpty() || s.length() == 0) return nullptr;
  if (index == s.length()) index = s.length() - 1;
  return s.attributeAtIndex(name, index);
}

// Uses the same end-of-string clamp as `attributeAtIndex`, but returns the whole dictionary.
Ref<fd::Dictionary> attributesAtIndex(const AttributedString& s, size_t index) {
  if (s.length() == 0) return nullptr;
  if (index == s.length()) index = s.length() - 1;
  return s.attributesAtIndex(index);
}

Ref<fd::Dictionary> attributes(const AttributedString& s) { return attributesAtIndex(s, 0); }

namespace codec {

// The own key is tried first, and the typesetter key is used only when that does not give a
// colour.
ColorPair::Value ColorPair::read(const AttributedString& s, size_t i, const char* key, const char* ctKey) {
  if (auto c = rt::as<gfx::Color>(attributeAtIndex(s, key, i))) return c;
  // The typesetter's colour is the same class here: wrapping it is the identity.
  return rt::as<gfx::Color>(attributeAtIndex(s, ctKey, i));
}

// Gives 0 when the value is absent or is not a number.
IntegerStyle::Value IntegerStyle::read(const AttributedString& s, size_t i, const char* key, const char*) {
  auto n = rt::as<fd::Number>(attributeAtIndex(s, key, i));
  return n ? n->integerValue() : 0;
}

// Gives false when the value is absent or is not a number.
Flag::Value Flag::read(const AttributedString& s, size_t i, const char* key, const char*) {
  auto n = rt::as<fd::Number>(attributeAtIndex(s, key, i));
  return n && n->boolValue();
}

NonZeroNumber::Value NonZeroNumber::read(const AttributedString& s, size_t i, const char* key, const char*) {
  return rt::as<fd::Number>(attributeAtIndex(s, key, i));
}

// Gives the identity when no boxed value is stored; otherwise `get` overwrites `t` with the stored
// transform.
Transform::Value Transform::read(const AttributedString& s, size_t i, const char* key, const char*) {
  gfx::AffineTransform t = gfx::AffineTransformIdentity;
  if (auto box = rt::as<fd::ValueBox>(attributeAtIndex(s, key, i))) box->get(t);
  return t;
}

Paragraph::Value Paragraph::read(const AttributedString& s, size_t i, const char* key, const char*) {
  return rt::as<typeset::ParagraphStyle>(attributeAtIndex(s, key, i));
}

}  // namespace codec

// ---- generated getters

#define DR_TEXT_DEFINE_GETTER(name, Name, Codec, key, key2)                                 \
  Codec::Value name##AtIndex(const AttributedString& s, size_t index) {                     \
    return Codec::read(s, index, key, key2);                                                \
  }                                                                                         \
  Codec::Value name(const AttributedString& s) { return name##AtIndex(s, 0); }
// For each character attribute listed, this defines `nameAtIndex` (read through its codec) and
// `name`, which reads index 0.
DR_TEXT_CHARACTER_ATTRIBUTES(DR_TEXT_DEFINE_GETTER)
#undef DR_TEXT_DEFINE_GETTER

namespace {
// Without a style at the index, the field getters read the platform default style, so they never
// see null.
const typeset::ParagraphStyle& styleOrDefault(const Ref<typeset::ParagraphStyle>& style) {
  return style ? *style : *typeset::ParagraphStyle::defaultParagraphStyle();
}
}  // namespace

#define DR_TEXT_DEFINE_FIELD_GETTER(name, Name, Type)                                      \
  Type name##AtIndex(const AttributedString& s, size_t index) {                            \
    return styleOrDefault(paragraphStyleAtIndex(s, index)).name();                         \
  }                                                                                        \
  Type name(const AttributedString& s) { return name##AtIndex(s, 0); }
// Each paragraph field is read from the style at the index, which inherits the same end-of-string
// clamp.
DR_TEXT_PARAGRAPH_FIELDS(DR_TEXT_DEFINE_FIELD_GETTER)
#undef DR_TEXT_DEFINE_FIELD_GETTER

// ---- archiving

Ref<fd::Data> archiveToData(const AttributedString& s) {
  // The archiver takes a mutable root object, so the const is cast away.
  return DRTextArchiver::archivedDataWithRootObject(std::const_pointer_cast<rt::Object>(s.self()));
}

Ref<AttributedString> unarchiveFromData(const Ref<fd::Data>& data) {
  // Gives null when the data does not unarchive to an attributed string.
  return rt::as<AttributedString>(DRTextUnarchiver::unarchiveObjectWithData(data));
}

// ---- plain text

rt::Range rangeOfAll(const AttributedString& s) { return {0, s.length()}; }

// A range whose location or length is NotFound gives no text; a zero length gives an empty string.
std::optional<rt::String> plainTextForRange(const AttributedString& s, rt::Range range) {
  if (range.location == rt::NotFound || range.length == rt::NotFound) return std::nullopt;
  rt::String out;
  if (range.length == 0) return out;
  std::u16string units;
  // Runs are visited in order. A run carrying a backed string contributes that string in place of
  // its characters. For example, "ab" followed by a 3-character backed run gives "ab" plus the
  // backed string's text.
  s.enumerateAttribute(DRTextBackedStringKey, range, 0, [&](const rt::Id& value, rt::Range run, bool&) {
    auto backed = rt::as<DRTextBackedString>(value);
    if (backed) units.append(backed->string().view());
    else units.append(s.string().view().substr(run.location, run.length));
  });
  return rt::String(units);
}

// ---- attachment strings

namespace {

// Builds a one-character replacement string whose attachment and run delegate cover it entirely;
// the delegate's width, ascent and descent set the space the character takes in layout.
Ref<MutableAttributedString> attachmentString(const rt::Id& content, int64_t contentMode, double width, double ascent,
                                              double descent, gfx::EdgeInsets insets = {}) {
  auto s = MutableAttributedString::create(DRTextObjectReplacementString);
  auto attachment = DRTextAttachment::attachmentWithContent(content);
  attachment->setContentMode(contentMode);
  attachment->setContentInsets(insets);
  setTextAttachment(*s, attachment, rangeOfAll(*s));
  auto delegate = rt::make<DRTextRunDelegate>();
  delegate->setWidth(width);
  delegate->setAscent(ascent);
  delegate->setDescent(descent);
  setRunDelegate(*s, delegate->CTRunDelegate(), rangeOfAll(*s));
  return s;
}

}  // namespace

Ref<MutableAttributedString> attachmentStringWithContent(const rt::Id& content, int64_t contentMode, double width,
                                                         double ascent, double descent) {
  return attachmentString(content, contentMode, width, ascent, descent);
}

Ref<MutableAttributedString> attachmentStringWithContent(const rt::Id& content, int64_t contentMode, gfx::Size size,
                                                         const Ref<typeset::Font>& font, int64_t alignment) {
  // With a null font, a and d are 0. Example with h=20, a=12, d=-4: alignment 0 gives ascent 12
  // and descent 8; alignment 1 gives ascent 10+(12-8)=14 and descent 6; alignment 2 gives ascent
  // 16 and descent 4; any other value gives ascent 20 and descent 0.
  const double a = font ? font->ascender() : 0, d = font ? font->descender() : 0, h = size.height;
  double ascent = h, descent = 0;
  switch (alignment) {
    case 0:
      ascent = a;
      descent = std::max(0.0, h - a);
      break;
    case 1:
      ascent = h / 2 + (a - (a - d) / 2);
      descent = std::max(0.0, h - ascent);
      break;
    case 2:
      ascent = std::max(0.0, h + d);
      descent = -d;
      break;
    default: break;
  }
  return attachmentString(content, contentMode, size.width, ascent, descent);
}

Ref<MutableAttributedString> attachmentStringWithEmojiImage(const Ref<gfx::Image>& image, double fontSize) {
  // Fails on a null image and on a font size that is zero, negative or NaN, because the negated
  // comparison also rejects NaN.
  if (!image || !(fontSize > 0)) return nullptr;
  // The image counts as animated when it has several images, or when it is a DRAnimatedImage
  // reporting more than one frame.
  bool animated = image->images().size() > 1;
  if (auto frames = dynamic_cast<image::DRAnimatedImage*>(image.get()))
    animated = animated || frames->animatedImageFrameCount() > 1;
  double ascent, descent, y;
  // Example at fontSize 20, the middle band: ascent 22, descent 6.875, y -3.55.
  if (fontSize < 16) {
    ascent = 1.25 * fontSize, descent = 0.390625 * fontSize, y = -0.2525 * fontSize;
  } else if (fontSize <= 24) {
    ascent = 0.5 * fontSize + 12, descent = 0.15625 * fontSize + 3.75, y = 0.1225 * fontSize - 6;
  } else {
    ascent = fontSize, descent = 0.3125 * fontSize, y = -0.1275 * fontSize;
  }
  // The square has side `ascent`, so the content is square; x 0.75 matches the side insets.
  const gfx::Rect bounds{{0.75, y}, {ascent, ascent}};
  // The top inset reduces to -y. At size 20 that gives top 3.55 and bottom 3.325, and the width
  // `ascent + 1.5` leaves 0.75 on each side.
  const gfx::EdgeInsets insets{ascent - (ascent + y), 0.75, descent + y, 0.75};
  constexpr int64_t kAspectFit = 1;
  rt::Id content = image;
  // An animated image is replaced by a view framed to `bounds`, so the attachment content is a
  // view rather than the image.
  if (animated) {
    auto view = rt::make<image::DRAnimatedImageView>(image);
    view->setFrame(bounds);
    view->setContentMode(static_cast<ui::ViewContentMode>(kAspectFit));
    content = view;
  }
  return attachmentString(content, kAspectFit, ascent + 1.5, ascent, descent, insets);
}

// ---- whole-string tests

bool isSharedAttributesInAllRange(const AttributedString& s) {
  // The dictionary of the first run (location 0) is the reference, and each later run must match
  // it in count and contents. Runs need not be the longest, so equal neighbours are still
  // compared. An empty string reports true.
  bool shared = true;
  Ref<fd::Dictionary> first;
  s.enumerateAttributes(rangeOfAll(s), typeset::AttributedStringEnumerationLongestEffectiveRangeNotRequired,
                        [&](const Ref<fd::Dictionary>& attrs, rt::Range range, bool& stop) {
                          if (range.location == 0) {
                            first = attrs;
                            return;
                          }
                          const size_t count = attrs ? attrs->count() : 0, firstCount = first ? first->count() : 0;
                          if (count != firstCount || (first && attrs && !first->isEqualToDictionary(*attrs))) {
                            shared = false;
                            stop = true;
                          }
                        });
  return shared;
}

namespace {
// Allocated once and never freed, so it remains valid through static destruction.
const std::unordered_set<std::string>& typesetterOnlyKeys() {
  static const std::unordered_set<std::string>& keys = *new std::unordered_set<std::string>{
      typeset::CTGlyphInfoAttributeName, typeset::CTCharacterShapeAttributeName, typeset::CTLanguageAttributeName,
      typeset::CTRunDelegateAttributeName, typeset::CTBaselineClassAttributeName, typeset::CTBaselineInfoAttributeName,
      typeset::CTBaselineReferenceInfoAttributeName, typeset::CTRubyAnnotationAttributeName, DRTextShadowKey,
      DRTextInnerShadowKey, DRTextUnderlineKey, DRTextStrikethroughKey, DRTextBorderKey, DRTextBackgroundBorderKey,
      DRTextBlockBorderKey, DRTextAttachmentKey, DRTextHighlightKey, DRTextGlyphTransformKey,
  };
  return keys;
}
}  // namespace

// False as soon as any run holds a key from the typesetter-only set, or holds a typesetter colour
// key without its platform counterpart; attribute-free runs are skipped.
bool canDrawWithUIKit(const AttributedString& s) {
  bool can = true;
  s.enumerateAttributes(
      rangeOfAll(s), typeset::AttributedStringEnumerationLongestEffectiveRangeNotRequired,
      [&](const Ref<fd::Dictionary>& attrs, rt::Range, bool& stop) {
        if (!attrs || attrs->count() == 0) return;
        bool typesetterOnly = false;
        attrs->enumerateKeysAndObjects([&](const rt::Id& key, const rt::Id&, bool& stopKeys) {
          auto name = rt::as<fd::StringObject>(key);
          // The first listed key found ends the key enumeration.
          if (name && typesetterOnlyKeys().count(name->string().utf8())) typesetterOnly = stopKeys = true;
        });
        auto has = [&](const char* key) { return static_cast<bool>(attrs->objectForKey(key)); };
        // Keys the two families share count as the platform's own.
        auto onlyTypesetter = [&](const char* ctKey, const char* key) {
          // When both names are the same string, the key is shared by the two families and is
          // never counted as typesetter-only.
          return std::string_view(ctKey) != key && has(ctKey) && !has(key);
        };
        if (typesetterOnly ||
            onlyTypesetter(typeset::CTForegroundColorAttributeName, typeset::ForegroundColorAttributeName) ||
            onlyTypesetter(typeset::CTStrokeColorAttributeName, typeset::StrokeColorAttributeName) ||
            onlyTypesetter(typeset::CTUnderlineColorAttributeName, typeset::UnderlineColorAttributeName)) {
          can = false;
          stop = true;
        }
      });
  return can;
}

}  // namespace text
