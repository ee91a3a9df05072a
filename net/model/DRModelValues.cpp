/*
 * Converts between loosely typed JSON values and model properties. DRSetPropertyFromValue unwraps
 * proxies, then routes by the property's meta: C numbers go through DRNumberFromValue and
 * DRSetNumberProperty, Foundation-typed properties through setFoundationValue, and the remaining
 * kinds through setOtherValue, with every write ending in DRSetProperty. Nested dictionaries
 * become models by calling back into detail_dr::modelSet, so this file and the model file recurse
 * into each other. In the other direction DRJSONObjectFromValue turns strings, numbers,
 * collections, URLs and dates into JSON-ready objects and hands anything else to
 * detail_dr::modelToJSON. Date formatters are function-level statics, each behind its own lock.
 */
#include "net/model/DRModelValues.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/foundation/net/URL.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/DateFormatter.h"
#include "platform/foundation/time/Locale.h"
#include "platform/foundation/time/TimeZone.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Set.h"
#include "platform/runtime/Block.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/WeakProxy.h"

namespace net {

namespace {

// Treats both a missing object and the Null singleton as null.
bool isNull(const rt::Id& v) { return !v || fd::Null::isNull(v); }

// Looked up by name once; it is null when the runtime has no such class, and every use checks for
// that before calling isKindOfClass.
const rt::Class* attributedStringClass() {
  static const rt::Class* c = rt::Class::named("NSAttributedString");
  return c;
}

// A formatter shared by threads; the lock keeps its parser state to one caller at a time.
struct SharedFormatter {
  std::mutex lock;
  Ref<fd::DateFormatter> formatter;
  // The POSIX locale keeps month names, day names and digits fixed whatever the device settings;
  // with gmt false the zone stays the formatter's default, which applies when formatting and to
  // texts that carry no offset.
  SharedFormatter(const char* format, bool gmt) : formatter(fd::DateFormatter::create()) {
    formatter->setLocale(fd::Locale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter->setDateFormat(format);
    if (gmt) formatter->setTimeZone(fd::TimeZone::timeZoneForSecondsFromGMT(0));
  }
  // Parse and format take the same lock, so one formatter never runs two calls at once.
  Ref<fd::Date> parse(const String& s) {
    std::lock_guard guard(lock);
    return formatter->dateFromString(s);
  }
  String format(const Ref<fd::Date>& d) {
    std::lock_guard guard(lock);
    return formatter->stringFromDate(d);
  }
};

// Reads the whole text with strptime as GMT (plus any written offset); null when the pattern
// does not match all of it.
Ref<fd::Date> dateFromCLibrary(const std::string& text, const char* pattern) {
  // Zeroed first so fields the pattern never sets, such as the offset or seconds, start at 0.
  std::tm tm{};
  const char* end = strptime(text.c_str(), pattern, &tm);
  // end points at the first unread character; any text left over means the pattern matched only a
  // prefix, and the date is refused.
  if (!end || *end) return nullptr;
  // The offset that %z read is taken before timegm, which works on the same struct.
  long offset = tm.tm_gmtoff;
  time_t t = timegm(&tm);
  // timegm reports failure as -1, which is also the real time one second before 1970; a tm_year of
  // 69 (the year 1969) keeps that case.
  if (t == static_cast<time_t>(-1) && tm.tm_year != 69) return nullptr;
  // Subtracting the written offset turns wall time into UTC: "2015-01-15T12:00:00+0800" gives
  // 04:00 UTC.
  return fd::Date::dateWithTimeIntervalSince1970(static_cast<double>(t - offset));
}

}  // namespace

// Numbers pass through unchanged; strings are matched against the word table, then read as a
// double or an integer; any other object gives null.
Ref<fd::Number> DRNumberFromValue(const rt::Id& value) {
  if (isNull(value)) return nullptr;
  if (auto n = rt::as<fd::Number>(value)) return n;
  auto s = rt::as<fd::StringObject>(value);
  if (!s) return nullptr;
  // Built once on first use and never freed. Lookups are exact, so a spelling like "tRUE" misses
  // the table and falls through to the integer path.
  static const auto* words = [] {
    auto* m = new std::unordered_map<std::string, int>;  // 1 true, 0 false, -1 the null marker
    for (const char* w : {"TRUE", "True", "true", "YES", "Yes", "yes"}) (*m)[w] = 1;
    for (const char* w : {"FALSE", "False", "false", "NO", "No", "no"}) (*m)[w] = 0;
    for (const char* w : {"NIL", "Nil", "nil", "NULL", "Null", "null", "(NULL)", "(Null)", "(null)", "<NULL>",
                          "<Null>", "<null>"})
      (*m)[w] = -1;
    return m;
  }();
  std::string text = s->string().utf8();
  if (auto it = words->find(text); it != words->end()) {
    // The null words give no number at all rather than 0 or false.
    if (it->second < 0) return nullptr;
    return fd::Number::numberWithBool(it->second == 1);
  }
  // Any "." picks the double path: "3.0" gives a double 3, while "3" gives a long long.
  if (text.find('.') != std::string::npos) {
    double d = std::atof(text.c_str());
    // atof also accepts spellings of NaN and infinity; those are refused so no such value reaches
    // a property.
    if (std::isnan(d) || std::isinf(d)) return nullptr;
    return fd::Number::numberWithDouble(d);
  }
  // atoll stops at the first character that can't belong to a number, so "42px" gives 42 and text
  // with no leading digits gives 0.
  return fd::Number::numberWithLongLong(std::atoll(text.c_str()));
}

// Chooses a parser by exact length, so only the fixed shapes are tried; an empty text or one
// longer than 32 characters is refused before any parsing.
Ref<fd::Date> DRDateFromString(const String& string) {
  size_t length = string.length();
  if (length == 0 || length > 32) return nullptr;
  // Each formatter is created on the first call and never freed, so it stays usable from any
  // thread for the life of the process.
  static auto* day = new SharedFormatter("yyyy-MM-dd", true);
  static auto* isoT = new SharedFormatter("yyyy-MM-dd'T'HH:mm:ss", true);
  static auto* spaced = new SharedFormatter("yyyy-MM-dd HH:mm:ss", true);
  static auto* zoned = new SharedFormatter("yyyy-MM-dd'T'HH:mm:ssZ", false);
  static auto* written = new SharedFormatter("EEE MMM dd HH:mm:ss Z yyyy", false);
  switch (length) {
    case 10: return day->parse(string);
    case 19:
      // Index 10 separates date from time: a 'T' there selects the ISO form, anything else the
      // spaced one.
      if (string.characterAtIndex(10) == u'T') return isoT->parse(string);
      // strptime is tried first; the formatter is only the fallback when the C library refuses the
      // text.
      if (auto d = dateFromCLibrary(string.utf8(), "%Y-%m-%d %H:%M:%S")) return d;
      return spaced->parse(string);
    case 20:
      // Twenty characters means a one-letter zone after the seconds, as in "2015-01-15T12:00:00Z";
      // strptime's %z is tried before the Z formatter.
      if (auto d = dateFromCLibrary(string.utf8(), "%Y-%m-%dT%H:%M:%S%z")) return d;
      return zoned->parse(string);
    // Twenty-four characters carry a "+0800" offset and twenty-five a "+08:00" one; both go to the
    // Z formatter.
    case 24:
    case 25: return zoned->parse(string);
    // The thirty-character written form, as in "Thu Jan 15 12:00:00 +0800 2015", read with English
    // names because of the POSIX locale.
    case 30: return written->parse(string);
    default: return nullptr;
  }
}

// Looked up by name once; null if the runtime lacks the class, and callers check before using it.
const rt::Class* DRBlockRootClass() {
  static const rt::Class* c = rt::Class::named("NSBlock");
  return c;
}

// Uses the fast accessor from the property info only when it is the very getter the meta names;
// otherwise the getter is sent through the class, so a custom getter still runs.
rt::Value DRGetProperty(const rt::Object& model, const DRModelPropertyMeta& meta) {
  // The accessors would read the proxy's own storage as the target's.
  if (model.isProxy()) {
    // Recursion ends at the first object that is not a proxy; a target that is gone yields the
    // empty Value.
    rt::Id target = rt::unproxied(std::const_pointer_cast<rt::Object>(model.self()));
    return target ? DRGetProperty(*target, meta) : rt::Value();
  }
  const rt::Property* p = meta.info ? meta.info->property() : nullptr;
  if (p && p->get && p->getter == meta.getter) return p->get(model);
  const rt::Class* cls = model.getClass();
  // With no class the empty Value comes back instead of a dispatch.
  return cls ? cls->invoke(const_cast<rt::Object*>(&model), meta.getter) : rt::Value();
}

// Mirrors DRGetProperty: a proxy's write goes to its target or is dropped when the target is gone,
// and the fast setter is used only when it matches the meta's setter.
void DRSetProperty(rt::Object& model, const DRModelPropertyMeta& meta, const rt::Value& value) {
  if (model.isProxy()) {
    if (rt::Id target = rt::unproxied(model.self())) DRSetProperty(*target, meta, value);
    return;
  }
  const rt::Property* p = meta.info ? meta.info->property() : nullptr;
  if (p && p->set && p->setter == meta.setter) return p->set(model, value);
  if (const rt::Class* cls = model.getClass()) cls->invoke(&model, meta.setter, {value});
}

void DRSetNumberProperty(rt::Object& model, const Ref<fd::Number>& number, const DRModelPropertyMeta& meta) {
  // A number 0 made once and never freed, so a null number reads as 0 in every case below without
  // its own branch.
  static const Ref<fd::Number>& zero = *new Ref<fd::Number>(fd::Number::numberWithInt(0));
  const fd::Number& n = number ? *number : *zero;
  // A decimal number is kept apart because the 64-bit cases read it from its text.
  auto decimal = rt::as<fd::DecimalNumber>(number);
  // Float kinds store 0 for NaN and infinity, so a property never receives them from here.
  auto finite = [](double d) { return std::isnan(d) || std::isinf(d) ? 0.0 : d; };
  rt::Value v;
  switch (meta.kind()) {
    case DRTypeKindBool: v = rt::Value::ofBool(n.boolValue()); break;
    case DRTypeKindInt8: v = rt::Value::ofInt(n.charValue(), "c"); break;
    case DRTypeKindUInt8: v = rt::Value::ofUInt(n.unsignedCharValue(), "C"); break;
    case DRTypeKindInt16: v = rt::Value::ofInt(n.shortValue(), "s"); break;
    case DRTypeKindUInt16: v = rt::Value::ofUInt(n.unsignedShortValue(), "S"); break;
    // Read as 64-bit and then narrowed, which keeps the low 32 bits: 4294967297 stores 1.
    case DRTypeKindInt32: v = rt::Value::ofInt(static_cast<int32_t>(n.longLongValue()), "i"); break;
    case DRTypeKindUInt32: v = rt::Value::ofUInt(static_cast<uint32_t>(n.unsignedLongLongValue()), "I"); break;
    case DRTypeKindInt64:
      // atoll on the decimal's text reads the integer digits and stops at the point, so 12.9
      // stores 12.
      v = rt::Value::ofInt(decimal ? std::atoll(decimal->stringValue().utf8().c_str()) : n.longLongValue(), "q");
      break;
    case DRTypeKindUInt64:
      // Read unsigned all the way: values above the signed range must not wrap.
      v = rt::Value::ofUInt(decimal ? std::strtoull(decimal->stringValue().utf8().c_str(), nullptr, 10)
                                    : n.unsignedLongLongValue(), "Q");
      break;
    case DRTypeKindFloat: v = rt::Value::ofDouble(finite(n.floatValue()), "f"); break;
    case DRTypeKindDouble: v = rt::Value::ofDouble(finite(n.doubleValue()), "d"); break;
    case DRTypeKindLongDouble: v = rt::Value::ofDouble(finite(n.doubleValue()), "D"); break;
    // Kinds that are not C numbers are left untouched and nothing is written.
    default: return;
  }
  DRSetProperty(model, meta, v);
}

namespace {

// Declared here so the element helpers can build nested models; its body below forwards to
// detail_dr::modelSet.
bool modelSetFrom(rt::Object& model, const Ref<fd::Dictionary>& dictionary);

// A new model for one dictionary element of a container property.
rt::Id elementModel(const DRModelPropertyMeta& meta, const Ref<fd::Dictionary>& dictionary) {
  // Starts from the container's element class; the custom hook may swap it for a class chosen from
  // the dictionary's contents, and a null answer keeps the element class.
  const rt::Class* cls = meta.genericCls;
  if (meta.hasCustomClassFromDictionary)
    if (const rt::Class* chosen = DRCustomClassForDictionary(cls, dictionary)) cls = chosen;
  rt::Id model = cls->createInstance();
  // The instance is returned even when its fill reports false; only a null instance is left out by
  // callers.
  if (model) modelSetFrom(*model, dictionary);
  return model;
}

// Instances of the generic class kept, dictionaries made into models, others dropped.
template <class Source, class Add> void fillGeneric(const DRModelPropertyMeta& meta, const Source& source, Add add) {
  // Each element is first unwrapped from any proxy; a proxy whose target is gone comes back null
  // and is skipped.
  for (const rt::Id& given : source) {
    const rt::Id element = rt::unproxied(given);
    if (!element) continue;
    // Subclass instances count as the element class and are kept unconverted.
    if (element->isKindOfClass(meta.genericCls)) add(element);
    else if (auto d = rt::as<fd::Dictionary>(element))
      if (auto m = elementModel(meta, d)) add(m);
  }
}

// Gives null when no form applies; an attributed string is read through its string selector only
// when that class exists and the object answers it.
Ref<fd::StringObject> stringFrom(const rt::Id& value) {
  if (auto s = rt::as<fd::StringObject>(value)) return s;
  if (auto n = rt::as<fd::Number>(value)) return fd::StringObject::create(n->stringValue());
  if (auto u = rt::as<fd::URL>(value)) return fd::StringObject::create(u->absoluteString());
  if (attributedStringClass() && value->isKindOfClass(attributedStringClass()) && value->respondsToSelector("string"))
    return rt::as<fd::StringObject>(value->performSelector(rt::Selector::named("string")).object());
  return nullptr;
}

void setObject(rt::Object& model, const DRModelPropertyMeta& meta, const rt::Id& object) {
  DRSetProperty(model, meta, rt::Value::ofObject(object));
}

// Null clears the property first; each case then accepts only the inputs it can convert and
// returns without writing for the rest, leaving the old value in place.
void setFoundationValue(rt::Object& model, const rt::Id& value, const DRModelPropertyMeta& meta) {
  if (fd::Null::isNull(value)) return setObject(model, meta, nullptr);
  switch (meta.nsType) {
    case DRFoundationKindNSString:
    case DRFoundationKindNSMutableString: {
      bool mut = meta.nsType == DRFoundationKindNSMutableString;
      // An exact immutable string is stored as is; subclasses and other types go through the
      // conversions below.
      if (!mut && value->getClass() == fd::StringObject::classObject()) return setObject(model, meta, value);
      // Bytes are decoded as UTF-8, and bytes that don't decode set nil.
      if (auto data = rt::as<fd::Data>(value)) {
        auto text = String::fromUTF8(data->view().data(), data->view().size());
        return setObject(model, meta, text ? fd::MutableStringObject::create(*text) : nullptr);
      }
      auto s = stringFrom(value);
      if (!s) return;
      // A mutable property always gets a fresh mutable string, so it never shares the caller's
      // object.
      return setObject(model, meta, mut ? fd::MutableStringObject::create(s->string()) : rt::Id(s));
    }
    case DRFoundationKindNSValue:
      // Only boxed values are taken; anything else leaves the property as it was.
      if (rt::as<fd::ValueBox>(value)) setObject(model, meta, value);
      return;
    // DRNumberFromValue may give null, which clears the property: "null" or a dictionary sets nil.
    case DRFoundationKindNSNumber: return setObject(model, meta, DRNumberFromValue(value));
    case DRFoundationKindNSDecimalNumber:
      if (rt::as<fd::DecimalNumber>(value)) return setObject(model, meta, value);
      if (auto n = rt::as<fd::Number>(value)) return setObject(model, meta, fd::DecimalNumber::decimalNumberWithNumber(*n));
      if (auto s = rt::as<fd::StringObject>(value)) {
        auto d = fd::DecimalNumber::decimalNumberWithString(s->string());
        // A string that can't be read as a decimal yields NaN, which is stored as nil.
        return setObject(model, meta, d && !d->isNaN() ? d : nullptr);
      }
      return;
    case DRFoundationKindNSData:
    case DRFoundationKindNSMutableData: {
      bool mut = meta.nsType == DRFoundationKindNSMutableData;
      // Mutable properties get a copy; immutable ones share the incoming data.
      if (auto d = rt::as<fd::Data>(value)) return setObject(model, meta, mut ? d->mutableCopy() : rt::Id(d));
      if (auto s = rt::as<fd::StringObject>(value)) {
        // A string is stored as its UTF-8 bytes.
        std::string bytes = s->string().utf8();
        return setObject(model, meta, mut ? rt::Id(fd::MutableData::create(bytes.data(), bytes.size()))
                                          : rt::Id(fd::Data::create(std::string_view(bytes))));
      }
      return;
    }
    case DRFoundationKindNSDate:
      if (rt::as<fd::Date>(value)) return setObject(model, meta, value);
      // A string outside DRDateFromString's forms sets nil.
      if (auto s = rt::as<fd::StringObject>(value)) return setObject(model, meta, DRDateFromString(s->string()));
      return;
    case DRFoundationKindNSURL:
      if (rt::as<fd::URL>(value)) return setObject(model, meta, value);
      if (auto s = rt::as<fd::StringObject>(value)) {
        String trimmed = s->string().trimmed();
        // Whitespace is trimmed first; text that is empty after trimming sets nil rather than an
        // empty URL.
        return setObject(model, meta, trimmed.isEmpty() ? nullptr : fd::URL::URLWithString(trimmed));
      }
      return;
    case DRFoundationKindNSArray:
    case DRFoundationKindNSMutableArray: {
      std::optional<fd::Listing> source;
      // Arrays and sets are both accepted; for a set, the order is whatever its listing gives.
      if (auto a = rt::as<fd::Array>(value)) source.emplace(a->objects());
      else if (auto s = rt::as<fd::Set>(value)) source.emplace(s->objects());
      if (!source) return;
      // With an element class the result is always a new mutable array of converted elements, even
      // for an immutable property.
      if (meta.genericCls) {
        auto out = fd::MutableArray::create();
        fillGeneric(meta, *source, [&](const rt::Id& o) { out->addObject(o); });
        return setObject(model, meta, out);
      }
      if (meta.nsType == DRFoundationKindNSMutableArray)
        return setObject(model, meta, fd::MutableArray::create(source->copy()));
      // An immutable property reuses the incoming array itself; only a set source is copied into a
      // new array.
      if (rt::as<fd::Array>(value)) return setObject(model, meta, value);
      return setObject(model, meta, fd::Array::create(source->copy()));
    }
    case DRFoundationKindNSDictionary:
    case DRFoundationKindNSMutableDictionary: {
      auto d = rt::as<fd::Dictionary>(value);
      if (!d) return;
      // Only dictionary values become models, stored under their original keys; values of any
      // other sort are dropped.
      if (meta.genericCls) {
        auto out = fd::MutableDictionary::create();
        const fd::Dictionary::KeysAndValues entries = d->keysAndValues();
        for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry)
          if (auto inner = rt::as<fd::Dictionary>(entries.valueAt(entry)))
            if (auto m = elementModel(meta, inner)) out->setObjectForKey(m, *entry);
        return setObject(model, meta, out);
      }
      return setObject(model, meta, meta.nsType == DRFoundationKindNSMutableDictionary ? d->mutableCopy() : rt::Id(d));
    }
    case DRFoundationKindNSSet:
    case DRFoundationKindNSMutableSet: {
      Ref<fd::Set> source;
      // An array becomes a set, so duplicate elements collapse into one.
      if (auto a = rt::as<fd::Array>(value)) source = fd::Set::setWithArray(*a);
      else source = rt::as<fd::Set>(value);
      // With an element class, a missing source still stores an empty set, while the plain case
      // below stores nil.
      if (meta.genericCls) {
        auto out = fd::MutableSet::create();
        if (source) fillGeneric(meta, source->objects(), [&](const rt::Id& o) { out->addObject(o); });
        return setObject(model, meta, out);
      }
      if (!source) return setObject(model, meta, nullptr);
      return setObject(model, meta, meta.nsType == DRFoundationKindNSMutableSet ? source->mutableCopy() : rt::Id(source));
    }
    default: return;
  }
}

// Covers kinds other than C numbers and Foundation types; Null clears the property where the kind
// allows it, and input that matches no case leaves the property unchanged.
void setOtherValue(rt::Object& model, const rt::Id& value, const DRModelPropertyMeta& meta) {
  bool null = fd::Null::isNull(value);
  switch (meta.kind()) {
    case DRTypeKindObject: {
      if (null) return setObject(model, meta, nullptr);
      // An instance of the declared class, subclasses included, is stored directly.
      if (meta.cls && value->isKindOfClass(meta.cls)) return setObject(model, meta, value);
      auto d = rt::as<fd::Dictionary>(value);
      if (!d) return;
      // When the property already holds an object, the dictionary updates that object in place
      // instead of replacing it.
      if (meta.getter)
        if (rt::Id held = DRGetProperty(model, meta).object()) {
          modelSetFrom(*held, d);
          return;
        }
      // Otherwise a new instance is made, with the custom class hook when present; no class or no
      // instance leaves the property unchanged.
      const rt::Class* cls = meta.cls;
      if (meta.hasCustomClassFromDictionary)
        if (const rt::Class* chosen = DRCustomClassForDictionary(cls, d)) cls = chosen;
      if (!cls) return;
      rt::Id made = cls->createInstance();
      if (!made) return;
      modelSetFrom(*made, d);
      return setObject(model, meta, made);
    }
    case DRTypeKindClass: {
      if (null) return DRSetProperty(model, meta, rt::Value::ofClass(nullptr));
      if (auto s = rt::as<fd::StringObject>(value)) {
        // A string is taken as a class name; a name the runtime doesn't know leaves the property
        // unchanged.
        if (const rt::Class* c = rt::Class::named(s->string().utf8())) DRSetProperty(model, meta, rt::Value::ofClass(c));
        return;
      }
      // A class object is stored as itself; any other object stores its own class.
      if (auto c = rt::as<const rt::Class>(value.get())) return DRSetProperty(model, meta, rt::Value::ofClass(c));
      return DRSetProperty(model, meta, rt::Value::ofClass(value->getClass()));
    }
    case DRTypeKindSelector:
      if (null) return DRSetProperty(model, meta, rt::Value::ofSelector(rt::Selector()));
      if (auto s = rt::as<fd::StringObject>(value))
        DRSetProperty(model, meta, rt::Value::ofSelector(rt::Selector::named(s->string().utf8())));
      return;
    case DRTypeKindBlock:
      if (null) return setObject(model, meta, nullptr);
      // Only instances of the block root class are stored, under the block type encoding; a
      // missing root class stores nothing.
      if (DRBlockRootClass() && value->isKindOfClass(DRBlockRootClass())) DRSetProperty(model, meta, rt::Value::ofObject(value, "@?"));
      return;
    case DRTypeKindPointer:
    case DRTypeKindCString:
      if (null) return DRSetProperty(model, meta, rt::Value::ofPointer(nullptr));
      // Only boxed values whose type is a void pointer are accepted; their pointer is stored as
      // is.
      if (auto box = rt::as<fd::ValueBox>(value); box && box->objCType() == "^v")
        DRSetProperty(model, meta, rt::Value::ofPointer(const_cast<void*>(box->pointerValue())));
      return;
    case DRTypeKindStruct:
    case DRTypeKindUnion:
    case DRTypeKindCArray:
      // The boxed value must carry exactly the property's type encoding, and is then written by
      // name through key-value coding.
      if (auto box = rt::as<fd::ValueBox>(value); box && box->objCType() == meta.info->typeEncoding().utf8()) {
        // A value the platform refuses must not abort the whole fill.
        try {
          model.setValueForKey(value, meta.name);
        } catch (const rt::Exception&) {
        }
      }
      return;
    default: return;
  }
}

}  // namespace

// Entry point for one property: unwraps the value, then sends it to the number, Foundation or
// other-kind path chosen by the meta.
void DRSetPropertyFromValue(rt::Object& model, const rt::Id& given, const DRModelPropertyMeta& meta) {
  // A proxy stands for its target; one whose target is gone is no value at all.
  if (rt::isGoneProxy(given)) return;
  const rt::Id value = rt::unproxied(given);
  // C-number properties are written even from null: a missing value, "null" or a dictionary all
  // store 0.
  if (meta.isCNumber) return DRSetNumberProperty(model, DRNumberFromValue(value), meta);
  if (!value) return;
  if (meta.nsType != DRFoundationKindNone) return setFoundationValue(model, value, meta);
  setOtherValue(model, value, meta);
}

// Reads the property and boxes it at its declared width; float kinds give null for NaN and
// infinity, and non-number kinds give null.
Ref<fd::Number> DRNumberFromProperty(const rt::Object& model, const DRModelPropertyMeta& meta) {
  rt::Value v = DRGetProperty(model, meta);
  switch (meta.kind()) {
    case DRTypeKindBool: return fd::Number::numberWithBool(v.boolValue());
    case DRTypeKindInt8: return fd::Number::numberWithChar(static_cast<char>(v.intValue()));
    case DRTypeKindUInt8: return fd::Number::numberWithUnsignedChar(static_cast<unsigned char>(v.uintValue()));
    case DRTypeKindInt16: return fd::Number::numberWithShort(static_cast<int16_t>(v.intValue()));
    case DRTypeKindUInt16: return fd::Number::numberWithUnsignedShort(static_cast<uint16_t>(v.uintValue()));
    case DRTypeKindInt32: return fd::Number::numberWithInt(static_cast<int32_t>(v.intValue()));
    case DRTypeKindUInt32: return fd::Number::numberWithUnsignedInt(static_cast<uint32_t>(v.uintValue()));
    case DRTypeKindInt64: return fd::Number::numberWithLongLong(v.intValue());
    case DRTypeKindUInt64: return fd::Number::numberWithUnsignedLongLong(v.uintValue());
    case DRTypeKindFloat:
    case DRTypeKindDouble:
    case DRTypeKindLongDouble: {
      double d = v.doubleValue();
      if (std::isnan(d) || std::isinf(d)) return nullptr;
      return meta.kind() == DRTypeKindFloat ? fd::Number::numberWithFloat(static_cast<float>(d))
                                            : fd::Number::numberWithDouble(d);
    }
    default: return nullptr;
  }
}

namespace detail_dr {
bool modelSet(rt::Object& model, const Ref<fd::Dictionary>& dictionary);
rt::Id modelToJSON(const rt::Object& model);
// A separate formatter with its own lock, so formatting dates for JSON never waits on parsing.
String formatJSONDate(const Ref<fd::Date>& date) {
  static auto* formatter = new SharedFormatter("yyyy-MM-dd'T'HH:mm:ssZ", false);
  return formatter->format(date);
}
}  // namespace detail_dr

namespace {
// Bridges to the model file's fill routine so the conversions above can build nested models.
bool modelSetFrom(rt::Object& model, const Ref<fd::Dictionary>& dictionary) {
  return detail_dr::modelSet(model, dictionary);
}
}  // namespace

// Walks a value recursively: strings and numbers pass through, collections are rebuilt only when
// the JSON check rejects them as they are, and anything unrecognised is converted as a model.
rt::Id DRJSONObjectFromValue(const rt::Id& given) {
  const rt::Id value = rt::unproxied(given);
  // Null and the Null singleton come back unchanged.
  if (isNull(value)) return value;
  if (rt::as<fd::StringObject>(value) || rt::as<fd::Number>(value)) return value;
  if (auto d = rt::as<fd::Dictionary>(value)) {
    // A dictionary already valid as JSON is returned as is, without copying.
    if (fd::JSONSerialization::isValidJSONObject(d)) return d;
    auto out = fd::MutableDictionary::create();
    const fd::Dictionary::KeysAndValues entries = d->keysAndValues();
    for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry) {
      rt::Id key = *entry;
      // Keys that aren't strings are replaced by their description text.
      rt::Id k = rt::as<fd::StringObject>(key) ? key : rt::Id(fd::box(key ? key->description() : String()));
      if (!key) continue;
      rt::Id v = DRJSONObjectFromValue(entries.valueAt(entry));
      // A value that converts to null is written as the Null singleton, so its key stays in the
      // output.
      out->setObjectForKey(v ? v : rt::Id(fd::Null::null()), k);
    }
    return out;
  }
  Ref<fd::Array> array = rt::as<fd::Array>(value);
  // A set becomes an array of its objects, in the order allObjects gives.
  if (auto s = rt::as<fd::Set>(value)) array = s->allObjects();
  if (array) {
    if (fd::JSONSerialization::isValidJSONObject(array)) return array;
    auto out = fd::MutableArray::create();
    for (const rt::Id& e : array->objects()) {
      if (rt::as<fd::StringObject>(e) || rt::as<fd::Number>(e)) {
        out->addObject(e);
        continue;
      }
      rt::Id j = DRJSONObjectFromValue(e);
      // In arrays, elements that convert to null are dropped rather than written as Null.
      if (!isNull(j)) out->addObject(j);
    }
    return out;
  }
  if (auto u = rt::as<fd::URL>(value)) return fd::box(u->absoluteString());
  if (attributedStringClass() && value->isKindOfClass(attributedStringClass())) return stringFrom(value);
  if (auto date = rt::as<fd::Date>(value)) return fd::box(detail_dr::formatJSONDate(date));
  // Data has no JSON form here and gives null.
  if (rt::as<fd::Data>(value)) return nullptr;
  // Anything else is converted as a model; a class with no mapped keys gives null.
  return detail_dr::modelToJSON(*value);
}

}  // namespace net
