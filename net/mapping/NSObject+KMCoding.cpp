/*
 * Archives a model object's properties under their names through a keyed coder, and reads them
 * back. Both directions first resolve a proxy receiver to its target, then visit properties
 * through forEachCodedProperty. That helper applies the class's allowed and ignored coding name
 * lists the same way in both directions, so a name skipped when encoding is also skipped when
 * decoding.
 */
#include "net/mapping/NSObject+KMCoding.h"

#include "net/mapping/KMSupport.h"
#include "net/mapping/NSObject+KMClass.h"
#include "net/mapping/NSObject+KMProperty.h"

namespace net {

namespace {

/// Visits the properties the class's coding settings let through.
template <class F> void forEachCodedProperty(const rt::Class* cls, F&& body) {
  Ref<fd::MutableArray> allowed = km_totalAllowedCodingPropertyNames(cls);
  Ref<fd::MutableArray> ignored = km_totalIgnoredCodingPropertyNames(cls);
  km_enumerateProperties(cls, [&](const Ref<KMProperty>& property, bool&) {
    const fd::String& name = property->name();
    // An empty allowed list means no restriction. A non-empty one admits only its names, and the
    // ignored list still applies after it, so a name in both lists is skipped.
    if (allowed->count() > 0 && !km_detail::containsName(allowed, name)) return;
    if (km_detail::containsName(ignored, name)) return;
    body(*property);
  });
}

}  // namespace

void km_encode(const rt::Object& object, fd::KeyedArchiver& coder) {
  if (object.isProxy()) {
    if (rt::Id target = km_detail::unproxied(object)) km_encode(*target, coder);
    return;
  }
  forEachCodedProperty(object.getClass(), [&](const KMProperty& property) {
    // A proxy is archived as its target; one whose target is gone is left out, as nil is.
    if (rt::Id value = rt::unproxied(property.valueForObject(object))) coder.encodeObject(value, property.name());
  });
}

void km_decode(rt::Object& object, fd::KeyedUnarchiver& coder) {
  if (object.isProxy()) {
    if (rt::Id target = km_detail::unproxied(object)) km_decode(*target, coder);
    return;
  }
  const rt::Class* cls = object.getClass();
  forEachCodedProperty(cls, [&](const KMProperty& property) {
    rt::Id value = coder.decodeObjectForKey(property.name());
    // Falls back to the underscore-prefixed key, e.g. property "title" is read from "_title" when
    // "title" holds nothing.
    if (!value) value = coder.decodeObjectForKey("_" + property.name());
    if (!value) return;
    try {
      property.setValueForObject(value, object);
    } catch (const std::exception& e) {
      km_detail::failWith(cls, e);
    }
  });
}

}  // namespace net
