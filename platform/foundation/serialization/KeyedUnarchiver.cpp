#include "platform/foundation/serialization/KeyedUnarchiver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/foundation/serialization/BinaryPropertyListReader.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/ContainerComparison.h"
#include "platform/foundation/values/ContainerHash.h"
#include "platform/foundation/values/ContainerWork.h"
#include "platform/foundation/values/KeyTable.h"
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

const std::unordered_set<std::string>& valueClassNames() {
  static const std::unordered_set<std::string> names = {
      "NSMutableString", "NSDecimalNumber", "NSNumber",        "NSValue",      "NSMutableData",
      "NSDate",          "NSNull",          "NSArray",         "NSMutableArray", "NSDictionary",
      "NSMutableDictionary", "NSSet",       "NSMutableSet",    "NSURL",        "NSIndexSet",
      "NSMutableIndexSet", "NSError"};
  return names;
}

// The archive's property list as our reader makes it, UIDs as objects: a node is one of its
// values, kept alive by the root.
using Node = const Object*;
enum class NodeType : uint8_t { String, Integer, Real, Boolean, Data, Dict, Array, UID, Other };

NodeType typeOf(Node node) {
  if (dynamic_cast<const StringObject*>(node)) return NodeType::String;
  if (auto n = dynamic_cast<const Number*>(node))
    return n->isBool() ? NodeType::Boolean : n->isFloatingPoint() ? NodeType::Real : NodeType::Integer;
  if (dynamic_cast<const Data*>(node)) return NodeType::Data;
  if (dynamic_cast<const Dictionary*>(node)) return NodeType::Dict;
  if (dynamic_cast<const Array*>(node)) return NodeType::Array;
  if (dynamic_cast<const PropertyListUID*>(node)) return NodeType::UID;
  return NodeType::Other;
}

Node itemOf(Node dictionary, const char* key) {
  auto d = dynamic_cast<const Dictionary*>(dictionary);
  return d ? d->objectForKey(String(key)).get() : nullptr;
}

uint64_t uidOf(Node node) { return static_cast<const PropertyListUID*>(node)->value(); }
double realOf(Node node) { return static_cast<const Number*>(node)->doubleValue(); }
bool boolOf(Node node) { return static_cast<const Number*>(node)->boolValue(); }
const char* dataOf(Node node, uint64_t& length) {
  auto d = static_cast<const Data*>(node);
  length = d->length();
  return reinterpret_cast<const char*>(d->bytes());
}

std::optional<std::string> stringOf(Node node) {
  if (!node || typeOf(node) != NodeType::String) return std::nullopt;
  return static_cast<const StringObject*>(node)->string().utf8();
}

// Integers of the archive, unsigned ones above INT64_MAX as their bits.
std::optional<int64_t> integerOf(Node node) {
  if (!node || typeOf(node) != NodeType::Integer) return std::nullopt;
  auto n = static_cast<const Number*>(node);
  return n->isUnsigned() ? static_cast<int64_t>(n->unsignedLongLongValue()) : n->integerValue();
}

std::vector<Node> itemsOf(Node array) {
  std::vector<Node> items;
  auto a = dynamic_cast<const Array*>(array);
  if (!a) return items;
  for (const Id& item : a->objects()) items.push_back(item.get());
  return items;
}

String classList(const std::vector<const Class*>& classes) {
  String out;
  for (size_t i = 0; i < classes.size(); ++i) {
    if (i) out.append(", ");
    out.append(classes[i]->name());
  }
  return out;
}

// What the value classes name for the objects they hold themselves.
const std::vector<const Class*>& baseURLClasses() {
  static const std::vector<const Class*> classes = {URL::classObject()};
  return classes;
}

const std::vector<const Class*>& errorUserInfoClasses() {
  static const std::vector<const Class*> classes = [] {
    std::vector<const Class*> c = KeyedUnarchiver::propertyListClasses();
    c.insert(c.end(), {URL::classObject(), Error::classObject(), Null::classObject()});
    return c;
  }();
  return classes;
}

bool isValueContainer(const std::string& name) {
  return name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet" ||
         name == "NSDictionary" || name == "NSMutableDictionary";
}

// Comparisons and hash steps a read may take: a fixed multiple of the archive's bytes. Hashing
// each container once and comparing members whose hashes meet costs about one step for each
// reference the archive lists, which takes at least a byte; members that reach loops hash alike
// when they differ only deeper inside them, and each would be compared with every earlier one.
constexpr uint64_t kWorkFloor = 1 << 16;
constexpr uint64_t kWorkPerByte = 2;

// What a read may build, in bytes as counted below: a fixed multiple of the archive's size. An
// archive can name one list, string or data from many objects; a reader that built it again
// for each would build far more than it read. Immutable values are made once per value listed,
// so an honest archive builds a few bytes for each byte it holds; the archives inside it (read by
// classes while it is read) count towards the same bound.
constexpr uint64_t kBuildFloor = 1 << 20;
constexpr uint64_t kBuildPerByte = 64;
constexpr uint64_t kObjectCost = 32;   // an object made
constexpr uint64_t kElementCost = 8;   // a reference a container holds

struct BuildExceeded : std::exception {
  const char* what() const noexcept override { return "archive builds more than its bound"; }
};

// The bound of the outermost read on this thread, which the reads inside it share.
struct BuildBudget {
  uint64_t limit;
  uint64_t used = 0;
};

BuildBudget*& activeBuildBudget() {
  thread_local BuildBudget* budget = nullptr;
  return budget;
}

void chargeBuild(uint64_t bytes) {
  BuildBudget* budget = activeBuildBudget();
  if (!budget) return;
  budget->used += bytes;
  if (budget->used > budget->limit) throw BuildExceeded();
}

Ref<Error> corrupt(int64_t code, const String& reason) {
  return Error::create(NSCocoaErrorDomain, code,
                       Dictionary::withStrings({
                           {NSLocalizedDescriptionKey,
                            box(String("The data couldn’t be read because it isn’t in the correct format."))},
                           {NSDebugDescriptionErrorKey, box(reason)},
                       }));
}


