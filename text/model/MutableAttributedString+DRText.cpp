/*
 * Sets attributes on a mutable attributed string over a range or the whole string, where a null or
 * Null value removes the attribute instead of adding it. Per-attribute setters are generated by
 * macros from attribute lists, each handing its value to a codec whose write turns it into the
 * stored form or removes the key for a default value. Paragraph-style fields change run by run on
 * fresh copies of each run's style. Inserted text loses attributes listed as discontinuous, and
 * joined emoji sequences matching a fixed pattern can be coloured clear.
 */
#include "text/model/MutableAttributedString+DRText.h"

#include "platform/foundation/text/RegularExpression.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/ValueBox.h"
#include "text/model/DRTextRubyAnnotation.h"

namespace text {

using typeset::MutableAttributedString;

namespace {
rt::Range whole(const MutableAttributedString& s) { return {0, s.length()}; }
}  // namespace

void setAttribute(MutableAttributedString& s, const rt::String& name, const rt::Id& value, rt::Range range) {
  if (name.isEmpty()) return;
  // Null is the removal marker highlights store, so it is never written as an attribute value.
  if (!value || fd::Null::isNull(value)) s.removeAttribute(name, range);
  else s.addAttribute(name, value, range);
}

void setAttribute(MutableAttributedString& s, const rt::String& name, const rt::Id& value) {
  setAttribute(s, name, value, whole(s));
}

void setAttributes(MutableAttributedString& s, const Ref<fd::Dictionary>& attributes) {
  // The whole string is first reset to an empty dictionary, so keys absent from attributes end up
  // removed; keys that are not strings are skipped.
  s.setAttributes(fd::Dictionary::create(), whole(s));
  if (!attributes) return;
  attributes->enumerateKeysAndObjects([&](const rt::Id& key, const rt::Id& value, bool&) {
    if (auto name = rt::as<fd::StringObject>(key)) setAttribute(s, name->string(), value);
  });
}

// Unlike the whole-string form this one merges: attributes not named in the dictionary keep their
// values in the range.
void setAttributes(MutableAttributedString& s, const Ref<fd::Dictionary>& attributes, rt::Range range) {
  if (!attributes) return;
  attributes->enumerateKeysAndObjects([&](const rt::Id& key, const rt::Id& value, bool&) {
    if (auto name = rt::as<fd::StringObject>(key)) setAttribute(s, name->string(), value, range);
  });
}

void removeAttributesInRange(MutableAttributedString& s, rt::Range range) { s.setAttributes(nullptr, range); }

const std::vector<rt::String>& allDiscontinuousAttributeKeys() {
  // insertString strips these keys from new characters; the vector is never destroyed, so the
  // reference stays valid during static destruction.
  static const std::vector<rt::String>& keys = *new std::vector<rt::String>{
      typeset::CTSuperscriptAttributeName, typeset::CTRunDelegateAttributeName, DRTextBackedStringKey,
      DRTextBindingKey, DRTextAttachmentKey, typeset::CTRubyAnnotationAttributeName,
      typeset::AttachmentAttributeName,
  };
  return keys;
}

void removeDiscontinuousAttributesInRange(MutableAttributedString& s, rt::Range range) {
  for (const auto& key : allDiscontinuousAttributeKeys()) s.removeAttribute(key, range);
}

void insertString(MutableAttributedString& s, const rt::String& string, size_t index) {
  s.replaceCharactersInRange({index, 0}, string);
  // Only the inserted range is cleared: inserting "ab" at 3 removes these keys from {3, 2} and
  // leaves the rest of the string alone.
  removeDiscontinuousAttributesInRange(s, {index, string.length()});
}

void appendString(MutableAttributedString& s, const rt::String& string) { insertString(s, string, s.length()); }

void setClearColorToJoinedEmoji(MutableAttributedString& s) {
  const rt::String& text = s.string();
  // Strings of seven or fewer UTF-16 units, or without a U+200D joiner, return before the regular
  // expression is built or run.
  if (text.length() <= 7) return;
  if (text.view().find(u'\u200D') == std::u16string_view::npos) return;
  static const Ref<fd::RegularExpression>& joined = *new Ref<fd::RegularExpression>(fd::RegularExpression::create(
      u"((👨‍👩‍👧‍👦|👨‍👩‍👦‍👦|👨‍👩‍👧‍👧|👩‍👩‍👧‍👦|👩‍👩‍👦‍👦|👩‍👩‍👧‍👧|👨‍👨‍👧‍👦|👨‍👨‍👦‍👦|👨‍👨‍👧‍👧)+|"
      u"(👨‍👩‍👧|👩‍👩‍👦|👩‍👩‍👧|👨‍👨‍👦|👨‍👨‍👧))"));
  if (!joined) return;
  // Matches are found in this copy, so the enumeration never reads the string it is colouring.
  const rt::String snapshot = text;  // colouring does not change the characters
  joined->enumerateMatchesInString(snapshot, 0, {0, snapshot.length()},
                                   [&](const Ref<fd::TextCheckingResult>& match, uint64_t, bool&) {
                                     if (match) setColor(s, gfx::Color::clearColor(), match->range());
                                   });
}

// ---- the codecs' writing side

namespace codec {

void ColorPair::write(MutableAttributedString& s, const Value& v, rt::Range r, const char* key, const char* ctKey) {
  // A null colour removes both the typesetter and the UI key.
  if (!v) {
    s.removeAttribute(ctKey, r);
    s.removeAttribute(key, r);
    return;
  }
  // One pass over the runs for both keys.
  s.addAttributes(*fd::Dictionary::withStrings({{ctKey, v->CGColor()}, {key, v}}), r);
}

void IntegerStyle::write(MutableAttributedString& s, Value v, rt::Range r, const char* key, const char*) {
  // Zero is stored as a removal; any other value, say 1, is stored as a boxed 1.
  setAttribute(s, key, v == 0 ? nullptr : rt::Id(fd::Number::numberWithLongLong(v)), r);
}

void Flag::write(MutableAttributedString& s, Value v, rt::Range r, const char* key, const char*) {
  // Only true is stored; false removes the key rather than storing a boxed false.
  setAttribute(s, key, v ? rt::Id(fd::Number::numberWithBool(true)) : nullptr, r);
}

void NonZeroNumber::write(MutableAttributedString& s, const Value& v, rt::Range r, const char* key, const char*) {
  // A null number or one whose value is zero removes the key.
  setAttribute(s, key, v && v->doubleValue() != 0 ? rt::Id(v) : nullptr, r);
}

void Transform::write(MutableAttributedString& s, const Value& v, rt::Range r, const char* key, const char*) {
  // The identity transform removes the key; any other transform is boxed as a value.
  setAttribute(s, key, v == gfx::AffineTransformIdentity ? nullptr : rt::Id(fd::ValueBox::valueWith(v)), r);
}

void Paragraph::write(MutableAttributedString& s, const Value& v, rt::Range r, const char* key, const char*) {
  setAttribute(s, key, v, r);
}

void Ruby::write(MutableAttributedString& s, const Value& v, rt::Range r, const char* key, const char*) {
  // The stored value is the typesetter annotation the rich-text ruby makes; the archiver turns it
  // back into the rich-text form when encoding.
  setAttribute(s, key, v ? rt::Id(v->CTRubyAnnotation()) : nullptr, r);
}

}  // namespace codec

// ---- generated setters

#define DR_TEXT_DEFINE_SETTER(name, Name, Codec, key, key2)                                       \
  void set##Name(MutableAttributedString& s, const Codec::Value& value, rt::Range range) {       \
    Codec::write(s, value, range, key, key2);                                                     \
  }                                                                                               \
  void set##Name(MutableAttributedString& s, const Codec::Value& value) { set##Name(s, value, whole(s)); }
