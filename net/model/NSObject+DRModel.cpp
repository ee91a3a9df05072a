/*
 * Fills models from JSON and turns them back into JSON, and gives models copying, keyed coding,
 * hashing and equality driven by the same class meta. Input goes from JSON text or data through
 * dr_dictionaryWithJSON to detail_dr::modelSet, which writes each mapped property through
 * DRSetPropertyFromValue and then runs the optional transform hook. Output goes through
 * detail_dr::modelToJSON, which reads each mapped property with propertyJSON and places it under
 * its key or nested key path. The collection helpers run modelWithDictionary over every dictionary
 * element of an array or dictionary.
 */
#include "net/model/NSObject+DRModel.h"

#include "net/model/DRModelValues.h"
#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/values/Null.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/WeakProxy.h"

namespace net {

namespace detail_dr {
bool modelSet(rt::Object& model, const Ref<fd::Dictionary>& dictionary);
rt::Id modelToJSON(const rt::Object& model);
}  // namespace detail_dr

namespace {

bool isNullValue(const rt::Id& v) { return !v || fd::Null::isNull(v); }

// Parses only strings, as UTF-8 bytes, and data; any other input gives null.
rt::Id parseJSON(const rt::Id& json) {
  if (auto s = rt::as<fd::StringObject>(json)) {
    std::string utf8 = s->string().utf8();
    return fd::JSONSerialization::JSONObjectWithBytes(utf8, 0, nullptr);
  }
  if (auto d = rt::as<fd::Data>(json)) return fd::JSONSerialization::JSONObjectWithData(d, 0, nullptr);
  return nullptr;
}

// Properties without a setter are skipped. A key path is walked one dictionary per step:
// ["user","name"] reads dictionary["user"]["name"], and a middle step that is missing or not a
// dictionary leaves the property unchanged.
void applyPropertyMeta(rt::Object& model, const DRModelPropertyMeta& meta, const fd::Dictionary& dictionary) {
  if (!meta.setter) return;
  rt::Id value;
  if (!meta.mappedToKeyPath.empty()) {
    const fd::Dictionary* current = &dictionary;
    for (size_t i = 0; i < meta.mappedToKeyPath.size(); ++i) {
      rt::Id o = current->objectForKey(meta.mappedToKeyPath[i]);
      if (i + 1 == meta.mappedToKeyPath.size()) {
        value = o;
        break;
      }
      auto next = rt::as<fd::Dictionary>(o);
      if (!next) return;
      current = next.get();
    }
  } else {
    value = dictionary.objectForKey(meta.mappedToKey);
  }
  // An absent key leaves the property as it was; a present Null still goes through and may clear
  // it.
  if (value) DRSetPropertyFromValue(model, value, meta);
}

// Sends the hook selector with one object argument and reads its answer as a bool.
bool callInstanceHook(rt::Object& model, const char* selector, const rt::Id& argument) {
  return model.performSelector(rt::Selector::named(selector), {rt::Value::ofObject(argument)}).boolValue();
}

}  // namespace

// Fails for a null dictionary, and for a class with no meta or no mapped keys.
bool detail_dr::modelSet(rt::Object& model, const Ref<fd::Dictionary>& dictionary) {
  if (!dictionary) return false;
  // A proxy model is filled through its target; a target that is gone makes the fill fail.
  if (model.isProxy()) {
    rt::Id target = rt::unproxied(model.self());
    return target && modelSet(*target, dictionary);
  }
  auto meta = DRModelMeta::metaWithClass(model.getClass());
  if (!meta || meta->keyMappedCount == 0) return false;
  const fd::Dictionary::KeysAndValues entries = dictionary->keysAndValues();
  // Picks the shorter walk: with 20 mapped keys and 3 entries it visits the 3 entries and looks
  // each key up; with 3 mapped keys and 20 entries it visits the 3 properties instead.
  if (meta->keyMappedCount >= entries.size()) {
    for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry) {
      auto key = rt::as<fd::StringObject>(*entry);
      if (!key) continue;
      // Several properties can share one key; they are chained through next, and each with a
      // setter receives the value.
      for (const DRModelPropertyMeta* pm = meta->propertyForKey(key->string()); pm; pm = pm->next.get())
        if (pm->setter) DRSetPropertyFromValue(model, entries.valueAt(entry), *pm);
    }
    // Key-path properties can't be found by a top-level key, so they are applied afterwards by
    // walking their paths.
    for (const auto& pm : meta->keyPathPropertyMetas) applyPropertyMeta(model, *pm, *dictionary);
  } else {
    for (const auto& pm : meta->allPropertyMetas) applyPropertyMeta(model, *pm, *dictionary);
  }
  // The transform hook runs after every property is set, and its answer becomes the result.
  if (meta->hasCustomTransformFromDictionary)
    return callInstanceHook(model, dr_hooks::customTransformFromDictionary, dictionary);
  return true;
}