// A string or data the list holds once, if large, is one object however many objects of the
// archive name it; null for a node that is no plain value. Small values and numbers are made for
// each object that names them, as the archive keeps those objects apart (a writer stores equal
// values once in its list): so a graph read and written again is the same archive, while naming
// one large value from many objects builds it once. Kept out of the recursive decoding: its
// frame is paid at every level of a deep graph.
constexpr uint64_t kSharedValueBytes = 64;

[[gnu::noinline]] Id sharedValue(std::unordered_map<Node, Id>& values, Node node) {
  if (auto at = values.find(node); at != values.end()) return at->second;
  Id value;
  uint64_t size = 0;
  switch (typeOf(node)) {
    case NodeType::String: {
      String text(*stringOf(node));
      size = 2 * text.length();
      chargeBuild(kObjectCost + size);
      value = StringObject::create(std::move(text));
      break;
    }
    case NodeType::Integer:
      chargeBuild(kObjectCost);
      value = Number::numberWithLongLong(*integerOf(node));
      break;
    case NodeType::Real:
      chargeBuild(kObjectCost);
      value = Number::numberWithDouble(realOf(node));
      break;
    case NodeType::Boolean:
      chargeBuild(kObjectCost);
      value = Number::numberWithBool(boolOf(node));
      break;
    case NodeType::Data: {
      uint64_t length = 0;
      const char* bytes = dataOf(node, length);
      size = length;
      chargeBuild(kObjectCost + length);
      value = Data::create(bytes, bytes ? length : 0);
      break;
    }
    default: return nullptr;
  }
  if (size >= kSharedValueBytes) values.emplace(node, value);
  return value;
}
// The objects that every reference of `node` names: its values and the values of its lists.
template <class Visit> void forEachReference(Node node, Visit visit) {
  auto d = dynamic_cast<const Dictionary*>(node);
  if (!d) return;
  for (const Id& value : d->values()) {
    if (typeOf(value.get()) == NodeType::UID) visit(uidOf(value.get()));
    else if (typeOf(value.get()) == NodeType::Array)
      for (const Id& item : static_cast<const Array*>(value.get())->objects())
        if (typeOf(item.get()) == NodeType::UID) visit(uidOf(item.get()));
  }
}

// Numbers the strongly connected parts of the objects' references that hold a loop (kNone for
// every other object), with an explicit stack: linear in the archive, however deep it nests.
std::vector<uint32_t> loopsOf(const std::vector<Node>& objects, uint32_t kNone, uint32_t& loops) {
  const size_t n = objects.size();
  std::vector<uint32_t> index(n, kNone), low(n, 0), loop(n, kNone);
  std::vector<std::vector<uint64_t>> edges(n);
  for (size_t i = 0; i < n; ++i)
    forEachReference(objects[i], [&](uint64_t to) {
      if (to != 0 && to < n) edges[i].push_back(to);
    });
  std::vector<uint64_t> component;
  std::vector<bool> onComponent(n, false);
  std::vector<std::pair<uint64_t, size_t>> walk;  // object, next edge
  uint32_t next = 0;
  loops = 0;
  for (size_t start = 0; start < n; ++start) {
    if (index[start] != kNone) continue;
    walk.push_back({start, 0});
    while (!walk.empty()) {
      auto& [v, e] = walk.back();
      if (e == 0 && index[v] == kNone) {
        index[v] = low[v] = next++;
        component.push_back(v);
        onComponent[v] = true;
      }
      if (e < edges[v].size()) {
        const uint64_t w = edges[v][e++];
        if (index[w] == kNone) walk.push_back({w, 0});
        else if (onComponent[w]) low[v] = std::min(low[v], index[w]);
        continue;
      }
      const uint64_t done = v;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      if (low[done] != index[done]) continue;
      const bool selfLoop = std::find(edges[done].begin(), edges[done].end(), done) != edges[done].end();
      const bool isLoop = component.back() != done || selfLoop;
      for (uint64_t w = kNone; w != done;) {
        w = component.back();
        component.pop_back();
        onComponent[w] = false;
        if (isLoop) loop[w] = loops;
      }
      if (isLoop) ++loops;
    }
  }
  return loop;
}

bool isMutableContainer(const std::string& name) {
  return name == "NSMutableArray" || name == "NSMutableSet" || name == "NSMutableDictionary";
}

}  // namespace

struct KeyedUnarchiver::Decoding {
  enum State : uint8_t { Pending, InProgress, Done };
  static constexpr uint32_t kNoSet = std::numeric_limits<uint32_t>::max();
  Id root;
  Node current = nullptr;  // the coded values being read
  uint64_t currentUid = 0;    // the object whose own decoding runs now (0: the top level)
  std::vector<Node> objects;
  std::vector<Id> made;
  std::vector<uint64_t> started;  // objects in the order their decoding began
  std::vector<State> state;
  unsigned depth = 0;
  // An object was reached while it was being filled in: the sets and dictionaries made since
  // may hold members whose contents changed after they were hashed.
  bool reachedUnfinished = false;
  // The depth of the graph made, whatever order the archive lists its objects in: for each
  // object 1 + the tallest object it holds (while it is being decoded, the tallest so far). An
  // object reached while it is being decoded counts nothing there; the loops such references
  // close are measured when the top-level object is done.
  std::vector<uint32_t> height;
  std::vector<uint64_t> stack;  // the objects being decoded, one inside the other
  std::vector<uint64_t> finished;  // objects in the order their decoding ended
  // What each set and dictionary made after an object was reached unfinished was made from:
  // members equal then may differ once the graph is complete.
  std::unordered_map<uint64_t, std::pair<std::vector<Id>, std::vector<Id>>> listed;
  // While nothing has been reached unfinished, what is hashed and compared no longer changes.
  detail::KeptHashes* keptHashes = nullptr;
  detail::KeptComparisons* keptComparisons = nullptr;
  // Secure decoding. The sets of classes decodes named, each numbered once (0: none).
  std::map<std::vector<const Class*>, uint32_t> setNumbers;
  std::vector<std::vector<const Class*>> sets{{}};
  // The sets each object has been judged against: nearly always one, kept inline.
  std::vector<uint32_t> judged;
  std::unordered_map<uint64_t, std::vector<uint32_t>> judgedMore;
  // What each class decoded without naming classes, which takes the classes it is held to.
  std::unordered_map<uint64_t, std::vector<uint64_t>> held;
  // Immutable values, one object for each value of the list however many objects name it.
  std::unordered_map<Node, Id> values;
  uint64_t archiveBytes = 0;
  BuildBudget build;
  // Loops that pass through immutable values. An immutable container is made from its members,
  // so a mutable container that reaches back to one still being made is made empty and filled
  // once no immutable value of its loop is being made. Loops are the strongly connected parts
  // of the objects' references; `loop` numbers those that can hold one (kNoLoop otherwise).
  static constexpr uint32_t kNoLoop = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> loop;
  std::vector<uint32_t> immutablesBeingMade;  // for each loop
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> waiting;  // containers to fill, and their classes
  std::vector<bool> filling;  // for each loop: its waiting containers are being filled
};

