#include "platform/foundation/serialization/KeyedArchiver.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/foundation/serialization/BinaryPropertyListWriter.h"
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

using Kind = KeyedArchiveList::Kind;

Id newString(const String& s) { return StringObject::create(s); }
Id integer(int64_t v) { return Number::numberWithLongLong(v); }

// Contents from this size on are kept apart in the list even when equal: a reader makes one
// object of a large value however many objects of the archive name it, but these it makes
// again for each object, as the object's own.
constexpr size_t kApartBytes = 64;

// A height being measured: its object is reached again before its own are measured.
constexpr uint32_t kMeasuring = std::numeric_limits<uint32_t>::max();

// Members up to this many are told apart by a scan; more are indexed.
constexpr size_t kScannedKeys = 32;

[[noreturn]] void tooDeep() {
  rt::raise(rt::InvalidArchiveOperationException, "Object graph nested too deeply to archive");
}

[[noreturn]] void nilMember(const char* cName, const char* members) {
  rt::raise(rt::InvalidArchiveOperationException,
            String::format("%s cannot hold nil: the archiver's delegate replaced one of its %s with nil", cName,
                           members));
}

}  // namespace

bool KeyedArchiver::Members::put(const Object* key, const Node& value, Node* replaced) {
  auto replace = [&](Node& stored) {
    if (replaced) *replaced = stored;
    stored = value;
    return true;
  };
  if (keys.size() <= kScannedKeys) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return replace(values[i]);
  } else {
    if (index.empty())
      for (size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i], i);
    if (auto found = index.find(key); found != index.end()) return replace(values[found->second]);
    index.emplace(key, keys.size());
  }
  keys.push_back(key);
  values.push_back(value);
  return false;
}

void KeyedArchiver::Members::undo(const Object* key, const Node* replaced) {
  if (replaced) {
    // Past a few keys the index is there, but for the put that went past them.
    const auto found = index.find(key);
    const auto at = found != index.end() ? keys.begin() + static_cast<ptrdiff_t>(found->second)
                                         : std::find(keys.begin(), keys.end(), key);
    values[static_cast<size_t>(at - keys.begin())] = *replaced;
    return;
  }
  // Puts are undone last first, so a key it added is the last.
  keys.pop_back();
  values.pop_back();
  if (keys.size() <= kScannedKeys) index.clear();
  else if (!index.empty()) index.erase(key);
}

void KeyedArchiver::Members::clear() {
  keys.clear();
  values.clear();
  index.clear();
}

void KeyedArchiver::Tables::empty() {
  detail::emptyKeepingRoom(sources);
  emptyNumbering();
  list.empty();
  detail::emptyKeepingRoom(nodes);
  detail::emptyKeepingRoom(children);
}

void KeyedArchiver::Tables::emptyNumbering() {
  uids.empty();
  detail::emptyKeepingRoom(pending);
  detail::emptyKeepingRoom(named);
  detail::emptyKeepingRoom(namedFrom);
  detail::emptyKeepingRoom(namedCount);
  detail::emptyKeepingRoom(heights);
  detail::emptyKeepingRoom(classes);
  detail::emptyKeepingRoom(members);
}

