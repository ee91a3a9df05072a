/*
 * Turns key values into model objects. Each entry reduces its argument with acceptData, clears the
 * class's recorded error, and passes a dictionary to fill. For every admitted property, fill reads
 * the first non-nil key path with lookUp and lets the class's new-value source substitute a value;
 * otherwise it converts the value with convert before setting it. Failures are recorded with
 * km_detail::fail or failWith instead of propagating, so one bad property leaves the others
 * converted. km_load sets up the shared formatter and the root reference setting once.
 */
#include "net/mapping/NSObject+KMKeyValue.h"

#include <mutex>

#include "net/mapping/KMDictionaryCache.h"
#include "net/mapping/KMFoundation.h"
#include "net/mapping/KMHooks.h"
#include "net/mapping/KMSupport.h"
#include "net/mapping/NSObject+KMClass.h"
#include "net/mapping/NSObject+KMProperty.h"
#include "net/mapping/NSString+KMExtension.h"
#include "platform/foundation/values/Boxing.h"
#include "platform/foundation/files/Bundle.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"

namespace net {

namespace {

constexpr const char* kNotADictionary = "keyValues参数不是一个字典";
constexpr const char* kNotAnArray = "keyValuesArray参数不是一个数组";
constexpr const char* kNoFilename = "filename参数为nil";
constexpr const char* kNoFile = "file参数为nil";

// The category is loaded with the library.
[[maybe_unused]] const bool loaded = (km_load(), true);

/// Every inbound entry first reduces its argument to a JSON-like value.
rt::Id acceptData(const rt::Id& keyValues) { return keyValues ? km_JSONObject(*keyValues) : nullptr; }

/// The first key path that reaches a non-nil value gives it. A proxy on the way is read as
/// its target, and as a missing value once that is gone: what comes out is never a proxy.
rt::Id lookUp(const Ref<fd::Array>& keyPaths, const rt::Id& dictionary) {
  // Without key paths there is nothing to read, so fill leaves the property alone unless the
  // new-value source supplies one.
  if (!keyPaths) return nullptr;
  for (const rt::Id& alternative : *keyPaths) {
    auto* steps = dynamic_cast<const fd::Array*>(alternative.get());
    // An alternative that is not an array of steps is skipped, and the next one is tried.
    if (!steps) continue;
    rt::Id value = dictionary;
    for (const rt::Id& step : *steps) {
      auto* key = dynamic_cast<const KMPropertyKey*>(step.get());
      // A step that is not a KMPropertyKey yields nil, which ends this alternative.
      value = key ? key->valueInObject(value) : nullptr;
      if (value && value->isProxy()) value = rt::unproxied(value);
      if (!value) break;
    }
    if (value) return value;
  }
  return nullptr;
}

rt::Id numberForText(const fd::String& text, bool boolean) {
  rt::Id number = km_sharedNumberFormatter()->numberFromString(text);
  // For boolean properties, yes/true/no/false in any letter case replace the formatter's answer,
  // e.g. "TRUE" gives true. Any other text keeps what the formatter parsed, which may be nil.
  if (boolean) {
    fd::String lower = text.lowercaseString();
    if (lower == "yes" || lower == "true") number = fd::Number::numberWithBool(true);
    else if (lower == "no" || lower == "false") number = fd::Number::numberWithBool(false);
  }
  return number;
}

/// The value converted for property `p` of an object of class `cls`, or nil to leave it.
/// `value` is never a proxy (lookUp reads through them), so a class walk tells what it is.
rt::Id convert(rt::Id value, const KMProperty& p, const rt::Class* cls, const rt::Id& context) {
  const KMPropertyType& type = *p.type();
  const rt::Class* k = type.typeClass();
  const rt::Class* elementClass = p.objectClassInArrayForClass(cls);

  if (k) {
    // A mutable-typed property given a value of the matching collection or text kind receives a
    // mutable copy, e.g. an fd::Array for an fd::MutableArray property.
    const bool mutableCopy = (k == fd::MutableArray::classObject() && rt::as<fd::Array>(value)) ||
                             (k == fd::MutableDictionary::classObject() && rt::as<fd::Dictionary>(value)) ||
                             (k == fd::MutableStringObject::classObject() && rt::as<fd::StringObject>(value)) ||
                             (k == fd::MutableData::classObject() && rt::as<fd::Data>(value));
    if (mutableCopy) value = value->mutableCopy();
  }

  // A class type not from Foundation is a nested model: it is built recursively from the value,
  // with the same context.
  if (k && !type.isFromFoundation()) return km_objectWithKeyValues(k, value, context);

  // A property with an element class maps arrays element by element. For URL elements, only text
  // that km_url turns into a URL is kept, and other elements are dropped.
  if (elementClass) {
    auto array = rt::as<fd::Array>(value);
    if (elementClass == fd::URL::classObject() && array) {
      auto urls = fd::MutableArray::create();
      for (const rt::Id& element : *array)
        if (auto text = fd::stringValue(rt::unproxied(element)))
          if (auto url = km_url(*text)) urls->addObject(url);
      return urls;
    }
    // A value that is neither an array nor JSON of one makes km_objectArrayWithKeyValuesArray
    // record its not-an-array error and give nil.
    return km_objectArrayWithKeyValuesArray(elementClass, value, context);
  }

  // Kinds are told by class walks: cheaper than failed casts on this hot path.
  const bool isText = value->isKindOfClass(fd::StringObject::classObject());
  // A string property takes a number as its description and a URL as its absolute string. Text
  // bound for a URL or number property is parsed instead.
  if (k == fd::StringObject::classObject()) {
    if (value->isKindOfClass(fd::Number::classObject()))
      value = fd::box(static_cast<const fd::Number&>(*value).description());
    else if (value->isKindOfClass(fd::URL::classObject()))
      value = fd::box(static_cast<const fd::URL&>(*value).absoluteString());
  } else if (isText) {
    const fd::String& text = static_cast<const fd::StringObject&>(*value).string();
    if (k == fd::URL::classObject()) value = km_url(text);
    else if (type.isNumberType()) value = numberForText(text, type.isBoolType());
  }
  // A value that still is not of the property's class comes out nil, e.g. a dictionary for a
  // string property. Scalar types have no class, so their values pass unchecked.
  if (k && value && !value->isKindOfClass(k)) return nullptr;
  return value;
}

void fill(rt::Object& object, const rt::Class* cls, const fd::Dictionary& dictionary, const rt::Id& context) {
  static const rt::Selector didFinish = rt::sel(km_selectors::keyValuesDidFinishConvertingToObject);
  Ref<fd::MutableArray> allowed, ignored;
  Ref<fd::Array> list;
  std::optional<KMNewValueSource> found;
  // If a class hook fails during setup, the error is recorded and the object is left untouched.
  try {
    // Class hooks run here on a class's first use; one that raises ends the fill.
    allowed = km_totalAllowedPropertyNames(cls);
    ignored = km_totalIgnoredPropertyNames(cls);
    list = properties(cls);
    found.emplace(cls, object);
  } catch (const std::exception& e) {
    km_detail::failWith(object.getClass(), e);
    return;
  }
  const KMNewValueSource& newValues = *found;
  const rt::Id root = km_detail::idOf(dictionary);

  for (const rt::Id& element : *list) {
    auto property = std::static_pointer_cast<KMProperty>(element);
    try {
      const fd::String& name = property->name();
      if (allowed->count() > 0 && !km_detail::containsName(allowed, name)) continue;
      if (km_detail::containsName(ignored, name)) continue;

      rt::Id value = lookUp(property->propertyKeysForClass(cls), root);
      // The new-value source is asked before the nil and null checks, so it can supply a value for
      // a missing key. Getting the same pointer back means no replacement, and normal conversion
      // follows.
      if (!newValues.passesThrough()) {
        rt::Id replaced = newValues.newValue(object, value, property);
        if (replaced.get() != value.get()) {
          // A replaced value is set as it is, without conversion.
          property->setValueForObject(replaced, object);
          continue;
        }
      }
      // Missing keys and JSON null keep the property's current value.
      if (!value || fd::Null::isNull(value)) continue;
      property->setValueForObject(convert(std::move(value), *property, cls, context), object);
    } catch (const std::exception& e) {
      // Failures are caught per property, so the remaining properties are still filled.
      km_detail::failWith(object.getClass(), e);
    }
  }

  // The finishing hook runs once after every property is processed, even when some of them failed.
  if (object.respondsToSelector(didFinish)) {
    try {
      object.performSelector(didFinish);
    } catch (const std::exception& e) {
      km_detail::failWith(object.getClass(), e);
    }
  }
}

}  // namespace

// ---- Error slot, reference setting, start-up ----

Ref<fd::Error> km_error(const rt::Class* cls) { return cls ? rt::as<fd::Error>(cls->slot(&km_keys::error)) : nullptr; }

void setKm_error(const rt::Class* cls, Ref<fd::Error> error) {
  if (cls) cls->setSlot(&km_keys::error, error);
}

void km_referenceReplacedKeyWhenCreatingKeyValues(const rt::Class* cls, bool reference) {
  if (cls) cls->setSlot(&km_keys::referenceReplacedKey, fd::Number::numberWithBool(reference));
}

bool km_isReferenceReplacedKeyWhenCreatingKeyValues(const rt::Class* cls) {
  km_load();
  // The nearest class up the superclass chain that has a stored value decides. km_load stores true
  // on the root class, so classes below it without their own setting answer true.
  for (const rt::Class* c = cls; c; c = c->superclass())
    if (auto n = rt::as<fd::Number>(c->slot(&km_keys::referenceReplacedKey))) return n->boolValue();
  return false;
}

const Ref<fd::NumberFormatter>& km_sharedNumberFormatter() {
  // A fixed locale: numeric text from the service reads the same whatever the user's locale.
  static const Ref<fd::NumberFormatter>& formatter = *new Ref<fd::NumberFormatter>([] {
    auto f = fd::NumberFormatter::create();
    f->setLocale(fd::Locale::localeWithLocaleIdentifier("en_US_POSIX"));
    return f;
  }());
  return formatter;
}

void km_load() {
  // call_once makes repeated and concurrent calls run the setup only once.
  static std::once_flag once;
  std::call_once(once, [] {
    fd::installBoxing();
    km_sharedNumberFormatter();
    km_referenceReplacedKeyWhenCreatingKeyValues(rt::Object::classObject(), true);
  });
}

// ---- Inbound ----

rt::Id km_objectWithKeyValues(const rt::Class* cls, const rt::Id& keyValues, const rt::Id& context) {
  if (!cls) return nullptr;
  auto dictionary = rt::as<fd::Dictionary>(acceptData(keyValues));
  // Cleared before anything can fail, so km_error(cls) afterwards describes only this call.
  setKm_error(cls, nullptr);
  if (!dictionary) {
    km_detail::fail(cls, kNotADictionary);
    return nullptr;
  }
  rt::Id object;
  try {
    object = cls->createInstance();
  } catch (const std::exception& e) {
    km_detail::failWith(cls, e);
    return nullptr;
  }
  // A class that creates no instance gives nil with no error recorded.
  if (!object) return nullptr;
  // The data is accepted already: fill as km_setKeyValues does after accepting it.
  setKm_error(object->getClass(), nullptr);
  fill(*object, object->getClass(), *dictionary, context);
  return object;
}

rt::Object& km_setKeyValues(rt::Object& object, const rt::Id& keyValues, const rt::Id& context) {
  // A proxy is filled through to its target; one whose target is gone takes nothing.
  if (object.isProxy()) {
    if (rt::Id target = km_detail::unproxied(object)) km_setKeyValues(*target, keyValues, context);
    return object;
  }
  const rt::Class* cls = object.getClass();
  rt::Id data = acceptData(keyValues);
  setKm_error(cls, nullptr);
  auto dictionary = rt::as<fd::Dictionary>(data);
  if (!dictionary) {
    km_detail::fail(cls, kNotADictionary);
    return object;
  }
  fill(object, cls, *dictionary, context);
  return object;
}

Ref<fd::MutableArray> km_objectArrayWithKeyValuesArray(const rt::Class* cls, const rt::Id& keyValuesArray,
                                                       const rt::Id& context) {
  if (!cls) return nullptr;
  rt::Id data = acceptData(keyValuesArray);
  setKm_error(cls, nullptr);
  auto array = rt::as<fd::Array>(data);
  if (!array) {
    km_detail::fail(cls, kNotAnArray);
    return nullptr;
  }
  // For a Foundation element class, the elements are kept unconverted in a mutable copy.
  if (KMFoundation::isClassFromFoundation(cls)) return std::static_pointer_cast<fd::MutableArray>(array->mutableCopy());
  auto objects = fd::MutableArray::create();
  for (const rt::Id& given : *array) {
    // A proxy stands for its target; one whose target is gone is no element at all.
    const rt::Id element = rt::unproxied(given);
    if (!element) continue;
    // Nested arrays keep their nesting, e.g. [[a, b], [c]] gives an array of two arrays of
    // objects.
    if (rt::as<fd::Array>(element)) {
      if (auto inner = km_objectArrayWithKeyValuesArray(cls, element, context)) objects->addObject(inner);
    } else if (rt::Id object = km_objectWithKeyValues(cls, element, context)) {
      objects->addObject(object);
    }
  }
  return objects;
}

rt::Id km_objectWithFilename(const rt::Class* cls, const std::optional<fd::String>& filename) {
  setKm_error(cls, nullptr);
  if (!filename) {
    km_detail::fail(cls, kNoFilename);
    return nullptr;
  }
  return km_objectWithFile(cls, fd::Bundle::mainBundle()->pathForResource(*filename, ""));
}

rt::Id km_objectWithFile(const rt::Class* cls, const std::optional<fd::String>& file) {
  setKm_error(cls, nullptr);
  if (!file) {
    km_detail::fail(cls, kNoFile);
    return nullptr;
  }
  return km_objectWithKeyValues(cls, fd::dictionaryWithContentsOfFile(*file));
}

Ref<fd::MutableArray> km_objectArrayWithFilename(const rt::Class* cls, const std::optional<fd::String>& filename) {
  setKm_error(cls, nullptr);
  if (!filename) {
    km_detail::fail(cls, kNoFilename);
    return nullptr;
  }
  return km_objectArrayWithFile(cls, fd::Bundle::mainBundle()->pathForResource(*filename, ""));
}

Ref<fd::MutableArray> km_objectArrayWithFile(const rt::Class* cls, const std::optional<fd::String>& file) {
  setKm_error(cls, nullptr);
  if (!file) {
    km_detail::fail(cls, kNoFile);
    return nullptr;
  }
  return km_objectArrayWithKeyValuesArray(cls, fd::arrayWithContentsOfFile(*file));
}

}  // namespace net