namespace {

// Restores the values being read when a nested object is done, however it ends.
class CurrentScope {
 public:
  CurrentScope(Node& slot, Node node) : slot_(slot), saved_(slot) { slot_ = node; }
  ~CurrentScope() { slot_ = saved_; }

 private:
  Node& slot_;
  Node saved_;
};

}  // namespace

bool KeyedUnarchiver::init(const Ref<Data>& data, Ref<Error>* error) {
  auto refuse = [&](const char* why) {
    setError(error, corrupt(CoderReadCorruptError, String::format("incomprehensible archive: %s", why)));
    return false;
  };
  if (!data || data->length() == 0) return refuse("no data");
  if (data->length() > std::numeric_limits<uint32_t>::max()) return refuse("too large");
  if (data->length() < 8 || std::memcmp(data->bytes(), "bplist00", 8) != 0) return refuse("not a binary property list");
  // Read once, each shared object made once, UIDs kept apart from dictionaries.
  std::string problem;
  Id list = readBinaryPropertyList(data->bytes(), data->length(), PropertyListImmutable, problem, true);
  if (!list) return refuse(problem.c_str());
  auto d = std::make_unique<Decoding>();
  d->root = list;
  Node root = list.get();
  if (typeOf(root) != NodeType::Dict) return refuse("malformed property list");
  auto format = stringOf(itemOf(root, archive::kFormatKey));
  auto version = integerOf(itemOf(root, archive::kVersionKey));
  Node top = itemOf(root, archive::kTopKey);
  Node objects = itemOf(root, archive::kObjectsKey);
  if (!format || *format != archive::kFormatName || !version || *version != archive::kVersion || !top ||
      typeOf(top) != NodeType::Dict || !objects || typeOf(objects) != NodeType::Array)
    return refuse("not a keyed archive");
  d->current = top;
  d->objects = itemsOf(objects);
  if (d->objects.empty()) return refuse("no objects");
  d->made.resize(d->objects.size());
  d->state.resize(d->objects.size(), Decoding::Pending);
  d->judged.resize(d->objects.size(), Decoding::kNoSet);
  d->height.resize(d->objects.size(), 0);
  uint32_t loops = 0;
  d->loop = loopsOf(d->objects, Decoding::kNoLoop, loops);
  d->immutablesBeingMade.resize(loops, 0);
  d->waiting.resize(loops);
  d->filling.resize(loops, false);
  d->archiveBytes = data->length();
  d->build.limit = kBuildFloor + kBuildPerByte * d->archiveBytes;
  decoding_ = d.release();
  return true;
}

KeyedUnarchiver::~KeyedUnarchiver() { delete decoding_; }

unsigned KeyedUnarchiver::depth() const { return decoding_ ? decoding_->depth : 0; }

Ref<KeyedUnarchiver> KeyedUnarchiver::createForReadingFromData(const Ref<Data>& data, Ref<Error>* error) {
  auto u = rt::make<KeyedUnarchiver>(data, error);
  if (!u) return nullptr;
  u->secure_ = true;
  u->policy_ = DecodingFailurePolicy::SetErrorAndReturn;
  return u;
}

Id KeyedUnarchiver::unarchiveObjectWithData(const Ref<Data>& data) {
  Ref<Error> error;
  auto u = rt::make<KeyedUnarchiver>(data, &error);
  if (!u) {
    auto reason = stringValue(error->userInfo()->objectForKey(String(NSDebugDescriptionErrorKey)));
    rt::raise(rt::InvalidArgumentException, "*** -[NSKeyedUnarchiver initForReadingWithData:]: " +
                                                (reason ? *reason : String("incomprehensible archive")));
  }
  Id root = u->decodeObjectForKey("root");
  u->finishDecoding();
  return root;
}

Id KeyedUnarchiver::unarchivedObjectOfClass(const Class* cls, const Ref<Data>& data, Ref<Error>* error) {
  return unarchivedObjectOfClasses({cls}, data, error);
}

Id KeyedUnarchiver::unarchivedObjectOfClasses(const std::vector<const Class*>& classes, const Ref<Data>& data,
                                              Ref<Error>* error) {
  auto u = createForReadingFromData(data, error);
  if (!u) return nullptr;
  Id root;
  try {
    root = u->decodeObjectOfClasses(classes, "root");
  } catch (const rt::Exception& e) {  // a class's own decoding may still raise
    setError(error, corrupt(CoderReadCorruptError, e.reason()));
    return nullptr;
  }
  if (u->error()) {
    setError(error, u->error());
    return nullptr;
  }
  if (!root && !u->containsValueForKey("root")) {
    setError(error, corrupt(CoderValueNotFoundError, "value for key 'root' not found"));
    return nullptr;
  }
  u->finishDecoding();
  return root;
}