void KeyedArchiver::init(bool requiringSecureCoding) {
  secure_ = requiringSecureCoding;
  tables_ = std::make_unique<detail::Scratch<Tables>>();
  classKey_ = name(archive::kClassKey);
  nullMarker_ = newString(archive::kNullMarker);
  Tables& t = **tables_;
  t.sources.push_back(nullptr);
  t.namedFrom.push_back(0);
  t.namedCount.push_back(0);
  t.heights.push_back(0);
  t.classes.push_back(false);
  objectCount_ = 1;
  keepNull(0);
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

void KeyedArchiver::put(const String& key, const Node& value) {
  if (finished_) rt::raise(rt::InvalidArchiveOperationException, "Encoding after the archive was finished");
  const bool escaped = key.length() > 0 && key[0] == u'$';
  const Id& stored = escaped ? name(String(archive::storedKey(key))) : name(key);
  if (!zeroKey_) zeroKey_ = std::find(key.data(), key.data() + key.length(), u'\0') != key.data() + key.length();
  if (inClass_) {
    node_.put(stored.get(), value);
  } else if (!encoding_) {
    top_.put(stored.get(), value);
  } else {
    TopPut undo{stored.get(), false, {}};
    undo.replaced = top_.put(stored.get(), value, &undo.before);
    topPuts_.push_back(undo);
  }
}

KeyedArchiver::Node KeyedArchiver::made(Id value, Kind kind) {
  const Node node = KeyedArchiveList::leaf(value.get(), kind);
  made_.push_back(std::move(value));
  return node;
}

KeyedArchiver::Node KeyedArchiver::apart(Id value, Kind kind, size_t size) {
  Node node = made(std::move(value), kind);
  node.apart = size >= kApartBytes;
  return node;
}

void KeyedArchiver::encodeObject(const Id& object, const String& key) {
  if (finished_) rt::raise(rt::InvalidArchiveOperationException, "Encoding after the archive was finished");
  if (draining_) {
    put(key, KeyedArchiveList::uid(reference(object)));
    return;
  }
  // A top-level object: it and everything it names are written here, one after another. Should
  // any of it raise, all of it is forgotten: an object it met is numbered afresh when met again,
  // and written whole or refused again, never named by a UID whose node was not written.
  const Mark mark = marked();
  ++encoding_;
  uint64_t uid = 0;
  try {
    uid = reference(object);
    drain();
    measureHeights(uid, mark.objects);
  } catch (...) {
    rollBack(mark);
    if (--encoding_ == 0) topPuts_.clear();
    throw;
  }
  if (--encoding_ == 0) topPuts_.clear();
  put(key, KeyedArchiveList::uid(uid));
}

KeyedArchiver::Mark KeyedArchiver::marked() const {
  const Tables& t = **tables_;
  return {objectCount_, t.named.size(), t.pending.size(), made_.size(), topPuts_.size(), t.list.mark(), zeroKey_};
}

void KeyedArchiver::rollBack(const Mark& mark) {
  Tables& t = **tables_;
  for (uint64_t uid = objectCount_; uid-- > mark.objects;) t.uids.erase(t.sources[uid].get());
  objectCount_ = mark.objects;
  t.sources.resize(mark.objects);
  t.namedFrom.resize(mark.objects);
  t.namedCount.resize(mark.objects);
  t.heights.resize(mark.objects);
  t.classes.resize(mark.objects);
  t.named.resize(mark.named);
  t.pending.resize(mark.pending);
  t.list.rollBack(mark.list, mark.objects);
  for (; topPuts_.size() > mark.topPuts; topPuts_.pop_back()) {
    const TopPut& last = topPuts_.back();
    top_.undo(last.key, last.replaced ? &last.before : nullptr);
  }
  made_.resize(mark.made);
  zeroKey_ = mark.zeroKey;
}

void KeyedArchiver::encodeBool(bool value, const String& key) { put(key, made(Number::numberWithBool(value), Kind::NumberKind)); }

void KeyedArchiver::encodeInt32(int32_t value, const String& key) { encodeInt64(value, key); }

void KeyedArchiver::encodeInt64(int64_t value, const String& key) { put(key, made(integer(value), Kind::NumberKind)); }

void KeyedArchiver::encodeDouble(double value, const String& key) {
  put(key, made(Number::numberWithDouble(value), Kind::NumberKind));
}

void KeyedArchiver::encodeBytes(const void* bytes, size_t length, const String& key) {
  put(key, apart(Data::create(bytes, length), Kind::DataKind, length));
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
  Tables& t = **tables_;
  uint64_t uid = t.uids.find(object.get());
  if (uid == ObjectNumbers::kNone) uid = number(object);
  if (writing_) t.named.push_back(uid);
  return uid;
}

uint64_t KeyedArchiver::number(const Id& object) {
  Tables& t = **tables_;
  const uint64_t uid = objectCount_;
  // A value's node is kept before anything is numbered, so that should keeping it raise (and a
  // class's coding go on without the object) nothing stands for an object never written.
  const bool value = encodeNode(object.get(), uid);
  ++objectCount_;
  t.uids.insert(object.get(), uid);
  t.sources.push_back(object);
  t.namedFrom.push_back(0);
  t.namedCount.push_back(0);
  t.heights.push_back(value ? 1 : 0);
  t.classes.push_back(false);
  if (!value) {
    t.pending.push_back({uid, depth_ + 1});
    return uid;
  }
  if (auto d = delegate_.lock()) d->didEncodeObject(*this, object);
  return uid;
}

void KeyedArchiver::keepNull(uint64_t uid) {
  KeyedArchiveList& list = (*tables_)->list;
  if (list.written(uid)) return;
  list.begin(uid);
  list.add(KeyedArchiveList::leaf(nullMarker_.get(), Kind::StringKind));
  list.end(uid);
}

void KeyedArchiver::drain() {
  Tables& t = **tables_;
  if (t.pending.empty()) return;
  draining_ = true;
  try {
    // Classes' own encodings run here, one at a time, with room on the stack for them.
    detail::withStackRoom([this, &t] {
      while (!t.pending.empty()) {
        const Pending next = t.pending.back();
        t.pending.pop_back();
        const size_t mark = t.pending.size();
        write(next);
        // What it named goes next, first named first, as a walk from it would meet them.
        std::reverse(t.pending.begin() + static_cast<ptrdiff_t>(mark), t.pending.end());
      }
    });
  } catch (...) {
    // The encode that started the drain forgets what it numbered.
    t.pending.clear();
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
  Tables& t = **tables_;
  const uint64_t uid = next.uid;
  writing_ = uid;
  depth_ = next.level;
  t.namedFrom[uid] = t.named.size();
  const Object* o = t.sources[uid].get();
  if (!encodeContainer(o, uid)) {
    t.classes[uid] = true;
    encodeCustom(o, uid);
  }
  t.namedCount[uid] = static_cast<uint32_t>(t.named.size() - t.namedFrom[uid]);
  if (auto d = delegate_.lock()) d->didEncodeObject(*this, t.sources[uid]);
}

bool KeyedArchiver::encodeContainer(const Object* o, uint64_t uid) {
  if (dynamic_cast<const Coding*>(o)) return false;  // a class's own coding comes first
  Tables& t = **tables_;
  // A delegate's code runs as members are met, and may change what holds them: it is walked
  // from a copy then.
  const bool copy = !delegate_.expired();
  auto uids = [this, copy, &t](const auto& members) {
    if (copy) {
      std::vector<Id> taken;
      taken.reserve(members.size());
      for (const Id& member : members) taken.push_back(member);
      for (const Id& member : taken) t.members.push_back(reference(member));
    } else {
      for (const Id& member : members) t.members.push_back(reference(member));
    }
  };
  // Only a delegate answers nil for a member, and no container can hold nil: a reader would
  // refuse the archive, so the archiver refuses it first, saying why.
  const bool answered = copy || !replacements_.empty();
  auto refuseNil = [&t, answered](const char* cName, size_t from, const char* members) {
    if (!answered) return;
    const auto first = t.members.begin() + static_cast<ptrdiff_t>(from);
    if (std::find(first, t.members.end(), uint64_t{0}) != t.members.end()) nilMember(cName, members);
  };
  t.members.clear();
  if (auto a = dynamic_cast<const Array*>(o)) {
    const char* cName = dynamic_cast<const MutableArray*>(o) ? "NSMutableArray" : "NSArray";
    uids(a->objects());
    refuseNil(cName, 0, "members");
    containerNode(uid, cName, false, t.members.size());
  } else if (auto dict = dynamic_cast<const Dictionary*>(o)) {
    const char* cName = dynamic_cast<const MutableDictionary*>(o) ? "NSMutableDictionary" : "NSDictionary";
    const Dictionary::KeysAndValues entries = dict->keysAndValues();
    // Every key is numbered before any value.
    uids(entries.keys);
    const size_t keys = t.members.size();
    refuseNil(cName, 0, "keys");
    uids(entries.values);
    refuseNil(cName, keys, "values");
    containerNode(uid, cName, true, keys);
  } else if (auto s = dynamic_cast<const Set*>(o)) {
    const char* cName = dynamic_cast<const MutableSet*>(o) ? "NSMutableSet" : "NSSet";
    uids(s->objects());
    refuseNil(cName, 0, "members");
    containerNode(uid, cName, false, t.members.size());
  } else if (auto url = dynamic_cast<const URL*>(o)) {
    Members members = classed("NSURL");
    const String relative = url->relativeString();
    members.put(name("relative").get(), apart(newString(relative), Kind::StringKind, relative.length()));
    // A base the delegate answers nil for is left out: the URL is written as one without a base.
    if (const uint64_t base = url->baseURL() ? reference(url->baseURL()) : 0)
      members.put(name("base").get(), KeyedArchiveList::uid(base));
    keepNode(uid, members);
  } else if (auto error = dynamic_cast<const Error*>(o)) {
    Members members = classed("NSError");
    members.put(name("domain").get(), apart(newString(error->domain()), Kind::StringKind, error->domain().length()));
    members.put(name("code").get(), made(integer(error->code()), Kind::NumberKind));
    members.put(name("userInfo").get(), KeyedArchiveList::uid(reference(error->userInfo())));
    keepNode(uid, members);
  } else {
    return false;
  }
  return true;
}

void KeyedArchiver::containerNode(uint64_t uid, const char* cName, bool dictionary, size_t keys) {
  Tables& t = **tables_;
  KeyedArchiveList& list = t.list;
  const size_t count = t.members.size();
  list.begin(uid);
  list.add(KeyedArchiveList::dictionary(dictionary ? 3 : 2));
  list.add(KeyedArchiveList::leaf(classKey_.get(), Kind::StringKind));
  if (dictionary) {
    list.add(KeyedArchiveList::leaf(name("keys").get(), Kind::StringKind));
    list.add(KeyedArchiveList::leaf(name("values").get(), Kind::StringKind));
  } else {
    list.add(KeyedArchiveList::leaf(name("items").get(), Kind::StringKind));
  }
  list.add(KeyedArchiveList::leaf(className(cName).get(), Kind::StringKind));
  list.addUIDs(t.members.data(), keys);
  if (dictionary) list.addUIDs(t.members.data() + keys, count - keys);
  list.end(uid);
}

KeyedArchiver::Members KeyedArchiver::classed(const char* cName) {
  Members members;
  members.put(classKey_.get(), KeyedArchiveList::leaf(className(cName).get(), Kind::StringKind));
  return members;
}

void KeyedArchiver::keepNode(uint64_t uid, const Members& members) {
  KeyedArchiveList& list = (*tables_)->list;
  list.begin(uid);
  list.add(KeyedArchiveList::dictionary(members.keys.size()));
  for (const Object* key : members.keys) list.add(KeyedArchiveList::leaf(key, Kind::StringKind));
  for (const Node& value : members.values) list.add(value);
  list.end(uid);
}

// Value objects are archived here, without their own cooperation; false for anything else.
bool KeyedArchiver::encodeNode(const Object* o, uint64_t uid) {
  if (dynamic_cast<const Coding*>(o)) return false;  // a class's own coding comes first
  auto keep = [&](const Members& members) {
    keepNode(uid, members);
    return true;
  };
  // Immutable values are their own nodes: nothing changes them while the archive is written.
  auto itself = [&](Kind kind) {
    KeyedArchiveList& list = (*tables_)->list;
    list.begin(uid);
    list.add(KeyedArchiveList::leaf(o, kind));
    list.end(uid);
    return true;
  };
  auto bytes = [this](const void* p, size_t n) { return apart(Data::create(p, n), Kind::DataKind, n); };
  if (auto s = dynamic_cast<const MutableStringObject*>(o)) {
    Members d = classed("NSMutableString");
    d.put(name("string").get(), apart(newString(s->string()), Kind::StringKind, s->string().length()));
    return keep(d);
  }
  if (dynamic_cast<const StringObject*>(o)) return itself(Kind::StringKind);
  if (auto n = dynamic_cast<const DecimalNumber*>(o)) {
    Members d = classed("NSDecimalNumber");
    const String text = n->stringValue();
    d.put(name("string").get(), apart(newString(text), Kind::StringKind, text.length()));
    return keep(d);
  }
  if (auto n = dynamic_cast<const Number*>(o)) {
    if (n->isUnsigned() && n->unsignedLongLongValue() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      Members d = classed("NSNumber");
      d.put(name("unsigned").get(), made(Number::numberWithUnsignedLongLong(n->unsignedLongLongValue()), Kind::NumberKind));
      return keep(d);
    }
    return itself(Kind::NumberKind);
  }
  if (auto v = dynamic_cast<const ValueBox*>(o)) {
    Members d = classed("NSValue");
    d.put(name("type").get(), made(newString(String(std::string(v->objCType()))), Kind::StringKind));
    d.put(name("bytes").get(), bytes(v->bytes().data(), v->bytes().size()));
    return keep(d);
  }
  if (auto data = dynamic_cast<const MutableData*>(o)) {
    Members d = classed("NSMutableData");
    d.put(name("bytes").get(), bytes(data->bytes(), data->length()));
    return keep(d);
  }
  if (dynamic_cast<const Data*>(o)) return itself(Kind::DataKind);
  if (auto date = dynamic_cast<const Date*>(o)) {
    Members d = classed("NSDate");
    d.put(name("time").get(), made(Number::numberWithDouble(date->timeIntervalSinceReferenceDate()), Kind::NumberKind));
    return keep(d);
  }
  if (dynamic_cast<const Null*>(o)) return keep(classed("NSNull"));
  if (auto indexes = dynamic_cast<const IndexSet*>(o)) {
    const Id& cls = className(dynamic_cast<const MutableIndexSet*>(o) ? "NSMutableIndexSet" : "NSIndexSet");
    std::vector<Node> ranges;
    for (Range r : indexes->ranges()) {
      ranges.push_back(made(Number::numberWithUnsignedLongLong(r.location), Kind::NumberKind));
      ranges.push_back(made(Number::numberWithUnsignedLongLong(r.length), Kind::NumberKind));
    }
    KeyedArchiveList& list = (*tables_)->list;
    list.begin(uid);
    list.add(KeyedArchiveList::dictionary(2));
    list.add(KeyedArchiveList::leaf(classKey_.get(), Kind::StringKind));
    list.add(KeyedArchiveList::leaf(name("ranges").get(), Kind::StringKind));
    list.add(KeyedArchiveList::leaf(cls.get(), Kind::StringKind));
    list.add(KeyedArchiveList::array(ranges.size()));
    for (const Node& number : ranges) list.add(number);
    list.end(uid);
    return true;
  }
  return false;
}

void KeyedArchiver::encodeCustom(const Object* o, uint64_t uid) {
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
      a.node_.clear();
    }
  } restore{*this};
  inClass_ = true;
  node_.put(classKey_.get(), KeyedArchiveList::leaf(className(cls->cName()).get(), Kind::StringKind));
  // What it encodes under its keys lands in its node; the objects it names are only numbered
  // here and written after it.
  coding->encodeWithCoder(*this);
  keepNode(uid, node_);
}