// Each entry of the character attribute list yields two setters, one for a range and one for the
// whole string, both passing through the entry's codec with its two keys.
DR_TEXT_CHARACTER_ATTRIBUTES(DR_TEXT_DEFINE_SETTER)
#undef DR_TEXT_DEFINE_SETTER

#define DR_TEXT_DEFINE_RANGE_SETTER(Name, Codec, key)                                        \
  void set##Name(MutableAttributedString& s, const Codec::Value& value, rt::Range range) {  \
    Codec::write(s, value, range, key, nullptr);                                             \
  }
DR_TEXT_RANGE_ATTRIBUTES(DR_TEXT_DEFINE_RANGE_SETTER)
#undef DR_TEXT_DEFINE_RANGE_SETTER

namespace {

// Gives every paragraph-style run of `range` a fresh style with one field changed, unless
// the field already has the value.
template <class Get, class Set>
void setParagraphField(MutableAttributedString& s, rt::Range range, Get get, Set set) {
  // An empty string has no runs to change.
  if (s.length() == 0) return;
  struct Change {
    rt::Range range;
    Ref<typeset::ParagraphStyle> style;
  };
  std::vector<Change> changes;
  // Changes are gathered first and applied after the enumeration, so the attribute is not modified
  // while its runs are being walked.
  s.enumerateAttribute(typeset::ParagraphStyleAttributeName, range, 0, [&](const rt::Id& value, rt::Range run, bool&) {
    auto style = rt::as<typeset::ParagraphStyle>(value);
    // A run without a style is compared with the default style, so it is left alone when the
    // default already has the value.
    const typeset::ParagraphStyle& current = style ? *style : *typeset::ParagraphStyle::defaultParagraphStyle();
    if (get(current)) return;
    auto fresh = rt::as<typeset::MutableParagraphStyle>(current.mutableCopy());
    set(*fresh);
    changes.push_back({run, fresh});
  });
  // Each run gets its own fresh style, so runs that had different styles keep their other fields.
  for (const auto& c : changes) s.addAttribute(typeset::ParagraphStyleAttributeName, c.style, c.range);
}

}  // namespace

// Each paragraph field entry yields a range setter and a whole-string setter; the getter lambda
// skips runs whose style already holds the value.
#define DR_TEXT_DEFINE_FIELD_SETTER(name, Name, Type)                                                \
  void set##Name(MutableAttributedString& s, const Type& value, rt::Range range) {                  \
    setParagraphField(                                                                               \
        s, range, [&](const typeset::ParagraphStyle& p) { return p.name() == value; },              \
        [&](typeset::MutableParagraphStyle& p) { p.set##Name(value); });                             \
  }                                                                                                  \
  void set##Name(MutableAttributedString& s, const Type& value) { set##Name(s, value, whole(s)); }
DR_TEXT_PARAGRAPH_FIELDS(DR_TEXT_DEFINE_FIELD_SETTER)
#undef DR_TEXT_DEFINE_FIELD_SETTER

}  // namespace text