Id KeyedUnarchiver::fail(int64_t code, const String& reason) {
  if (policy_ == DecodingFailurePolicy::RaiseException) rt::raise(rt::InvalidUnarchiveOperationException, reason);
  if (!error_) error_ = corrupt(code, reason);
  return nullptr;
}

void KeyedUnarchiver::failWithError(const Ref<Error>& error) {
  if (policy_ == DecodingFailurePolicy::RaiseException)
    rt::raise(rt::InvalidUnarchiveOperationException, error ? error->localizedDescription() : String("decoding failed"));
  if (!error_) error_ = error;
}

const void* KeyedUnarchiver::lookup(const String& key) const {
  if (!decoding_ || finished_ || !decoding_->current) return nullptr;
  return itemOf(decoding_->current, archive::storedKey(key).c_str());
}

bool KeyedUnarchiver::containsValueForKey(const String& key) const { return lookup(key) != nullptr; }

Id KeyedUnarchiver::decodeObjectForKey(const String& key) {
  if (error_) return nullptr;
  auto node = static_cast<Node>(lookup(key));
  if (!node) return nullptr;
  Id object = decodeReference(node, nullptr, key);
  Decoding& d = *decoding_;
  uint64_t uid = 0;
  if (!secure_ || error_ || !d.currentUid || typeOf(node) != NodeType::UID) return object;
  uid = uidOf(node);
  if (uid == 0 || uid >= d.objects.size()) return object;
  // The member takes the classes its holder is held to: those of the decode that made the
  // holder (judged on the way here) and those of every other decode that has reached it.
  const uint64_t holder = d.currentUid;
  d.held[holder].push_back(uid);
  if (auto more = d.judgedMore.find(holder); more != d.judgedMore.end()) {
    std::vector<uint32_t> sets = more->second;  // judging may reach the holder again
    sets.push_back(d.judged[holder]);
    for (uint32_t set : sets)
      if (!judge(uid, set)) return nullptr;
  }
  return object;
}

Id KeyedUnarchiver::decodeObjectOfClass(const Class* cls, const String& key) {
  return decodeObjectOfClasses({cls}, key);
}

Id KeyedUnarchiver::decodeObjectOfClasses(const std::vector<const Class*>& classes, const String& key) {
  if (error_) return nullptr;
  const void* node = lookup(key);
  if (!node) return nullptr;
  AllowedScope scope(*this, secure_ ? classSet(classes) : 0);
  return decodeReference(node, &classes, key);
}

const std::vector<const Class*>& KeyedUnarchiver::allowedClasses() const {
  static const std::vector<const Class*> none;
  return decoding_ ? decoding_->sets[allowed_] : none;
}

const std::vector<const Class*>& KeyedUnarchiver::propertyListClasses() {
  static const std::vector<const Class*> classes = {Dictionary::classObject(), Array::classObject(),
                                                    StringObject::classObject(), Number::classObject(),
                                                    Data::classObject(), Date::classObject()};
  return classes;
}

Id KeyedUnarchiver::decodeReference(const void* node, const std::vector<const Class*>* check, const String& key) {
  auto n = static_cast<Node>(node);
  if (typeOf(n) != NodeType::UID)
    return fail(CoderReadCorruptError, String::format("value for key '%@' is not an object", key));
  uint64_t uid = 0;
  uid = uidOf(n);
  // Nothing made for a top-level object that fails is handed out, but mutable containers made
  // before their contents may already hold each other: they are emptied so that they can go.
  struct Release {
    KeyedUnarchiver& u;
    bool topLevel;
    size_t mark;
    bool hadError;
    int raising;
    ~Release() {
      const bool failed = (!hadError && u.error_) || std::uncaught_exceptions() > raising;
      if (!topLevel || !failed) return;
      Decoding& d = *u.decoding_;
      for (auto& waiting : d.waiting) waiting.clear();
      for (size_t i = mark; i < d.started.size(); ++i) {
        const Id& made = d.made[d.started[i]];
        if (auto array = rt::as<MutableArray>(made)) array->removeAllObjects();
        else if (auto set = rt::as<MutableSet>(made)) set->removeAllObjects();
        else if (auto dict = rt::as<MutableDictionary>(made)) dict->removeAllObjects();
      }
    }
  } release{*this, decoding_->depth == 0, decoding_->started.size(), error_ != nullptr, std::uncaught_exceptions()};
  Decoding& d = *decoding_;
  const bool topLevel = release.topLevel;
  // A top-level object is read within a bound of comparisons and hash steps proportional to
  // the archive, and with what it hashes and compares kept from one container to the next
  // until something is reached unfinished.
  std::optional<detail::ContainerWorkLimit> work;
  std::optional<detail::KeptHashes> keptHashes;
  std::optional<detail::KeptComparisons> keptComparisons;
  const size_t finishedMark = d.finished.size();
  const uint64_t workBound = kWorkFloor + kWorkPerByte * d.archiveBytes;
  // The outermost read's budget of what may be built, shared by the reads inside it.
  struct BuildScope {
    BuildBudget* installed = nullptr;
    ~BuildScope() {
      if (installed && activeBuildBudget() == installed) activeBuildBudget() = nullptr;
    }
  } buildScope;
  if (topLevel && !activeBuildBudget()) buildScope.installed = activeBuildBudget() = &d.build;
  if (topLevel) {
    work.emplace(workBound, 2 * static_cast<size_t>(maxDepth_));
    d.keptHashes = &keptHashes.emplace();
    d.keptComparisons = &keptComparisons.emplace();
  }
  struct Unkeep {
    Decoding& d;
    bool topLevel;
    ~Unkeep() {
      if (!topLevel) return;
      d.keptHashes = nullptr;
      d.keptComparisons = nullptr;
    }
  } unkeep{d, topLevel};
  Id object;
  try {
    object = decodeUID(uid);
    if (error_) return nullptr;
    if (topLevel && d.reachedUnfinished && !completeGraph(release.mark, finishedMark)) return nullptr;
  } catch (const detail::ContainerWorkExceeded& e) {
    if (!topLevel) throw;
    return fail(CoderReadCorruptError,
                e.tooDeep ? String::format("archive holds containers that compare more than %u levels deep", 2 * maxDepth_)
                          : String::format("archive holds containers that take more than %llu steps to compare and hash",
                                           static_cast<unsigned long long>(workBound)));
  } catch (const BuildExceeded&) {
    // Reported by the read whose budget it is; an archive read inside it fails with it.
    if (!buildScope.installed) throw;
    return fail(CoderReadCorruptError,
                String::format("archive builds more than %llu bytes of objects from %llu bytes",
                               static_cast<unsigned long long>(d.build.limit),
                               static_cast<unsigned long long>(d.archiveBytes)));
  }
  if (object && check) {
    bool ok = false;
    for (const Class* c : *check) ok = ok || object->isKindOfClass(c);
    if (!ok)
      return fail(CoderReadCorruptError,
                  String::format("value for key '%@' was of unexpected class '%@'. Allowed classes are '{(%@)}'.", key,
                                 object->className(), classList(*check)));
  }
  return object;
}