void KeyedArchiver::measureHeights(uint64_t root, uint64_t first) {
  Tables& t = **tables_;
  // A root numbered by an earlier encode was measured then, perhaps under another budget.
  if (root < first) {
    if (t.heights[root] > maxDepth_) tooDeep();
    return;
  }
  if (t.heights[root]) return;
  // Depth first from the top-level object, through what each object named in the order it
  // named them, as a reader makes the graph: an object reached again before its own are
  // measured (a loop) counts nothing there.
  struct Step {
    uint64_t uid;
    uint32_t next = 0;
    uint32_t tallest = 0;
  };
  std::vector<Step> walk;
  auto refuse = [&] {
    for (const Step& s : walk) t.heights[s.uid] = 0;
    tooDeep();
  };
  // A reader decodes the classes on one way down one inside the other, and holds them to a
  // million.
  size_t classes = 0;
  auto enter = [&](uint64_t uid) {
    t.heights[uid] = kMeasuring;
    walk.push_back({uid});
    if (t.classes[uid] && ++classes > archive::kMaxClassNesting) refuse();
  };
  enter(root);
  while (!walk.empty()) {
    Step& step = walk.back();
    if (step.next < t.namedCount[step.uid]) {
      const uint64_t named = t.named[t.namedFrom[step.uid] + step.next++];
      const uint32_t height = t.heights[named];
      if (height == 0) {
        enter(named);
      } else if (height != kMeasuring) {
        if (height >= maxDepth_) refuse();
        step.tallest = std::max(step.tallest, height);
      }
      continue;
    }
    const uint32_t height = step.tallest + 1;
    t.heights[step.uid] = height;
    if (t.classes[step.uid]) --classes;
    walk.pop_back();
    if (walk.empty()) break;
    if (height >= maxDepth_) refuse();
    walk.back().tallest = std::max(walk.back().tallest, height);
  }
}

