#include "platform/foundation/serialization/KeyedArchiver.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/foundation/serialization/BinaryPropertyListWriter.h"
#include "platform/foundation/serialization/PropertyListGraph.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/IndexSet.h"
#include "platform/foundation/serialization/KeyedArchiveFormat.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"

namespace fd {

namespace {

Id newString(const String& s) { return StringObject::create(s); }

// A dictionary for a value object of class `name`.
Ref<MutableDictionary> classed(const char* name) {
  auto d = MutableDictionary::create();
  d->setObjectForKey(newString(name), box(String(archive::kClassKey)));
  return d;
}

void set(const Ref<MutableDictionary>& dict, const char* key, Id value) {
  dict->setObjectForKey(std::move(value), box(String(key)));
}

Id integer(int64_t v) { return Number::numberWithLongLong(v); }
Id data(const void* p, size_t n) { return Data::create(p, n); }

}  // namespace

void KeyedArchiver::init(bool requiringSecureCoding) {
  secure_ = requiringSecureCoding;
  top_ = MutableDictionary::create();
  current_ = top_.get();
  objects_.push_back(newString(archive::kNullMarker));
}

KeyedArchiver::~KeyedArchiver() = default;

Ref<Data> KeyedArchiver::archivedDataWithRootObject(const Id& root, bool requiringSecureCoding, Ref<Error>* error) {
  auto archiver = rt::make<KeyedArchiver>(requiringSecureCoding);
  try {
    archiver->encodeObject(root, "root");
    return archiver->encodedData();
  } catch (const rt::Exception& e) {
    setError(error, Error::create(NSCocoaErrorDomain, CoderInvalidValueError,
                                  Dictionary::withStrings({
                                      {NSLocalizedDescriptionKey,
                                       box(String("The data couldn’t be written because it isn’t in the correct format."))},
                                      {NSDebugDescriptionErrorKey, box(e.reason())},
                                  })));
    return nullptr;
  }
}

Ref<Data> KeyedArchiver::archivedDataWithRootObject(const Id& root) {
  auto archiver = rt::make<KeyedArchiver>(false);
  archiver->encodeObject(root, "root");
  return archiver->encodedData();
}

void KeyedArchiver::put(const String& key, Id value) {
  if (finished_) rt::raise(rt::InvalidArchiveOperationException, "Encoding after the archive was finished");
  current_->setObjectForKey(std::move(value), box(String(archive::storedKey(key))));
}

void KeyedArchiver::encodeObject(const Id& object, const String& key) {
  uint64_t uid = reference(object);
  put(key, PropertyListUID::create(uid));
}

void KeyedArchiver::encodeBool(bool value, const String& key) { put(key, Number::numberWithBool(value)); }

void KeyedArchiver::encodeInt32(int32_t value, const String& key) { encodeInt64(value, key); }

void KeyedArchiver::encodeInt64(int64_t value, const String& key) { put(key, integer(value)); }

void KeyedArchiver::encodeDouble(double value, const String& key) { put(key, Number::numberWithDouble(value)); }

void KeyedArchiver::encodeBytes(const void* bytes, size_t length, const String& key) {
  put(key, data(bytes, length));
}

uint64_t KeyedArchiver::reference(const Id& original) {
  if (!original) return 0;
  Id object = original;
  if (auto found = replacements_.find(original.get()); found != replacements_.end()) {
    object = found->second;
  } else if (auto d = delegate_.lock()) {
    object = d->willEncodeObject(*this, original);
    replacements_.emplace(original.get(), object);
    retained_.push_back(original);  // its address stays a valid key
  }
  if (!object) return 0;
  // The graph's depth counts however shallow the encoding runs (an object met again adds its
  // height where it is met; one still being encoded, nothing), as a reader measures it.
  auto held = [this](unsigned height) {
    if (holders_.empty()) return;
    if (height >= maxDepth_)
      rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
    heights_[holders_.back()] = std::max(heights_[holders_.back()], height);
  };
  if (auto found = uids_.find(object.get()); found != uids_.end()) {
    held(heights_[found->second]);
    return found->second;
  }

  if (depth_ >= maxDepth_)
    rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
  uint64_t uid = objects_.size();
  uids_.emplace(object.get(), uid);
  retained_.push_back(object);
  objects_.push_back(nullptr);  // filled below; references to it may be made meanwhile
  heights_.resize(objects_.size(), 0);
  holders_.push_back(uid);
  ++depth_;
  Id node;
  try {
    node = encodeNode(object.get());
    if (!node) node = encodeCustom(object.get());
  } catch (...) {
    --depth_;
    holders_.pop_back();
    objects_[uid] = newString(archive::kNullMarker);  // keeps the archiver whole
    throw;
  }
  --depth_;
  holders_.pop_back();
  objects_[uid] = node;
  held(++heights_[uid]);
  if (auto d = delegate_.lock()) d->didEncodeObject(*this, object);
  return uid;
}

// Value objects are archived here, without their own cooperation; null for anything else.
Id KeyedArchiver::encodeNode(const Object* o) {
  if (dynamic_cast<const Coding*>(o)) return nullptr;  // a class's own coding comes first
  auto refs = [this](const std::vector<Id>& items) {
    std::vector<Id> uids;
    uids.reserve(items.size());
    for (const Id& item : items) uids.push_back(PropertyListUID::create(reference(item)));
    return Array::create(std::move(uids));
  };
  auto bytes = [](const void* p, size_t n) { return data(p, n); };
  if (auto s = dynamic_cast<const MutableStringObject*>(o)) {
    auto d = classed("NSMutableString");
    set(d, "string", newString(s->string()));
    return d;
  }
  if (auto s = dynamic_cast<const StringObject*>(o)) return newString(s->string());
  if (auto n = dynamic_cast<const DecimalNumber*>(o)) {
    auto d = classed("NSDecimalNumber");
    set(d, "string", newString(n->stringValue()));
    return d;
  }
  if (auto n = dynamic_cast<const Number*>(o)) {
    if (n->isBool()) return Number::numberWithBool(n->boolValue());
    if (n->isFloatingPoint()) return Number::numberWithDouble(n->doubleValue());
    if (n->isUnsigned() && n->unsignedLongLongValue() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      auto d = classed("NSNumber");
      set(d, "unsigned", Number::numberWithUnsignedLongLong(n->unsignedLongLongValue()));
      return d;
    }
    return integer(n->integerValue());
  }
  if (auto v = dynamic_cast<const ValueBox*>(o)) {
    auto d = classed("NSValue");
    set(d, "type", newString(String(std::string(v->objCType()))));
    set(d, "bytes", bytes(v->bytes().data(), v->bytes().size()));
    return d;
  }
  if (auto data = dynamic_cast<const MutableData*>(o)) {
    auto d = classed("NSMutableData");
    set(d, "bytes", bytes(data->bytes(), data->length()));
    return d;
  }
  if (auto data = dynamic_cast<const Data*>(o)) return bytes(data->bytes(), data->length());
  if (auto date = dynamic_cast<const Date*>(o)) {
    auto d = classed("NSDate");
    set(d, "time", Number::numberWithDouble(date->timeIntervalSinceReferenceDate()));
    return d;
  }
  if (dynamic_cast<const Null*>(o)) return classed("NSNull");
  if (auto a = dynamic_cast<const Array*>(o)) {
    auto d = classed(dynamic_cast<const MutableArray*>(o) ? "NSMutableArray" : "NSArray");
    set(d, "items", refs(a->objects()));
    return d;
  }
  if (auto dict = dynamic_cast<const Dictionary*>(o)) {
    auto d = classed(dynamic_cast<const MutableDictionary*>(o) ? "NSMutableDictionary" : "NSDictionary");
    const Dictionary::KeysAndValues entries = dict->keysAndValues();
    set(d, "keys", refs(entries.keys));
    set(d, "values", refs(entries.values));
    return d;
  }
  if (auto s = dynamic_cast<const Set*>(o)) {
    auto d = classed(dynamic_cast<const MutableSet*>(o) ? "NSMutableSet" : "NSSet");
    set(d, "items", refs(s->objects()));
    return d;
  }
  if (auto url = dynamic_cast<const URL*>(o)) {
    auto d = classed("NSURL");
    set(d, "relative", newString(url->relativeString()));
    if (url->baseURL()) {
      uint64_t base = reference(url->baseURL());
      set(d, "base", PropertyListUID::create(base));
    }
    return d;
  }
  if (auto indexes = dynamic_cast<const IndexSet*>(o)) {
    auto d = classed(dynamic_cast<const MutableIndexSet*>(o) ? "NSMutableIndexSet" : "NSIndexSet");
    std::vector<Id> ranges;
    for (Range r : indexes->ranges()) {
      ranges.push_back(Number::numberWithUnsignedLongLong(r.location));
      ranges.push_back(Number::numberWithUnsignedLongLong(r.length));
    }
    set(d, "ranges", Array::create(std::move(ranges)));
    return d;
  }
  if (auto error = dynamic_cast<const Error*>(o)) {
    auto d = classed("NSError");
    set(d, "domain", newString(error->domain()));
    set(d, "code", integer(error->code()));
    uint64_t info = reference(error->userInfo());
    set(d, "userInfo", PropertyListUID::create(info));
    return d;
  }
  return nullptr;
}

Id KeyedArchiver::encodeCustom(const Object* o) {
  auto coding = dynamic_cast<const Coding*>(o);
  const Class* cls = o->getClass();
  // A proxy whose target is gone answers no class, so nothing could decode it again.
  if (!cls)
    rt::raise(rt::InvalidArgumentException,
              String::format("cannot archive instance %p: it has no class%s", static_cast<const void*>(o),
                             o->isProxy() ? " (a proxy whose target is gone)" : ""));
  if (!coding)
    rt::raise(rt::InvalidArgumentException,
              String::format("-[%@ encodeWithCoder:]: unrecognized selector sent to instance %p", cls->name(),
                             static_cast<const void*>(o)));
  if (secure_ && !supportsSecureCoding(cls))
    rt::raise(rt::InvalidArchiveOperationException,
              String::format("This archiver requires secure coding, and class '%@' does not support it", cls->name()));
  Ref<MutableDictionary> d = classed(cls->cName());
  MutableDictionary* outer = current_;
  current_ = d.get();
  try {
    coding->encodeWithCoder(*this);
  } catch (...) {
    current_ = outer;
    throw;
  }
  current_ = outer;
  return d;
}

void KeyedArchiver::finishEncoding() {
  if (finished_) return;
  auto root = MutableDictionary::create();
  set(root, archive::kFormatKey, newString(archive::kFormatName));
  set(root, archive::kVersionKey, integer(archive::kVersion));
  set(root, archive::kTopKey, top_);
  set(root, archive::kObjectsKey, Array::create(std::move(objects_)));
  finished_ = true;
  top_ = nullptr;
  current_ = nullptr;
  objects_.clear();
  PropertyListGraph graph;
  if (!graph.build(root, PropertyListBinaryFormat))
    rt::raise(rt::InvalidArchiveOperationException, String("The archive cannot be written: " + graph.problem()));
  data_ = Data::create(writeBinaryPropertyList(graph));
}

Ref<Data> KeyedArchiver::encodedData() {
  finishEncoding();
  return data_;
}

RT_IMPLEMENT_PLATFORM(KeyedArchiver) {}

}  // namespace fd