// A dictionary passes through; strings and data are parsed; anything else, including JSON whose
// top level is an array, gives null.
Ref<fd::Dictionary> dr_dictionaryWithJSON(const rt::Id& json) {
  if (isNullValue(json)) return nullptr;
  if (auto d = rt::as<fd::Dictionary>(json)) return d;
  return rt::as<fd::Dictionary>(parseJSON(json));
}

rt::Id modelWithJSON(const rt::Class* cls, const rt::Id& json) {
  return modelWithDictionary(cls, dr_dictionaryWithJSON(json));
}

// The class hook may pick another class before the instance is made. A fill that returns false
// discards the new instance and gives null, as for a class with no mapped keys.
rt::Id modelWithDictionary(const rt::Class* cls, const Ref<fd::Dictionary>& dictionary) {
  if (!cls || !dictionary) return nullptr;
  auto meta = DRModelMeta::metaWithClass(cls);
  if (meta && meta->hasCustomClassFromDictionary)
    if (const rt::Class* chosen = DRCustomClassForDictionary(cls, dictionary)) cls = chosen;
  rt::Id model = cls->createInstance();
  if (!model) return nullptr;
  return detail_dr::modelSet(*model, dictionary) ? model : nullptr;
}

bool modelSetWithJSON(rt::Object& model, const rt::Id& json) {
  return modelSetWithDictionary(model, dr_dictionaryWithJSON(json));
}

bool modelSetWithDictionary(rt::Object& model, const Ref<fd::Dictionary>& dictionary) {
  return detail_dr::modelSet(model, dictionary);
}

// --- output ------------------------------------------------------------------------------

namespace {

// Walks (and makes) the nested dictionaries of a key path; null when a step holds something
// other than a dictionary.
fd::MutableDictionary* containerFor(fd::MutableDictionary& root, const std::vector<String>& path) {
  // Walks every path element but the last: ["a","b","c"] returns the dictionary at root["a"]["b"],
  // creating missing levels. An immutable dictionary on the way is replaced by a mutable copy so
  // later properties can add to it.
  fd::MutableDictionary* current = &root;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    rt::Id o = current->objectForKey(path[i]);
    Ref<fd::MutableDictionary> next;
    if (!o) {
      next = fd::MutableDictionary::create();
      current->setObjectForKey(next, path[i]);
    } else if (auto m = rt::as<fd::MutableDictionary>(o)) {
      next = m;
    } else if (auto d = rt::as<fd::Dictionary>(o)) {
      next = rt::as<fd::MutableDictionary>(d->mutableCopy());
      current->setObjectForKey(next, path[i]);
    } else {
      // A non-dictionary already stored under a step blocks the path, and the caller skips the
      // property.
      return nullptr;
    }
    current = next.get();
  }
  return current;
}

// C numbers box at their width; Foundation types and objects go through DRJSONObjectFromValue;
// classes and selectors become their names; other kinds give null and are left out.
rt::Id propertyJSON(const rt::Object& model, const DRModelPropertyMeta& meta) {
  if (meta.isCNumber) return DRNumberFromProperty(model, meta);
  if (meta.nsType != DRFoundationKindNone) return DRJSONObjectFromValue(DRGetProperty(model, meta).object());
  switch (meta.kind()) {
    case DRTypeKindObject: {
      rt::Id v = DRJSONObjectFromValue(DRGetProperty(model, meta).object());
      // A Null result is dropped so the key is omitted rather than written as null.
      return fd::Null::isNull(v) ? nullptr : v;
    }
    case DRTypeKindClass: {
      const rt::Class* c = DRGetProperty(model, meta).classValue();
      return c ? rt::Id(fd::box(c->name())) : nullptr;
    }
    case DRTypeKindSelector: {
      rt::Selector s = DRGetProperty(model, meta).selector();
      return s ? rt::Id(fd::box(String(s.name()))) : nullptr;
    }
    default: return nullptr;
  }
}

}  // namespace