void KeyedArchiver::finishEncoding() {
  if (finished_) return;
  // The tables go with the archive, and the encode under way still needs them.
  if (encoding_ || draining_)
    rt::raise(rt::InvalidArchiveOperationException, "The archive cannot be finished while an object is being encoded");
  finished_ = true;
  // The list is laid out from the nodes kept, and written. Each step lets go of the tables the
  // next no longer needs before it starts, so that the largest of them are never held together:
  // numbering and measuring before the layout, the nodes as kept once they are laid out.
  std::unique_ptr<detail::Scratch<Tables>> tables = std::move(tables_);
  Tables& t = **tables;
  auto cannot = [](const char* what) {
    rt::raise(rt::InvalidArchiveOperationException,
              String("The archive cannot be written: Property list invalid for format: " +
                     std::to_string(PropertyListBinaryFormat) + " (" + what + ")"));
  };
  for (uint64_t uid = 0; uid < objectCount_; ++uid)
    if (!t.list.written(uid)) cannot("property lists cannot contain objects of type 'nil'");
  if (zeroKey_) cannot("dictionary key holds a zero character");
  made_.push_back(newString(archive::kFormatName));
  const Object* format = made_.back().get();
  made_.push_back(integer(archive::kVersion));
  const Object* version = made_.back().get();
  std::vector<Node> head = {
      KeyedArchiveList::dictionary(4),
      KeyedArchiveList::leaf(name(archive::kFormatKey).get(), Kind::StringKind),
      KeyedArchiveList::leaf(name(archive::kVersionKey).get(), Kind::StringKind),
      KeyedArchiveList::leaf(name(archive::kTopKey).get(), Kind::StringKind),
      KeyedArchiveList::leaf(name(archive::kObjectsKey).get(), Kind::StringKind),
      KeyedArchiveList::leaf(format, Kind::StringKind),
      KeyedArchiveList::leaf(version, Kind::NumberKind),
      KeyedArchiveList::dictionary(top_.keys.size()),
  };
  for (const Object* key : top_.keys) head.push_back(KeyedArchiveList::leaf(key, Kind::StringKind));
  head.insert(head.end(), top_.values.begin(), top_.values.end());
  head.push_back(KeyedArchiveList::array(objectCount_));
  t.emptyNumbering();
  t.list.layOut(head, objectCount_, t.nodes, t.children);
  t.list.empty();
  data_ = Data::create(writeBinaryPropertyList(t.nodes, t.children));
  top_.clear();
  made_ = {};
}

Ref<Data> KeyedArchiver::encodedData() {
  finishEncoding();
  return data_;
}

RT_IMPLEMENT_PLATFORM(KeyedArchiver) {}

}  // namespace fd