bool KeyedUnarchiver::completeGraph(size_t startedMark, size_t finishedMark) {
  Decoding& d = *decoding_;
  // Sets and dictionaries change from here on: nothing hashed before holds.
  if (d.keptHashes) d.keptHashes->forget();
  // Sets and dictionaries made while what their members reach was unfinished hold again all
  // they list: members that looked equal then (one reaching a set still being filled, the set
  // itself) may differ now. Then every key is hashed, and equal members collapse as they would
  // in a set made of them, the inner sets first; the keys are hashed again after.
  std::vector<Object*> refilled;
  for (size_t i = finishedMark; i < d.finished.size(); ++i) {
    auto listed = d.listed.find(d.finished[i]);
    if (listed == d.listed.end()) continue;
    Object* made = d.made[listed->first].get();
    if (auto* set = dynamic_cast<Set*>(made)) detail::fillListed(*set, listed->second.first);
    else if (auto* dict = dynamic_cast<Dictionary*>(made)) detail::fillListed(*dict, listed->second.first, listed->second.second);
    else continue;
    refilled.push_back(made);
  }
  d.listed.clear();
  // Hashes immutable containers kept while what they reach was being made or filled again.
  for (size_t i = startedMark; i < d.started.size(); ++i)
    if (const Object* made = d.made[d.started[i]].get()) detail::forgetKeptHash(*made);
  auto rehashAll = [&] {
    detail::HashScope hashes;
    for (size_t i = startedMark; i < d.started.size(); ++i) {
      Object* made = d.made[d.started[i]].get();
      if (auto* set = dynamic_cast<Set*>(made)) detail::rehashKeys(*set);
      else if (auto* dict = dynamic_cast<Dictionary*>(made)) detail::rehashKeys(*dict);
    }
  };
  d.reachedUnfinished = false;
  rehashAll();
  if (refilled.empty()) return true;
  for (Object* made : refilled) {
    if (auto* set = dynamic_cast<Set*>(made)) detail::collapseEqual(*set);
    else detail::collapseEqual(*static_cast<Dictionary*>(made));
  }
  rehashAll();
  return true;
}

Id KeyedUnarchiver::decodeUID(uint64_t uid) {
  Decoding& d = *decoding_;
  if (uid == 0) return nullptr;
  if (uid >= d.objects.size()) return fail(CoderReadCorruptError, "object reference out of range");
  // Every object of the graph passes here, so this is where secure decoding judges it: before
  // anything is made of it, and again whenever a decode naming other classes reaches it.
  if (secure_ && !judge(uid, allowed_)) return nullptr;
  const bool held = !d.stack.empty();
  const uint64_t holder = held ? d.stack.back() : 0;
  // Counts an object `height` tall towards its holder's height; false when the holder would
  // be taller than the budget, however shallow the decoding itself runs.
  auto holds = [&](uint32_t height) {
    if (!held) return true;
    if (height >= maxDepth_) {
      fail(CoderReadCorruptError, String::format("archive nests objects more than %u deep", maxDepth_));
      return false;
    }
    d.height[holder] = std::max(d.height[holder], height);
    return true;
  };
  if (d.state[uid] == Decoding::Done) return holds(d.height[uid]) ? d.made[uid] : nullptr;
  if (d.state[uid] == Decoding::InProgress) {
    // Objects made before their contents (model objects, mutable containers) can be reached
    // again while they are being filled in; others cannot hold themselves.
    if (d.made[uid] && cycles_) {
      if (!d.reachedUnfinished) {
        // What is compared from now on may still change. Hashes that reach a container still
        // being filled are kept only while one set or dictionary is filled.
        if (d.keptComparisons) d.keptComparisons->forget();
      }
      d.reachedUnfinished = true;
      return d.made[uid];
    }
    return fail(CoderReadCorruptError, cycles_ ? "archive holds a cycle through immutable values"
                                               : "archive holds a cycle");
  }
  if (d.depth >= maxDepth_) return fail(CoderReadCorruptError, "archive nested too deeply");
  Node node = d.objects[uid];
  auto className = typeOf(node) == NodeType::Dict ? stringOf(itemOf(node, archive::kClassKey))
                                                           : std::nullopt;
  const bool custom = className && !valueClassNames().count(*className);
  const bool mutableContainer = className && isMutableContainer(*className);
  const uint32_t loop = cycles_ ? d.loop[uid] : Decoding::kNoLoop;
  d.state[uid] = Decoding::InProgress;
  d.started.push_back(uid);
  if (loop != Decoding::kNoLoop && mutableContainer && d.immutablesBeingMade[loop] > 0) {
    // Its members may reach back to an immutable value being made from it: it is handed out
    // empty, as a container reached while it is being filled, and filled once they are made.
    Id container;
    if (*className == "NSMutableArray") container = MutableArray::create();
    else if (*className == "NSMutableSet") container = MutableSet::create();
    else container = MutableDictionary::create();
    d.made[uid] = container;
    d.waiting[loop].push_back({uid, allowed_});
    if (d.keptHashes) d.keptHashes->setUnfinished(*container, true);
    if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
    d.reachedUnfinished = true;
    d.height[uid] = 1;
    return holds(1) ? container : nullptr;
  }
  // An immutable value of a loop: what waits for it is filled when no other value of its loop
  // is being made.
  struct Making {
    Decoding& d;
    uint32_t loop;
    ~Making() {
      if (loop != Decoding::kNoLoop) --d.immutablesBeingMade[loop];
    }
  } making{d, custom || mutableContainer ? Decoding::kNoLoop : loop};
  if (making.loop != Decoding::kNoLoop) ++d.immutablesBeingMade[making.loop];
  ++d.depth;
  d.stack.push_back(uid);
  struct Leave {
    Decoding& d;
    ~Leave() {
      --d.depth;
      d.stack.pop_back();
    }
  } leave{d};
  Id object;
  if (custom) object = decodeCustom(uid, node, *className);
  else object = decodeValueObject(uid, node);
  if (error_) return nullptr;
  if (object) {
    if (auto delegate = delegate_.lock()) object = delegate->didDecodeObject(*this, object);
  }
  d.made[uid] = object;
  d.state[uid] = Decoding::Done;
  d.finished.push_back(uid);
  if (const uint32_t done = making.loop; done != Decoding::kNoLoop) {
    making.loop = Decoding::kNoLoop;
    if (--d.immutablesBeingMade[done] == 0 && !d.filling[done] && !fillWaiting(done)) return nullptr;
  }
  return holds(++d.height[uid]) ? object : nullptr;
}