// Only properties with a getter are read, and null results are omitted. When two properties map to
// the same key, the first one the mapper yields keeps it.
rt::Id detail_dr::modelToJSON(const rt::Object& model) {
  auto meta = DRModelMeta::metaWithClass(model.getClass());
  if (!meta || meta->keyMappedCount == 0) return nullptr;
  auto result = fd::MutableDictionary::dictionaryWithCapacity(64);
  for (const auto& [key, pm] : meta->mapper) {
    if (!pm->getter) continue;
    rt::Id value = propertyJSON(model, *pm);
    if (!value) continue;
    if (pm->mappedToKeyPath.empty()) {
      if (!result->objectForKey(pm->mappedToKey)) result->setObjectForKey(value, pm->mappedToKey);
      continue;
    }
    fd::MutableDictionary* container = containerFor(*result, pm->mappedToKeyPath);
    const String& last = pm->mappedToKeyPath.back();
    if (container && !container->objectForKey(last)) container->setObjectForKey(value, last);
  }
  // The hook may edit the dictionary before it is returned; a false answer discards the whole
  // result.
  if (meta->hasCustomTransformToDictionary &&
      !callInstanceHook(const_cast<rt::Object&>(model), dr_hooks::customTransformToDictionary, result))
    return nullptr;
  return result;
}

// A bare string or number converts fine but is not accepted as a top-level result here; only
// arrays and dictionaries are returned.
rt::Id modelToJSONObject(const rt::Id& model) {
  rt::Id json = DRJSONObjectFromValue(model);
  if (rt::as<fd::Array>(json) || rt::as<fd::Dictionary>(json)) return json;
  return nullptr;
}

Ref<fd::Data> modelToJSONData(const rt::Id& model) {
  rt::Id json = modelToJSONObject(model);
  if (!json) return nullptr;
  return fd::JSONSerialization::dataWithJSONObject(json, 0, nullptr);
}

Ref<fd::StringObject> modelToJSONString(const rt::Id& model) {
  auto data = modelToJSONData(model);
  // Empty data gives null, as do bytes that are not valid UTF-8.
  if (!data || data->length() == 0) return nullptr;
  auto text = String::fromUTF8(data->view().data(), data->view().size());
  return text ? fd::StringObject::create(*text) : nullptr;
}

// --- copying, coding, hash, equality ---------------------------------------------------------

namespace {
// Compares identity with the shared Null instance, not equality.
bool isNullSingleton(const rt::Object& o) { return &o == fd::Null::null().get(); }

// Fills meta as a side effect. True for the Null singleton, for classes with no meta and for
// Foundation types; callers then use the object's own copy, coding, hash or equality and don't
// read meta.
bool isFoundationKindModel(const rt::Object& model, Ref<DRModelMeta>& meta) {
  meta = DRModelMeta::metaWithClass(model.getClass());
  return isNullSingleton(model) || !meta || meta->nsType != DRFoundationKindNone;
}
}  // namespace

