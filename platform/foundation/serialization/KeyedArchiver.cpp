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

// Contents from this size on are kept apart in the list even when equal: a reader makes one
// object of a large value however many objects of the archive name it, but these it makes
// again for each object, as the object's own.
constexpr size_t kApartBytes = 64;

}  // namespace

// A value that names other objects (an array, set or dictionary; a URL's base, an error's
// user info), its members numbered one by one.
struct KeyedArchiver::Frame {
  enum Kind : uint8_t { Items, KeysAndValues, Base, UserInfo };
  uint64_t uid = 0;
  Id object;
  Ref<MutableDictionary> node;  // its coded values
  Kind kind = Items;
  std::vector<Id> members;      // to number, in order
  size_t next = 0;
  std::vector<Id> uids;         // the numbers of those numbered so far
  uint32_t height = 0;          // the tallest object it holds so far
};

void KeyedArchiver::init(bool requiringSecureCoding) {
  secure_ = requiringSecureCoding;
  top_ = MutableDictionary::create();
  current_ = top_.get();
  objects_.push_back(newString(archive::kNullMarker));
  heights_.push_back(0);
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

void KeyedArchiver::countHeight(uint32_t& holder, uint64_t uid) const {
  const uint32_t height = heights_[uid];
  if (height >= maxDepth_) rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
  holder = std::max(holder, height);
}

uint64_t KeyedArchiver::reference(const Id& original) {
  Id object = substitute(original);
  if (!object) return 0;
  auto found = uids_.find(object.get());
  const uint64_t uid = found != uids_.end() ? found->second : encodeNew(object);
  // The graph's height counts however shallow the encoding runs, as a reader measures it: an
  // object met again adds its height where it is met (one still being encoded, what it has).
  if (!classHolders_.empty()) countHeight(heights_[classHolders_.back()], uid);
  return uid;
}

uint64_t KeyedArchiver::encodeNew(const Id& object) {
  auto number = [this](const Id& o) {
    const uint64_t uid = objects_.size();
    uids_.emplace(o.get(), uid);
    retained_.push_back(o);
    objects_.push_back(nullptr);  // filled once written; references to it may be made meanwhile
    heights_.push_back(0);
    return uid;
  };
  // An object that names no others through a frame: a value, or a class's own coding.
  auto write = [this](uint64_t uid, const Id& o) {
    try {
      Id node = encodeNode(o.get());
      heights_[uid] = 1;
      objects_[uid] = node ? node : encodeCustom(o.get(), uid);
    } catch (...) {
      objects_[uid] = newString(archive::kNullMarker);  // keeps the archiver whole
      throw;
    }
    if (auto d = delegate_.lock()) d->didEncodeObject(*this, o);
  };
  const uint64_t first = number(object);
  std::vector<Frame> frames;
  if (!startFrame(frames, first, object.get())) {
    write(first, object);
    return first;
  }
  try {
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next < f.members.size()) {
        Id member = substitute(f.members[f.next++]);
        uint64_t uid = 0;
        bool isNew = false;
        if (member) {
          if (auto found = uids_.find(member.get()); found != uids_.end()) {
            uid = found->second;
          } else {
            uid = number(member);
            isNew = true;
          }
        }
        f.uids.push_back(PropertyListUID::create(uid));
        if (isNew && startFrame(frames, uid, member.get())) continue;  // its height counts once it is written
        if (isNew) write(uid, member);
        if (uid) countHeight(frames.back().height, uid);
        continue;
      }
      Frame done = std::move(frames.back());
      frames.pop_back();
      --depth_;
      heights_[done.uid] = done.height + 1;
      if (!frames.empty()) countHeight(frames.back().height, done.uid);
      switch (done.kind) {
        case Frame::Items: set(done.node, "items", Array::create(std::move(done.uids))); break;
        case Frame::KeysAndValues: {
          const auto half = static_cast<ptrdiff_t>(done.uids.size() / 2);
          set(done.node, "keys", Array::create(std::vector<Id>(done.uids.begin(), done.uids.begin() + half)));
          set(done.node, "values", Array::create(std::vector<Id>(done.uids.begin() + half, done.uids.end())));
          break;
        }
        case Frame::Base:
          if (!done.uids.empty()) set(done.node, "base", done.uids[0]);
          break;
        case Frame::UserInfo: set(done.node, "userInfo", done.uids[0]); break;
      }
      objects_[done.uid] = done.node;
      if (auto d = delegate_.lock()) d->didEncodeObject(*this, done.object);
    }
  } catch (...) {
    for (const Frame& f : frames) objects_[f.uid] = newString(archive::kNullMarker);
    depth_ -= static_cast<unsigned>(frames.size());
    throw;
  }
  return first;
}