bool KeyedUnarchiver::fillWaiting(uint32_t loop) {
  Decoding& d = *decoding_;
  d.filling[loop] = true;
  struct Filled {
    Decoding& d;
    uint32_t loop;
    ~Filled() { d.filling[loop] = false; }
  } filled{d, loop};
  while (!d.waiting[loop].empty()) {
    const auto [uid, set] = d.waiting[loop].back();
    d.waiting[loop].pop_back();
    if (d.depth >= maxDepth_) {
      fail(CoderReadCorruptError, "archive nested too deeply");
      return false;
    }
    AllowedScope scope(*this, set);
    ++d.depth;
    d.stack.push_back(uid);
    struct Leave {
      Decoding& d;
      ~Leave() {
        --d.depth;
        d.stack.pop_back();
      }
    } leave{d};
    Id object = decodeValueObject(uid, d.objects[uid]);
    if (error_ || !object) return false;
    if (auto delegate = delegate_.lock()) object = delegate->didDecodeObject(*this, object);
    d.made[uid] = object;
    d.state[uid] = Decoding::Done;
    d.finished.push_back(uid);
    ++d.height[uid];
  }
  return true;
}

Id KeyedUnarchiver::decodeValueObject(uint64_t uid, const void* raw) {
  auto node = static_cast<Node>(raw);
  auto bad = [&](const char* what) {
    return fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s", what));
  };
  if (typeOf(node) != NodeType::Dict) {
    Id value = sharedValue(decoding_->values, node);
    return value ? value : bad("object");
  }
  auto className = stringOf(itemOf(node, archive::kClassKey));
  if (!className) return bad("object");
  const std::string& name = *className;
  auto field = [&](const char* key) { return itemOf(node, key); };
  // Elements of collections; false after a failure.
  auto elements = [&](const char* key, std::vector<Id>& out) {
    Node list = field(key);
    if (!list || typeOf(list) != NodeType::Array) return false;
    std::vector<Node> items = itemsOf(list);
    chargeBuild(kElementCost * items.size());  // before anything is made: the list may be shared
    for (Node item : items) {
      if (typeOf(item) != NodeType::UID) return false;
      uint64_t ref = 0;
      ref = uidOf(item);
      Id element = decodeUID(ref);
      if (!element) return false;
      out.push_back(std::move(element));
    }
    return true;
  };

  chargeBuild(kObjectCost);
  if (name == "NSMutableString") {
    auto s = stringOf(field("string"));
    if (!s) return bad("string");
    String text(*s);
    chargeBuild(2 * text.length());
    return MutableStringObject::create(std::move(text));
  }
  if (name == "NSDecimalNumber") {
    auto s = stringOf(field("string"));
    if (s) chargeBuild(s->size());
    return s ? DecimalNumber::decimalNumberWithString(String(*s)) : bad("decimal number");
  }
  if (name == "NSNumber") {
    auto v = integerOf(field("unsigned"));
    return v ? Number::numberWithUnsignedLongLong(static_cast<uint64_t>(*v)) : bad("number");
  }
  if (name == "NSValue") {
    auto type = stringOf(field("type"));
    Node bytes = field("bytes");
    if (!type || !bytes || typeOf(bytes) != NodeType::Data) return bad("value");
    uint64_t length = 0;
    const char* p = dataOf(bytes, length);
    size_t size = 0, align = 0;
    if (!rt::sizeAndAlignment(*type, &size, &align, 1 << 16) || size != length) return bad("value");
    chargeBuild(length);
    return ValueBox::create(p, length, *type);
  }
  if (name == "NSMutableData") {
    Node bytes = field("bytes");
    if (!bytes || typeOf(bytes) != NodeType::Data) return bad("data");
    uint64_t length = 0;
    const char* p = dataOf(bytes, length);
    chargeBuild(length);
    return MutableData::create(p, p ? length : 0);
  }
  if (name == "NSDate") {
    Node t = field("time");
    if (!t || typeOf(t) != NodeType::Real) return bad("date");
    double v = 0;
    v = realOf(t);
    return Date::dateWithTimeIntervalSinceReferenceDate(v);
  }
  if (name == "NSNull") return Null::null();
  if (name == "NSMutableArray" || name == "NSMutableSet" || name == "NSMutableDictionary") {
    // Made first, so that members may refer back to their container (or already handed out
    // empty, when it waited for an immutable value it holds to be made).
    Id container = decoding_->made[uid];
    if (!container) {
      if (name == "NSMutableArray") container = MutableArray::create();
      else if (name == "NSMutableSet") container = MutableSet::create();
      else container = MutableDictionary::create();
    }
    decoding_->made[uid] = container;
    struct Filling {
      detail::KeptHashes* hashes;
      const Object& container;
      ~Filling() {
        if (hashes) hashes->setUnfinished(container, false);
      }
    } filling{decoding_->keptHashes, *container};
    if (filling.hashes) filling.hashes->setUnfinished(*container, true);
    std::vector<Id> items, values;
    if (name == "NSMutableDictionary") {
      if (!elements("keys", items) || !elements("values", values) || items.size() != values.size())
        return error_ ? nullptr : bad("dictionary");
      if (decoding_->reachedUnfinished) decoding_->listed[uid] = {items, values};
      auto dict = rt::as<MutableDictionary>(container);
      detail::HashScope hashes;  // keys that share parts hash them once
      for (size_t i = 0; i < items.size(); ++i) dict->setObjectForKey(values[i], items[i]);
      return container;
    }
    if (!elements("items", items)) return error_ ? nullptr : bad("collection");
    if (auto array = rt::as<MutableArray>(container)) {
      array->setArray(std::move(items));
    } else {
      if (decoding_->reachedUnfinished) decoding_->listed[uid] = {items, {}};
      detail::HashScope hashes;  // members that share parts hash them once
      for (const Id& item : items) rt::as<MutableSet>(container)->addObject(item);
    }
    return container;
  }
  if (name == "NSArray" || name == "NSSet") {
    std::vector<Id> items;
    if (!elements("items", items)) return error_ ? nullptr : bad("collection");
    if (name == "NSArray") return Array::create(std::move(items));
    if (decoding_->reachedUnfinished) decoding_->listed[uid] = {items, {}};
    return Set::create(std::move(items));
  }
  if (name == "NSDictionary") {
    std::vector<Id> keys, values;
    if (!elements("keys", keys) || !elements("values", values) || keys.size() != values.size())
      return error_ ? nullptr : bad("dictionary");
    if (decoding_->reachedUnfinished) decoding_->listed[uid] = {keys, values};
    std::vector<Dictionary::Entry> entries;
    entries.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(std::move(keys[i]), std::move(values[i]));
    return Dictionary::create(std::move(entries));
  }
  if (name == "NSURL") {
    auto relative = stringOf(field("relative"));
    if (!relative) return bad("URL");
    chargeBuild(2 * relative->size());
    Ref<URL> base;
    if (Node b = field("base")) {
      uint64_t ref = 0;
      if (typeOf(b) != NodeType::UID) return bad("URL");
      ref = uidOf(b);
      AllowedScope scope(*this, secure_ ? classSet(baseURLClasses()) : 0);
      base = rt::as<URL>(decodeUID(ref));
      if (!base) return error_ ? nullptr : bad("URL");
    }
    Ref<URL> url = URL::URLWithString(String(*relative), base);
    return url ? url : bad("URL");
  }
  if (name == "NSIndexSet" || name == "NSMutableIndexSet") {
    auto indexes = MutableIndexSet::create();
    std::vector<Node> numbers = itemsOf(field("ranges"));
    if (numbers.size() % 2) return bad("index set");
    chargeBuild(kElementCost * numbers.size());
    for (size_t i = 0; i < numbers.size(); i += 2) {
      auto location = integerOf(numbers[i]), length = integerOf(numbers[i + 1]);
      if (!location || !length || *location < 0 || *length < 0) return bad("index set");
      indexes->addIndexesInRange(Range{static_cast<uint64_t>(*location), static_cast<uint64_t>(*length)});
    }
    if (name == "NSMutableIndexSet") return indexes;
    return indexes->copy();
  }
  if (name == "NSError") {
    auto domain = stringOf(field("domain"));
    auto code = integerOf(field("code"));
    Node info = field("userInfo");
    if (!domain || !code || !info || typeOf(info) != NodeType::UID) return bad("error");
    uint64_t ref = 0;
    ref = uidOf(info);
    AllowedScope scope(*this, secure_ ? classSet(errorUserInfoClasses()) : 0);
    Id userInfo = decodeUID(ref);
    if (error_) return nullptr;
    auto dict = rt::as<Dictionary>(userInfo);
    if (userInfo && !dict) return bad("error");
    return Error::create(String(*domain), *code, dict);
  }
  return bad("object");
}