// A shallow copy: property values are shared with the original, not copied.
rt::Id modelCopy(const rt::Object& model) {
  Ref<DRModelMeta> meta;
  if (isNullSingleton(model)) return fd::Null::null();
  if (model.isProxy()) {
    rt::Id target = rt::unproxied(std::const_pointer_cast<rt::Object>(model.self()));
    return target ? modelCopy(*target) : nullptr;
  }
  if (isFoundationKindModel(model, meta)) return model.copy();
  rt::Id copy = model.getClass()->createInstance();
  if (!copy) return nullptr;
  // Only properties with both a getter and a setter are copied.
  for (const auto& pm : meta->allPropertyMetas) {
    if (!pm->getter || !pm->setter) continue;
    switch (pm->kind()) {
      case DRTypeKindBool: case DRTypeKindInt8: case DRTypeKindUInt8: case DRTypeKindInt16:
      case DRTypeKindUInt16: case DRTypeKindInt32: case DRTypeKindUInt32: case DRTypeKindInt64:
      case DRTypeKindUInt64: case DRTypeKindFloat: case DRTypeKindDouble: case DRTypeKindLongDouble:
      case DRTypeKindObject: case DRTypeKindClass: case DRTypeKindBlock: case DRTypeKindSelector:
      case DRTypeKindPointer: case DRTypeKindCString: {
        // A live proxy is shared like any value; one whose target is gone is copied as nil.
        rt::Value v = DRGetProperty(model, *pm);
        if (pm->kind() == DRTypeKindObject && rt::isGoneProxy(v.object())) v = rt::Value::ofObject(nullptr);
        DRSetProperty(*copy, *pm, v);
        break;
      }
      case DRTypeKindStruct:
      case DRTypeKindUnion:
        // Structs and unions go through key-value coding by name; a key that throws is skipped so
        // the remaining properties still copy.
        try {
          if (rt::Id v = model.valueForKey(String(pm->getter.name()))) copy->setValueForKey(v, pm->name);
        } catch (const rt::Exception&) {
        }
        break;
      default: break;
    }
  }
  return copy;
}

// Each property is archived under its own name; the model's own coding is used instead for
// Foundation-kind models.
void modelEncodeWithCoder(const rt::Object& model, fd::KeyedArchiver* coder) {
  if (!coder) return;
  Ref<DRModelMeta> meta;
  if (isFoundationKindModel(model, meta)) {
    if (auto coding = dynamic_cast<const fd::Coding*>(&model)) coding->encodeWithCoder(*coder);
    return;
  }
  for (const auto& pm : meta->allPropertyMetas) {
    if (!pm->getter) continue;
    if (pm->isCNumber) {
      // NaN and infinity give null and are not archived.
      if (auto n = DRNumberFromProperty(model, *pm)) coder->encodeObject(n, pm->name);
      continue;
    }
    switch (pm->kind()) {
      case DRTypeKindStruct:
      case DRTypeKindUnion:
        // Struct values are archived only when the meta marks them key-value accessible and
        // archivable; a throwing key is skipped.
        if (pm->isKVCCompatible && pm->isStructAvailableForKeyedArchiver) {
          try {
            coder->encodeObject(model.valueForKey(String(pm->getter.name())), pm->name);
          } catch (const rt::Exception&) {
          }
        }
        break;
      case DRTypeKindSelector:
        if (rt::Selector s = DRGetProperty(model, *pm).selector()) coder->encodeObject(fd::box(String(s.name())), pm->name);
        break;
      case DRTypeKindObject: {
        // A proxy is archived as its target; one whose target is gone is left out.
        rt::Id value = rt::unproxied(DRGetProperty(model, *pm).object());
        if (!value) break;
        // A property without a Foundation type is archived only if its value conforms to Coding;
        // boxed values other than numbers are never archived.
        if (pm->nsType == DRFoundationKindNone && !dynamic_cast<const fd::Coding*>(value.get())) break;
        if (rt::as<fd::ValueBox>(value) && !rt::as<fd::Number>(value)) break;
        coder->encodeObject(value, pm->name);
        break;
      }
      default: break;
    }
  }
}

// Returns the model itself; nothing is decoded without a coder or for Foundation-kind models.
rt::Object& modelInitWithCoder(rt::Object& model, fd::KeyedUnarchiver* coder) {
  Ref<DRModelMeta> meta;
  if (!coder || isFoundationKindModel(model, meta)) return model;
  for (const auto& pm : meta->allPropertyMetas) {
    if (!pm->setter) continue;
    // A key that was not archived decodes as null.
    rt::Id value = coder->decodeObjectForKey(pm->name);
    if (pm->isCNumber) {
      // Only a decoded number sets a C-number property, so a missing key keeps the current value.
      if (auto n = rt::as<fd::Number>(value)) DRSetNumberProperty(model, n, *pm);
      continue;
    }
    switch (pm->kind()) {
      case DRTypeKindStruct:
      case DRTypeKindUnion:
        if (pm->isKVCCompatible && value) {
          try {
            model.setValueForKey(value, pm->name);
          } catch (const rt::Exception&) {
          }
        }
        break;
      case DRTypeKindSelector:
        if (auto s = rt::as<fd::StringObject>(value))
          DRSetProperty(model, *pm, rt::Value::ofSelector(rt::Selector::named(s->string().utf8())));
        break;
      // An object property takes whatever was decoded, so a missing key sets nil.
      case DRTypeKindObject: DRSetProperty(model, *pm, rt::Value::ofObject(value)); break;
      default: break;
    }
  }
  return model;
}