bool KeyedArchiver::startFrame(std::vector<Frame>& frames, uint64_t uid, const Object* o) {
  if (dynamic_cast<const Coding*>(o)) return false;  // a class's own coding comes first
  Frame f;
  f.uid = uid;
  f.object = std::const_pointer_cast<Object>(o->self());
  if (auto a = dynamic_cast<const Array*>(o)) {
    f.node = classed(dynamic_cast<const MutableArray*>(o) ? "NSMutableArray" : "NSArray");
    f.members = a->objects();
  } else if (auto dict = dynamic_cast<const Dictionary*>(o)) {
    f.node = classed(dynamic_cast<const MutableDictionary*>(o) ? "NSMutableDictionary" : "NSDictionary");
    Dictionary::KeysAndValues entries = dict->keysAndValues();
    f.members.reserve(2 * entries.size());
    f.members.insert(f.members.end(), entries.keys.begin(), entries.keys.end());
    f.members.insert(f.members.end(), entries.values.begin(), entries.values.end());
    f.kind = Frame::KeysAndValues;
  } else if (auto s = dynamic_cast<const Set*>(o)) {
    f.node = classed(dynamic_cast<const MutableSet*>(o) ? "NSMutableSet" : "NSSet");
    f.members = s->objects();
  } else if (auto url = dynamic_cast<const URL*>(o)) {
    f.node = classed("NSURL");
    set(f.node, "relative", apart(newString(url->relativeString())));
    if (url->baseURL()) f.members.push_back(url->baseURL());
    f.kind = Frame::Base;
  } else if (auto error = dynamic_cast<const Error*>(o)) {
    f.node = classed("NSError");
    set(f.node, "domain", apart(newString(error->domain())));
    set(f.node, "code", integer(error->code()));
    f.members.push_back(error->userInfo());
    f.kind = Frame::UserInfo;
  } else {
    return false;
  }
  if (depth_ >= maxDepth_) rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
  f.uids.reserve(f.members.size());
  frames.push_back(std::move(f));
  ++depth_;
  return true;
}

// Value objects are archived here, without their own cooperation; null for anything else.
Id KeyedArchiver::encodeNode(const Object* o) {
  if (dynamic_cast<const Coding*>(o)) return nullptr;  // a class's own coding comes first
  auto bytes = [this](const void* p, size_t n) { return apart(data(p, n)); };
  if (auto s = dynamic_cast<const MutableStringObject*>(o)) {
    auto d = classed("NSMutableString");
    set(d, "string", apart(newString(s->string())));
    return d;
  }
  if (auto s = dynamic_cast<const StringObject*>(o)) return newString(s->string());
  if (auto n = dynamic_cast<const DecimalNumber*>(o)) {
    auto d = classed("NSDecimalNumber");
    set(d, "string", apart(newString(n->stringValue())));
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
  if (auto data = dynamic_cast<const Data*>(o)) return Data::create(data->bytes(), data->length());
  if (auto date = dynamic_cast<const Date*>(o)) {
    auto d = classed("NSDate");
    set(d, "time", Number::numberWithDouble(date->timeIntervalSinceReferenceDate()));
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
    set(d, "ranges", Array::create(std::move(ranges)));
    return d;
  }
  return nullptr;
}

Id KeyedArchiver::encodeCustom(const Object* o, uint64_t uid) {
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
  // Each class encoding inside another takes stack of its own: only a chain of objects that
  // each encode the next nests this way.
  if (depth_ >= maxDepth_ || classHolders_.size() >= archive::kMaxClassNesting)
    rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
  Ref<MutableDictionary> d = classed(cls->cName());
  struct Nesting {
    KeyedArchiver& a;
    MutableDictionary* outer;
    ~Nesting() {
      a.current_ = outer;
      --a.depth_;
      a.classHolders_.pop_back();
    }
  } nesting{*this, current_};
  current_ = d.get();
  ++depth_;
  classHolders_.push_back(uid);
  heights_[uid] = 0;
  detail::withStackRoom([&] { coding->encodeWithCoder(*this); });
  ++heights_[uid];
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
  data_ = Data::create(writeBinaryPropertyList(graph, &apart_));
  apart_.clear();
}

Ref<Data> KeyedArchiver::encodedData() {
  finishEncoding();
  return data_;
}

RT_IMPLEMENT_PLATFORM(KeyedArchiver) {}

}  // namespace fd