uint32_t KeyedUnarchiver::classSet(const std::vector<const Class*>& classes) {
  Decoding& d = *decoding_;
  std::vector<const Class*> key(classes);
  std::sort(key.begin(), key.end());
  key.erase(std::unique(key.begin(), key.end()), key.end());
  auto [at, added] = d.setNumbers.try_emplace(std::move(key), static_cast<uint32_t>(d.sets.size()));
  if (added) d.sets.push_back(at->first);
  return at->second;
}

bool KeyedUnarchiver::notAllowed(const Class* cls, uint32_t set) {
  fail(CoderReadCorruptError,
       String::format("value of class '%@' is not allowed in this secure decoding. Allowed classes are '{(%@)}'.",
                      cls->name(), classList(decoding_->sets[set])));
  return false;
}

bool KeyedUnarchiver::judge(uint64_t uid, uint32_t set) {
  Decoding& d = *decoding_;
  // Marks `object` judged against `set`; false when it already was.
  auto mark = [&](uint64_t object) {
    uint32_t& first = d.judged[object];
    if (first == set) return false;
    if (first == Decoding::kNoSet) {
      first = set;
      return true;
    }
    std::vector<uint32_t>& more = d.judgedMore[object];
    if (std::find(more.begin(), more.end(), set) != more.end()) return false;
    more.push_back(set);
    return true;
  };
  auto allowed = [&](const Class* cls) {
    for (const Class* c : d.sets[set])
      if (cls->isSubclassOfClass(c)) return true;
    return false;
  };
  std::vector<uint64_t> pending;
  auto visit = [&](uint64_t object) {
    if (!mark(object)) return true;
    Node node = d.objects[object];
    // An unknown class fails as such when its object is made.
    if (const Class* cls = codedClass(node); cls && !allowed(cls)) return notAllowed(cls, set);
    // An object made now has what it holds judged as its decoding reaches it.
    if (object == uid && d.state[object] == Decoding::Pending) return true;
    auto name = typeOf(node) == NodeType::Dict ? stringOf(itemOf(node, archive::kClassKey))
                                                        : std::nullopt;
    if (name && isValueContainer(*name)) {
      for (const char* key : {"items", "keys", "values"})
        for (Node item : itemsOf(itemOf(node, key))) {
          uint64_t ref = 0;
          if (typeOf(item) != NodeType::UID) continue;
          ref = uidOf(item);
          if (ref != 0 && ref < d.objects.size()) pending.push_back(ref);
        }
    }
    if (auto held = d.held.find(object); held != d.held.end())
      pending.insert(pending.end(), held->second.begin(), held->second.end());
    return true;
  };
  if (!visit(uid)) return false;
  while (!pending.empty()) {
    const uint64_t object = pending.back();
    pending.pop_back();
    if (!visit(object)) return false;
  }
  return true;
}

