#include "platform/foundation/serialization/KeyedArchiver.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/foundation/serialization/BinaryPropertyListWriter.h"
#include "platform/foundation/serialization/PropertyListGraph.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/StackRoom.h"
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

void set(const Ref<MutableDictionary>& dict, const Id& key, Id value) { dict->setObjectForKey(std::move(value), key); }

Id integer(int64_t v) { return Number::numberWithLongLong(v); }
Id data(const void* p, size_t n) { return Data::create(p, n); }

// Contents from this size on are kept apart in the list even when equal: a reader makes one
// object of a large value however many objects of the archive name it, but these it makes
// again for each object, as the object's own.
constexpr size_t kApartBytes = 64;

// A height being measured: its object is reached again before its own are measured.
constexpr uint32_t kMeasuring = std::numeric_limits<uint32_t>::max();

[[noreturn]] void tooDeep() {
  rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
}

}  // namespace

void KeyedArchiver::init(bool requiringSecureCoding) {
  secure_ = requiringSecureCoding;
  top_ = MutableDictionary::create();
  classKey_ = newString(archive::kClassKey);
  objects_.push_back(newString(archive::kNullMarker));
  sources_.push_back(nullptr);
  namedFrom_.push_back(0);
  namedCount_.push_back(0);
  heights_.push_back(0);
  classes_.push_back(false);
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

const Id& KeyedArchiver::name(const String& text) {
  auto found = names_.find(text);
  if (found == names_.end()) found = names_.emplace(text, newString(text)).first;
  return found->second;
}

const Id& KeyedArchiver::className(const char* cName) {
  auto found = classNames_.find(cName);
  if (found == classNames_.end()) found = classNames_.emplace(cName, name(String(cName))).first;
  return found->second;
}

Ref<MutableDictionary> KeyedArchiver::classed(const char* cName) {
  auto node = MutableDictionary::create();
  node->setObjectForKey(className(cName), classKey_);
  return node;
}

void KeyedArchiver::put(const String& key, Id value) {
  if (finished_) rt::raise(rt::InvalidArchiveOperationException, "Encoding after the archive was finished");
  const bool escaped = key.length() > 0 && key[0] == u'$';
  const Id& stored = escaped ? name(String(archive::storedKey(key))) : name(key);
  if (!inClass_) {
    top_->setObjectForKey(std::move(value), stored);
    return;
  }
  // A key encoded again keeps its last value. Keys are one object per text, so a class's few
  // keys are told apart by identity; one that encodes many is indexed.
  constexpr size_t kScanned = 32;
  if (nodeKeys_.size() <= kScanned) {
    for (size_t i = 0; i < nodeKeys_.size(); ++i)
      if (nodeKeys_[i] == stored) {
        nodeValues_[i] = std::move(value);
        return;
      }
  } else {
    if (nodeIndex_.empty())
      for (size_t i = 0; i < nodeKeys_.size(); ++i) nodeIndex_.emplace(nodeKeys_[i].get(), i);
    if (auto found = nodeIndex_.find(stored.get()); found != nodeIndex_.end()) {
      nodeValues_[found->second] = std::move(value);
      return;
    }
    nodeIndex_.emplace(stored.get(), nodeKeys_.size());
  }
  nodeKeys_.push_back(stored);
  nodeValues_.push_back(std::move(value));
}

Id KeyedArchiver::uidObject(uint64_t uid) {
  if (uid >= uidObjects_.size()) uidObjects_.resize(std::max<size_t>(uid + 1, objects_.size()));
  Id& made = uidObjects_[uid];
  if (!made) made = PropertyListUID::create(uid);
  return made;
}

void KeyedArchiver::encodeObject(const Id& object, const String& key) {
  if (finished_) rt::raise(rt::InvalidArchiveOperationException, "Encoding after the archive was finished");
  if (draining_) {
    put(key, uidObject(reference(object)));
    return;
  }
  // A top-level object: it and everything it names are written here, one after another.
  const uint64_t first = objects_.size();
  const uint64_t uid = reference(object);
  drain();
  measureHeights(uid, first);
  put(key, uidObject(uid));
}

void KeyedArchiver::encodeBool(bool value, const String& key) { put(key, Number::numberWithBool(value)); }

void KeyedArchiver::encodeInt32(int32_t value, const String& key) { encodeInt64(value, key); }

void KeyedArchiver::encodeInt64(int64_t value, const String& key) { put(key, integer(value)); }

void KeyedArchiver::encodeDouble(double value, const String& key) { put(key, Number::numberWithDouble(value)); }

void KeyedArchiver::encodeBytes(const void* bytes, size_t length, const String& key) {
  put(key, apart(data(bytes, length)));
}

Id KeyedArchiver::apart(Id leaf) {
  size_t size = 0;
  if (auto s = dynamic_cast<const StringObject*>(leaf.get())) size = s->string().length();
  else if (auto d = dynamic_cast<const Data*>(leaf.get())) size = d->length();
  if (size >= kApartBytes) apart_.insert(leaf.get());
  return leaf;
}

Id KeyedArchiver::substitute(const Id& original) {
  if (!original) return nullptr;
  if (auto found = replacements_.find(original.get()); found != replacements_.end()) return found->second;
  auto d = delegate_.lock();
  if (!d) return original;
  Id object = d->willEncodeObject(*this, original);
  replacements_.emplace(original.get(), object);
  retained_.push_back(original);  // its address stays a valid key
  return object;
}

uint64_t KeyedArchiver::reference(const Id& original) {
  if (!original) return 0;
  const bool asked = !replacements_.empty() || !delegate_.expired();
  Id replaced = asked ? substitute(original) : nullptr;
  const Id& object = asked ? replaced : original;
  if (!object) return 0;
  uint64_t uid = uids_.find(object.get());
  if (uid == ObjectNumbers::kNone) uid = number(object);
  if (writing_) named_.push_back(uid);
  return uid;
}

uint64_t KeyedArchiver::number(const Id& object) {
  const uint64_t uid = objects_.size();
  uids_.insert(object.get(), uid);
  sources_.push_back(object);
  objects_.push_back(nullptr);  // filled once written; references to it may be made meanwhile
  namedFrom_.push_back(0);
  namedCount_.push_back(0);
  heights_.push_back(0);
  classes_.push_back(false);
  Id node;
  try {
    node = encodeNode(object);
  } catch (...) {
    objects_[uid] = newString(archive::kNullMarker);  // keeps the archiver whole
    throw;
  }
  if (!node) {
    pending_.push_back({uid, depth_ + 1});
    return uid;
  }
  objects_[uid] = std::move(node);
  heights_[uid] = 1;
  if (auto d = delegate_.lock()) d->didEncodeObject(*this, object);
  return uid;
}

void KeyedArchiver::drain() {
  if (pending_.empty()) return;
  draining_ = true;
  try {
    // Classes' own encodings run here, one at a time, with room on the stack for them.
    detail::withStackRoom([this] {
      while (!pending_.empty()) {
        const Pending next = pending_.back();
        pending_.pop_back();
        const size_t mark = pending_.size();
        write(next);
        // What it named goes next, first named first, as a walk from it would meet them.
        std::reverse(pending_.begin() + static_cast<ptrdiff_t>(mark), pending_.end());
      }
    });
  } catch (...) {
    // Whatever was numbered stays listed, as nil, so that the archiver stays whole.
    if (writing_ && !objects_[writing_]) objects_[writing_] = newString(archive::kNullMarker);
    for (const Pending& p : pending_) objects_[p.uid] = newString(archive::kNullMarker);
    pending_.clear();
    writing_ = 0;
    depth_ = 0;
    draining_ = false;
    throw;
  }
  writing_ = 0;
  depth_ = 0;
  draining_ = false;
}

void KeyedArchiver::write(const Pending& next) {
  const uint64_t uid = next.uid;
  writing_ = uid;
  depth_ = next.level;
  namedFrom_[uid] = named_.size();
  const Object* o = sources_[uid].get();
  if (!encodeContainer(o, uid)) {
    classes_[uid] = true;
    objects_[uid] = encodeCustom(o);
  }
  namedCount_[uid] = static_cast<uint32_t>(named_.size() - namedFrom_[uid]);
  if (auto d = delegate_.lock()) d->didEncodeObject(*this, sources_[uid]);
}

bool KeyedArchiver::encodeContainer(const Object* o, uint64_t uid) {
  if (dynamic_cast<const Coding*>(o)) return false;  // a class's own coding comes first
  // A delegate's code runs as members are met, and may change what holds them: it is walked
  // from a copy then.
  const bool copy = !delegate_.expired();
  auto uids = [this, copy](const auto& members) {
    std::vector<Id> named;
    named.reserve(members.size());
    if (copy) {
      std::vector<Id> taken;
      taken.reserve(members.size());
      for (const Id& member : members) taken.push_back(member);
      for (const Id& member : taken) named.push_back(uidObject(reference(member)));
    } else {
      for (const Id& member : members) named.push_back(uidObject(reference(member)));
    }
    return Array::create(std::move(named));
  };
  Id node;
  if (auto a = dynamic_cast<const Array*>(o)) {
    const char* cls = dynamic_cast<const MutableArray*>(o) ? "NSMutableArray" : "NSArray";
    node = Dictionary::createWithKeysOf(itemsModel(), {className(cls), uids(a->objects())});
  } else if (auto dict = dynamic_cast<const Dictionary*>(o)) {
    const char* cls = dynamic_cast<const MutableDictionary*>(o) ? "NSMutableDictionary" : "NSDictionary";
    const Dictionary::KeysAndValues entries = dict->keysAndValues();
    // Every key is numbered before any value.
    Id keys = uids(entries.keys);
    node = Dictionary::createWithKeysOf(keysAndValuesModel(), {className(cls), std::move(keys), uids(entries.values)});
  } else if (auto s = dynamic_cast<const Set*>(o)) {
    const char* cls = dynamic_cast<const MutableSet*>(o) ? "NSMutableSet" : "NSSet";
    node = Dictionary::createWithKeysOf(itemsModel(), {className(cls), uids(s->objects())});
  } else if (auto url = dynamic_cast<const URL*>(o)) {
    auto d = classed("NSURL");
    set(d, name("relative"), apart(newString(url->relativeString())));
    if (url->baseURL()) set(d, name("base"), uidObject(reference(url->baseURL())));
    node = d;
  } else if (auto error = dynamic_cast<const Error*>(o)) {
    auto d = classed("NSError");
    set(d, name("domain"), apart(newString(error->domain())));
    set(d, name("code"), integer(error->code()));
    set(d, name("userInfo"), uidObject(reference(error->userInfo())));
    node = d;
  } else {
    return false;
  }
  objects_[uid] = std::move(node);
  return true;
}

const Dictionary& KeyedArchiver::itemsModel() {
  if (!itemsModel_) itemsModel_ = Dictionary::create({{classKey_, classKey_}, {name("items"), classKey_}});
  return *itemsModel_;
}

const Dictionary& KeyedArchiver::keysAndValuesModel() {
  if (!keysAndValuesModel_)
    keysAndValuesModel_ =
        Dictionary::create({{classKey_, classKey_}, {name("keys"), classKey_}, {name("values"), classKey_}});
  return *keysAndValuesModel_;
}

// Value objects are archived here, without their own cooperation; null for anything else.
Id KeyedArchiver::encodeNode(const Id& object) {
  const Object* o = object.get();
  if (dynamic_cast<const Coding*>(o)) return nullptr;  // a class's own coding comes first
  auto bytes = [this](const void* p, size_t n) { return apart(data(p, n)); };
  if (auto s = dynamic_cast<const MutableStringObject*>(o)) {
    auto d = classed("NSMutableString");
    set(d, name("string"), apart(newString(s->string())));
    return d;
  }
  // Immutable values are their own nodes: nothing changes them while the archive is written.
  if (dynamic_cast<const StringObject*>(o)) return object;
  if (auto n = dynamic_cast<const DecimalNumber*>(o)) {
    auto d = classed("NSDecimalNumber");
    set(d, name("string"), apart(newString(n->stringValue())));
    return d;
  }
  if (auto n = dynamic_cast<const Number*>(o)) {
    if (n->isUnsigned() && n->unsignedLongLongValue() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      auto d = classed("NSNumber");
      set(d, name("unsigned"), Number::numberWithUnsignedLongLong(n->unsignedLongLongValue()));
      return d;
    }
    return object;
  }
  if (auto v = dynamic_cast<const ValueBox*>(o)) {
    auto d = classed("NSValue");
    set(d, name("type"), newString(String(std::string(v->objCType()))));
    set(d, name("bytes"), bytes(v->bytes().data(), v->bytes().size()));
    return d;
  }
  if (auto data = dynamic_cast<const MutableData*>(o)) {
    auto d = classed("NSMutableData");
    set(d, name("bytes"), bytes(data->bytes(), data->length()));
    return d;
  }
  if (dynamic_cast<const Data*>(o)) return object;
  if (auto date = dynamic_cast<const Date*>(o)) {
    auto d = classed("NSDate");
    set(d, name("time"), Number::numberWithDouble(date->timeIntervalSinceReferenceDate()));
    return d;
  }
  if (dynamic_cast<const Null*>(o)) return classed("NSNull");
  if (auto indexes = dynamic_cast<const IndexSet*>(o)) {
    auto d = classed(dynamic_cast<const MutableIndexSet*>(o) ? "NSMutableIndexSet" : "NSIndexSet");
    std::vector<Id> ranges;
    for (Range r : indexes->ranges()) {
      ranges.push_back(Number::numberWithUnsignedLongLong(r.location));
      ranges.push_back(Number::numberWithUnsignedLongLong(r.length));
    }
    set(d, name("ranges"), Array::create(std::move(ranges)));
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
  struct Restore {
    KeyedArchiver& a;
    ~Restore() {
      a.inClass_ = false;
      a.nodeKeys_.clear();
      a.nodeValues_.clear();
      a.nodeIndex_.clear();
    }
  } restore{*this};
  inClass_ = true;
  nodeKeys_.push_back(classKey_);
  nodeValues_.push_back(className(cls->cName()));
  // What it encodes under its keys lands in its node; the objects it names are only numbered
  // here and written after it.
  coding->encodeWithCoder(*this);
  return classNode(cls);
}

Id KeyedArchiver::classNode(const Class* cls) {
  // Instances of a class mostly encode the same keys in the same order: their nodes share the
  // key table of the first.
  Ref<Dictionary>& model = classModels_[cls];
  if (model && model->count() == nodeKeys_.size()) {
    const Listing keys = model->keys();
    bool same = true;
    size_t i = 0;
    for (auto key = keys.begin(); key != keys.end() && same; ++key) same = *key == nodeKeys_[i++];
    if (same) return Dictionary::createWithKeysOf(*model, std::move(nodeValues_));
  }
  std::vector<Dictionary::Entry> entries;
  entries.reserve(nodeKeys_.size());
  for (size_t i = 0; i < nodeKeys_.size(); ++i) entries.emplace_back(nodeKeys_[i], std::move(nodeValues_[i]));
  model = Dictionary::create(std::move(entries));
  return model;
}

void KeyedArchiver::measureHeights(uint64_t root, uint64_t first) {
  if (root < first || heights_[root]) return;
  // Depth first from the top-level object, through what each object named in the order it
  // named them, as a reader makes them: an object reached again before its own are measured
  // (a loop) counts nothing there.
  struct Step {
    uint64_t uid;
    uint32_t next = 0;
    uint32_t tallest = 0;
  };
  std::vector<Step> walk;
  auto refuse = [&] {
    for (const Step& s : walk) heights_[s.uid] = 0;
    tooDeep();
  };
  // A reader decodes the classes on one way down one inside the other, and holds them to a
  // million.
  size_t classes = 0;
  auto enter = [&](uint64_t uid) {
    heights_[uid] = kMeasuring;
    walk.push_back({uid});
    if (classes_[uid] && ++classes > archive::kMaxClassNesting) refuse();
  };
  enter(root);
  while (!walk.empty()) {
    Step& step = walk.back();
    if (step.next < namedCount_[step.uid]) {
      const uint64_t named = named_[namedFrom_[step.uid] + step.next++];
      const uint32_t height = heights_[named];
      if (height == 0) {
        enter(named);
      } else if (height != kMeasuring) {
        if (height >= maxDepth_) refuse();
        step.tallest = std::max(step.tallest, height);
      }
      continue;
    }
    const uint32_t height = step.tallest + 1;
    heights_[step.uid] = height;
    if (classes_[step.uid]) --classes;
    walk.pop_back();
    if (walk.empty()) break;
    if (height >= maxDepth_) refuse();
    walk.back().tallest = std::max(walk.back().tallest, height);
  }
}

void KeyedArchiver::finishEncoding() {
  if (finished_) return;
  auto root = MutableDictionary::create();
  set(root, name(archive::kFormatKey), newString(archive::kFormatName));
  set(root, name(archive::kVersionKey), integer(archive::kVersion));
  set(root, name(archive::kTopKey), top_);
  set(root, name(archive::kObjectsKey), Array::create(std::move(objects_)));
  finished_ = true;
  top_ = nullptr;
  classModels_ = {};
  objects_.clear();
  // What numbering and measuring needed goes before the archive is laid out.
  uids_ = {};
  named_ = {};
  namedFrom_ = {};
  namedCount_ = {};
  heights_ = {};
  classes_ = {};
  uidObjects_ = {};
  PropertyListGraph graph;
  if (!graph.build(root, PropertyListBinaryFormat))
    rt::raise(rt::InvalidArchiveOperationException, String("The archive cannot be written: " + graph.problem()));
  data_ = Data::create(writeBinaryPropertyList(graph, &apart_));
  apart_.clear();
}

Ref<Data> KeyedArchiver::encodedData() {
  finishEncoding();
  return data_;
}

RT_IMPLEMENT_PLATFORM(KeyedArchiver) {}

}  // namespace fd