// XORs the hashes of the key-value accessible property values. Equal values cancel, so two
// properties holding equal strings contribute 0. A model with no such properties hashes by its
// address.
uint64_t modelHash(const rt::Object& model) {
  Ref<DRModelMeta> meta;
  if (isFoundationKindModel(model, meta)) return model.hash();
  uint64_t hash = 0;
  bool any = false;
  for (const auto& pm : meta->allPropertyMetas) {
    if (!pm->isKVCCompatible) continue;
    any = true;
    if (rt::Id v = rt::unproxied(model.valueForKey(String(pm->getter.name())))) hash ^= v->hash();
  }
  return any ? hash : reinterpret_cast<uintptr_t>(&model);
}

// The same object is equal; otherwise classes must match exactly, and hashes are compared before
// any property value.
bool modelIsEqual(const rt::Object& model, const rt::Id& given) {
  if (given.get() == &model) return true;
  // A proxy compares as its target; values held through proxies whose targets are gone
  // compare as absent, as they hash.
  const rt::Id other = rt::unproxied(given);
  if (!other || other->getClass() != model.getClass()) return false;
  Ref<DRModelMeta> meta;
  if (isFoundationKindModel(model, meta)) return model.isEqual(other.get());
  if (model.hash() != other->hash()) return false;
  for (const auto& pm : meta->allPropertyMetas) {
    if (!pm->isKVCCompatible) continue;
    String getter(pm->getter.name());
    rt::Id a = rt::unproxied(model.valueForKey(getter)), b = rt::unproxied(other->valueForKey(getter));
    // Identical values, both nulls included, match; a single null or an isEqual answer of false
    // ends the comparison.
    if (a == b) continue;
    if (!a || !b || !a->isEqual(b.get())) return false;
  }
  return true;
}

// --- collections -------------------------------------------------------------------------

Ref<fd::MutableArray> modelArrayWithClass(const rt::Class* cls, const rt::Id& json) {
  // Accepts an array, or JSON text or data holding one; anything else gives null.
  if (!json) return nullptr;
  auto array = rt::as<fd::Array>(json);
  if (!array) array = rt::as<fd::Array>(parseJSON(json));
  return modelArrayWithClassArray(cls, array);
}

// Non-dictionary elements and elements whose model can't be made are skipped, so the result can be
// shorter than the input.
Ref<fd::MutableArray> modelArrayWithClassArray(const rt::Class* cls, const Ref<fd::Array>& array) {
  if (!cls || !array) return nullptr;
  auto out = fd::MutableArray::create();
  for (const rt::Id& element : *array)
    if (auto d = rt::as<fd::Dictionary>(element))
      if (rt::Id m = modelWithDictionary(cls, d)) out->addObject(m);
  return out;
}

// Accepts a dictionary, or JSON text or data holding one; anything else gives null.
Ref<fd::MutableDictionary> modelDictionaryWithClass(const rt::Class* cls, const rt::Id& json) {
  if (!json) return nullptr;
  auto dictionary = rt::as<fd::Dictionary>(json);
  if (!dictionary) dictionary = rt::as<fd::Dictionary>(parseJSON(json));
  return modelDictionaryWithClassDictionary(cls, dictionary);
}

// Keeps the original keys; entries with non-string keys, non-dictionary values or failed models
// are skipped.
Ref<fd::MutableDictionary> modelDictionaryWithClassDictionary(const rt::Class* cls,
                                                              const Ref<fd::Dictionary>& dictionary) {
  if (!cls || !dictionary) return nullptr;
  auto out = fd::MutableDictionary::create();
  const fd::Dictionary::KeysAndValues entries = dictionary->keysAndValues();
  for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry) {
    if (!rt::as<fd::StringObject>(*entry)) continue;
    if (auto d = rt::as<fd::Dictionary>(entries.valueAt(entry)))
      if (rt::Id m = modelWithDictionary(cls, d)) out->setObjectForKey(m, *entry);
  }
  return out;
}

}  // namespace net