const Class* KeyedUnarchiver::codedClass(const void* raw) {
  auto node = static_cast<Node>(raw);
  switch (typeOf(node)) {
    case NodeType::String: return StringObject::classObject();
    case NodeType::Integer:
    case NodeType::Real:
    case NodeType::Boolean: return Number::classObject();
    case NodeType::Data: return Data::classObject();
    case NodeType::Dict: {
      auto name = stringOf(itemOf(node, archive::kClassKey));
      return name ? Class::named(*name) : nullptr;
    }
    default: return nullptr;
  }
}

Id KeyedUnarchiver::decodeCustom(uint64_t uid, const void* node, const std::string& className) {
  const Class* cls = Class::named(className);
  if (!cls)
    return fail(CoderReadCorruptError,
                String::format("cannot decode object of class (%s): the class is not known", className.c_str()));
  if (secure_ && !supportsSecureCoding(cls))
    return fail(CoderReadCorruptError, String::format("class '%@' does not support secure coding", cls->name()));
  CurrentScope scope(decoding_->current, static_cast<Node>(node));
  struct OwnerScope {
    uint64_t& slot;
    uint64_t saved;
    ~OwnerScope() { slot = saved; }
  } owner{decoding_->currentUid, decoding_->currentUid};
  decoding_->currentUid = uid;
  chargeBuild(kObjectCost);
  // A class's own decoding may change what it decoded (a mutable container it fills further):
  // hashes and comparisons kept from before may no longer hold.
  struct Refresh {
    Decoding& d;
    ~Refresh() {
      if (d.keptHashes) d.keptHashes->refresh();
      if (d.keptComparisons) d.keptComparisons->refresh();
    }
  } refresh{*decoding_};
  if (DecodeFactory factory = registeredDecoder(cls)) return factory(*this);
  Id instance = cls->createInstance();
  auto coding = dynamic_cast<Coding*>(instance.get());
  if (!coding)
    return fail(CoderReadCorruptError, String::format("class '%@' cannot be decoded", cls->name()));
  decoding_->made[uid] = instance;  // reachable from its own members from here on
  if (!coding->initWithCoder(*this)) return nullptr;
  return instance;
}

bool KeyedUnarchiver::decodeBool(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return false;
  switch (typeOf(node)) {
    case NodeType::Boolean: {
      uint8_t b = 0;
      b = boolOf(node);
      return b != 0;
    }
    case NodeType::Integer: return *integerOf(node) != 0;
    default: fail(CoderReadCorruptError, String::format("value for key '%@' is not a boolean", key)); return false;
  }
}

int64_t KeyedUnarchiver::decodeInt64(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return 0;
  switch (typeOf(node)) {
    case NodeType::Integer: return *integerOf(node);
    case NodeType::Boolean: return decodeBool(key) ? 1 : 0;
    case NodeType::Real: {
      double v = 0;
      v = realOf(node);
      if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) return static_cast<int64_t>(v);
      break;
    }
    default: break;
  }
  fail(CoderReadCorruptError, String::format("value for key '%@' is not a 64-bit integer", key));
  return 0;
}

int32_t KeyedUnarchiver::decodeInt32(const String& key) {
  int64_t v = decodeInt64(key);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    fail(CoderReadCorruptError, String::format("value (%lld) for key '%@' too large to fit in 32-bit integer",
                                               static_cast<long long>(v), key));
    return 0;
  }
  return static_cast<int32_t>(v);
}

double KeyedUnarchiver::decodeDouble(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return 0;
  switch (typeOf(node)) {
    case NodeType::Real: {
      double v = 0;
      v = realOf(node);
      return v;
    }
    case NodeType::Integer: return static_cast<double>(*integerOf(node));
    default: fail(CoderReadCorruptError, String::format("value for key '%@' is not a number", key)); return 0;
  }
}

std::vector<uint8_t> KeyedUnarchiver::decodeBytes(const String& key) {
  auto node = static_cast<Node>(lookup(key));
  if (!node || error_) return {};
  if (typeOf(node) != NodeType::Data) {
    fail(CoderReadCorruptError, String::format("value for key '%@' is not bytes", key));
    return {};
  }
  uint64_t length = 0;
  const char* p = dataOf(node, length);
  if (!p) return {};
  chargeBuild(length);
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length);
}

void KeyedUnarchiver::finishDecoding() { finished_ = true; }

RT_IMPLEMENT_PLATFORM(KeyedUnarchiver) {}

}  // namespace fd
