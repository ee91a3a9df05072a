/*
 * Reads one entry of a dictionary by name, or of an array by an index parsed from the name,
 * looking through proxies to their targets.
 */
#include "net/mapping/KMPropertyKey.h"

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/runtime/WeakProxy.h"

namespace net {

RT_IMPLEMENT(KMPropertyKey) {
  c.property("name", &KMPropertyKey::name, &KMPropertyKey::setName);
  c.property("type", &KMPropertyKey::type, &KMPropertyKey::setType);
}

Ref<KMPropertyKey> KMPropertyKey::create(const fd::String& name, int32_t type) {
  auto k = rt::make<KMPropertyKey>();
  k->setName(name);
  k->setType(type);
  return k;
}

void KMPropertyKey::setName(fd::String name) {
  name_ = std::move(name);
  // The index is parsed again on every rename, so a name of "2" reads array index 2.
  index_ = name_.integerValue();
}

rt::Id KMPropertyKey::valueInObject(const rt::Id& object) const {
  if (!object) return nullptr;
  // A proxy is looked into as its target; one whose target is gone holds nothing.
  if (object->isProxy()) return valueInObject(rt::unproxied(object));
  if (type_ == KMPropertyKeyTypeDictionary) {
    if (auto* d = dynamic_cast<const fd::Dictionary*>(object.get())) return d->objectForKey(name_);
  } else if (type_ == KMPropertyKeyTypeArray) {
    auto* a = dynamic_cast<const fd::Array*>(object.get());
    // Negative or past-the-end indexes give null: index 2 in a two-element array fails the count
    // check.
    if (a && index_ >= 0 && static_cast<uint64_t>(index_) < a->count())
      return a->objectAtIndex(static_cast<size_t>(index_));
  }
  return nullptr;
}

}  // namespace net
