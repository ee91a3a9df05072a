#include "platform/foundation/serialization/KeyedUnarchiver.h"

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/foundation/serialization/BinaryPropertyListReader.h"
#include "platform/foundation/serialization/KeyedArchiveLoops.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/StackRoom.h"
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
#include "platform/foundation/values/ValueHashMemo.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/net/URL.h"

namespace fd {

namespace {

const std::unordered_set<std::string>& valueClassNames() {
  static const std::unordered_set<std::string>& names = *new std::unordered_set<std::string>{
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
  // The list's own values are of these classes exactly: told apart by their class first.
  const Class* c = node->getClass();
  if (c == Dictionary::classObject()) return NodeType::Dict;
  if (c == PropertyListUID::classObject()) return NodeType::UID;
  if (c == StringObject::classObject()) return NodeType::String;
  if (c == Array::classObject()) return NodeType::Array;
  if (dynamic_cast<const StringObject*>(node)) return NodeType::String;
  if (auto n = dynamic_cast<const Number*>(node))
    return n->isBool() ? NodeType::Boolean : n->isFloatingPoint() ? NodeType::Real : NodeType::Integer;
  if (dynamic_cast<const Data*>(node)) return NodeType::Data;
  if (dynamic_cast<const Dictionary*>(node)) return NodeType::Dict;
  if (dynamic_cast<const Array*>(node)) return NodeType::Array;
  if (dynamic_cast<const PropertyListUID*>(node)) return NodeType::UID;
  return NodeType::Other;
}

// A key the reader looks up in the list's dictionaries, hashed once.
struct ListKey {
  explicit ListKey(const char* text) : key(text), hash(key.hash()) {}
  String key;
  size_t hash;
};

// The keys the reader looks up in the list's dictionaries, made once.
struct ListKeys {
  ListKey format{archive::kFormatKey}, version{archive::kVersionKey}, top{archive::kTopKey},
      objects{archive::kObjectsKey}, className{archive::kClassKey};
  ListKey items{"items"}, keys{"keys"}, values{"values"}, base{"base"}, userInfo{"userInfo"}, relative{"relative"},
      domain{"domain"}, code{"code"}, string{"string"}, bytes{"bytes"}, ranges{"ranges"}, time{"time"}, type{"type"},
      unsignedValue{"unsigned"};
  // What a container lists, in order: its members, or its keys then their values.
  const ListKey* lists[3] = {&items, &keys, &values};
  // What a URL or an error names besides.
  const ListKey* named[2] = {&base, &userInfo};
};

const ListKeys& listKeys() {
  static const ListKeys& keys = *new ListKeys();
  return keys;
}

Node itemOf(Node dictionary, const String& key, size_t hash) {
  if (dictionary->getClass() == Dictionary::classObject())
    return static_cast<const Dictionary*>(dictionary)->valueForStringKey(key, hash);
  auto d = dynamic_cast<const Dictionary*>(dictionary);
  return d ? d->valueForStringKey(key, hash) : nullptr;
}

Node itemOf(Node dictionary, const ListKey& key) { return itemOf(dictionary, key.key, key.hash); }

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

// Calls `f` with each object an object of the archive names: its values that are references, and
// those its lists hold.
template <class F> void forEachReference(Node node, F&& f) {
  auto object = [&](Node item) {
    if (item && item->getClass() == PropertyListUID::classObject()) f(uidOf(item));
  };
  auto dict = dynamic_cast<const Dictionary*>(node);
  if (!dict) return;
  for (const Id& value : dict->values()) {
    if (auto list = dynamic_cast<const Array*>(value.get()))
      for (const Id& item : list->objects()) object(item.get());
    else
      object(value.get());
  }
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
// Pairs of containers comparisons may keep decided at once (each some hundred bytes).
constexpr uint64_t kKeptPairsFloor = 1 << 16;
constexpr uint64_t kBytesPerKeptPair = 2;

// What a read may build, in bytes as counted below: a fixed multiple of the archive's size. An
// archive can name one list, string or data from many objects; a reader that built it again
// for each would build far more than it read. Immutable values are made once per value listed,
// so an honest archive builds a few bytes for each byte it holds; the archives inside it (read by
// classes while it is read) count towards the same bound.
constexpr uint64_t kBuildFloor = 1 << 20;
constexpr uint64_t kBuildPerByte = 64;
constexpr uint64_t kObjectCost = 32;   // an object made
constexpr uint64_t kElementCost = 16;  // a reference a container holds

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
// What an object of the archive is, as far as reading it goes.
enum class ObjectKind : uint8_t {
  Malformed,
  Leaf,  // a string, number or data of the list itself
  Plain,  // a value made from its coded fields alone (a mutable string, a date, an index set...)
  Array, MutableArray, Set, MutableSet, Dictionary, MutableDictionary,
  URL,    // made from its string and a base URL it names
  Error,  // made from its domain, code and a user-info dictionary it names
  Custom,  // a class's own decoding
};

bool isMutableKind(ObjectKind k) {
  return k == ObjectKind::MutableArray || k == ObjectKind::MutableSet || k == ObjectKind::MutableDictionary;
}

// Made from what it names, by the reader's own walk.
bool isBuiltKind(ObjectKind k) { return k >= ObjectKind::Array && k <= ObjectKind::Error; }

ObjectKind kindNamed(const std::string& name) {
  static const std::unordered_map<std::string, ObjectKind>& kinds = *new std::unordered_map<std::string, ObjectKind>{
      {"NSArray", ObjectKind::Array},
      {"NSMutableArray", ObjectKind::MutableArray},
      {"NSSet", ObjectKind::Set},
      {"NSMutableSet", ObjectKind::MutableSet},
      {"NSDictionary", ObjectKind::Dictionary},
      {"NSMutableDictionary", ObjectKind::MutableDictionary},
      {"NSURL", ObjectKind::URL},
      {"NSError", ObjectKind::Error},
  };
  if (auto at = kinds.find(name); at != kinds.end()) return at->second;
  return valueClassNames().count(name) ? ObjectKind::Plain : ObjectKind::Custom;
}

// The kind a class name node stands for; Malformed for anything but a string.
ObjectKind kindOfName(std::unordered_map<Node, ObjectKind>& known, Node name) {
  auto [at, added] = known.try_emplace(name, ObjectKind::Malformed);
  if (added)
    if (auto text = stringOf(name)) at->second = kindNamed(*text);
  return at->second;
}

Id emptyMutable(ObjectKind k) {
  if (k == ObjectKind::MutableArray) return MutableArray::create();
  if (k == ObjectKind::MutableSet) return MutableSet::create();
  return MutableDictionary::create();
}

// Keeps one of each run of equal members or keys in each of `keyed`, inner ones first; true if
// any changed. What they hold is hashed once for all of them (a nest of sets would otherwise be
// hashed down to its bottom for each level), and afresh after one of them changed.
bool collapseEach(const std::vector<Object*>& keyed) {
  std::optional<detail::HashScope> hashes;
  hashes.emplace();
  bool changed = false;
  for (Object* made : keyed) {
    if (auto* set = dynamic_cast<Set*>(made)) {
      const size_t before = set->count();
      detail::collapseEqual(*set);
      if (set->count() == before) continue;
    } else if (auto* dict = dynamic_cast<Dictionary*>(made)) {
      const size_t before = dict->count();
      detail::collapseEqual(*dict);
      if (dict->count() == before) continue;
    } else {
      continue;
    }
    changed = true;
    hashes.reset();
    hashes.emplace();
  }
  return changed;
}

}  // namespace

// A container being finished (finishObject): its members in the order the archive lists
// them (items; or keys, then values; then a URL's base, an error's user info), one at a time.
struct KeyedUnarchiver::FinishFrame {
  static constexpr uint64_t kEnd = UINT64_MAX;
  uint64_t uid = 0;
  const std::vector<Id>* lists[3] = {nullptr, nullptr, nullptr};
  uint64_t named[2] = {0, 0};
  uint32_t list = 0;   // which of lists, then named, `at_` is in
  uint32_t at_ = 0;    // members handed out so far
  uint32_t pos = 0;    // within the current list
  uint32_t keys = 0;   // how many of its first members its table hashes
  uint32_t holderAt = 0;  // where its holder lists it
  std::vector<uint64_t> held;  // what it reaches through containers that has not finished
  // The next member's UID (0 for one that is not a reference), or kEnd.
  uint64_t next() {
    while (list < 3) {
      const std::vector<Id>* l = lists[list];
      if (l && pos < l->size()) {
        ++at_;
        const Object* item = (*l)[pos++].get();
        return typeOf(item) == NodeType::UID ? uidOf(item) : 0;
      }
      ++list;
      pos = 0;
    }
    while (list < 5) {
      const uint64_t uid = named[list - 3];
      ++list;
      ++at_;
      if (uid) return uid;
    }
    return kEnd;
  }
};
struct KeyedUnarchiver::Decoding {
  // Pending: not reached. Made: an instance exists whose decoding is still to come (a class's,
  // made by a walk within its loop; a mutable container waiting for its loop's immutable values).
  enum State : uint8_t { Pending, Made, InProgress, Done };
  static constexpr uint32_t kNoSet = std::numeric_limits<uint32_t>::max();
  struct Queued {
    uint64_t uid;
    uint32_t set;  // the classes of the decode that reached it
  };
  Id root;
  Node current = nullptr;  // the coded values being read
  uint64_t currentUid = 0;    // the object whose own decoding runs now (0: the top level)
  std::vector<Node> objects;
  std::vector<Id> made;
  std::vector<uint64_t> started;  // objects in the order their making began
  std::vector<uint64_t> finished;  // objects in the order their decoding ended
  std::vector<State> state;
  std::vector<ObjectKind> kinds;
  std::vector<bool> kindKnown;
  // The kind and the class each class name of the list stands for (the list holds each name once).
  std::unordered_map<Node, ObjectKind> kindsByName;
  std::unordered_map<Node, const Class*> classesByName;
  // Handed to a holder before its decoding ended: it can no longer be replaced.
  std::vector<bool> handedOut;
  unsigned depth = 0;    // classes decoding one inside the other
  unsigned walking = 0;  // values on the reader's walks, one inside the other
  // The height of the graph made, whatever order the archive lists its objects in: for each
  // object 1 + the tallest object it holds (while it is made, the tallest so far). An object
  // reached before its decoding ended counts nothing there.
  std::vector<uint32_t> height;
  // An object was reached before its decoding ended: the sets and dictionaries made since may
  // hold members whose contents change after they were hashed.
  bool reachedUnfinished = false;
  // Those sets and dictionaries, in the order made: each holds every member it lists, hashed as
  // it stood (members equal then may differ later), hashed again once what it reaches has
  // finished, and its equal members collapsed once nothing it reaches can change (at the
  // latest when the top-level object is complete).
  std::vector<uint64_t> provisional;
  std::vector<bool> provisionalMark;
  // Those sets and dictionaries finished while what they reach through containers was not (an
  // ancestor of the decode that finished them: a class decoding, a container being built or
  // finished), with what that was; and for each such object, the ones to hash again when it
  // finishes.
  std::unordered_map<uint64_t, std::vector<uint64_t>> heldUnfinished;
  std::unordered_map<uint64_t, std::vector<uint64_t>> hashAgainWhenDone;
  // For a class that had not finished, or a container reaching one, when a set, dictionary or
  // array made while something was unfinished listed it: where each lists it, to take its hash
  // again there (and in what holds that) once the class finishes wherever it does.
  // Kept as a list for each object through `listings`, `listedFirst` its first (1-based; 0: none).
  struct Listing {
    uint32_t container;
    uint32_t at;
    uint32_t next;
  };
  std::vector<Listing> listings;
  std::vector<uint32_t> listedFirst;
  // For a container that listed such objects, how many of those listings wait for theirs to
  // finish: it is hashed again where it is listed once, as the last of them finishes.
  std::vector<uint32_t> unfinishedListed;
  bool hasClasses = false;  // any object is a class's own: only classes read sets before the end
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
  // Loops (archive::numberLoops). A walk within one makes its classes ahead and builds its
  // containers whole; the classes then decode depth first (finishObject), so each class gets
  // each container whole and each object finished but for its ancestors; see
  // docs/architecture.md, "Data formats".
  std::vector<uint32_t> loop;
  // For each loop, its immutable values being made, by how many classes were decoding as each
  // began (a class built from its values may make more inside its decoding), innermost last;
  // with the mutable containers a walk at that level handed out empty, to fill once those
  // values exist. A walk deeper fills them at once: the class decoding there reads them.
  struct Building {
    unsigned depth;
    uint32_t immutables;
    std::vector<Queued> waiting;
  };
  std::vector<std::vector<Building>> building;
  std::unordered_map<uint64_t, unsigned> waitingAt;  // the level each of those waits at
  // The classes of the decode that reached each class made ahead of its decoding.
  std::unordered_map<uint64_t, uint32_t> madeUnder;
  // For each loop: the decodings under way that its classes cannot decode inside, as they could
  // reach them and find no object yet, or a container short: classes built from their coded
  // values (registerDecoder), and containers the walk is building. A class of the loop reached
  // meanwhile is made ahead, held as it is, and decoded (`deferred`) once none is under way.
  std::vector<uint32_t> blocking;
  // Changes whenever a decoding blocking a loop starts or ends: what waitsForLoop found for an
  // object holds while it stays the same (`verdictAt` is the stamp it was found at, 0: never).
  uint64_t blockGeneration = 1;
  std::vector<uint64_t> verdictAt;
  std::vector<bool> waits;
  std::vector<uint64_t> visitedBy;  // the walk of waitsForLoop that met each object last
  uint64_t walks = 0;
  // Containers built whose members, through containers, are all built too: none is being filled.
  std::vector<bool> wholeBuilt;
  std::vector<std::vector<Queued>> deferred;
  std::vector<uint32_t> unblocked;  // loops no longer blocked whose deferred classes are to decode
  // Containers (and URLs, errors) built whose members are all finished but for ancestors, or
  // being finished now, further up the chain of decodings.
  // FinishedHolding: finished while something it reaches through containers had not.
  enum Finish : uint8_t { Unfinished, Finishing, Finished, FinishedHolding };
  std::vector<Finish> finishing;
  // Those finished while a class they hold was made ahead and held back (its loop blocked),
  // with that loop: finished again, that class decoded, once a decode reaches them unblocked.
  std::unordered_map<uint64_t, uint32_t> heldBack;
  std::vector<FinishFrame> finishing_;  // the containers being finished, innermost last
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

// One value being made by the reader's walk, which keeps its own stack: a container, a URL or
// an error, with the objects it names still to be reached.
struct KeyedUnarchiver::BuildFrame {
  uint64_t uid = 0;
  ObjectKind kind = ObjectKind::Malformed;
  uint32_t loop = archive::kNoLoop;
  uint32_t set = 0;          // the classes what it holds is judged against
  uint32_t memberSet = 0;    // ... and decoded under
  bool root = false;         // what the walk answers
  bool deliver = true;       // held by the frame below (a container filled late is not)
  std::vector<uint64_t> refs;  // items; or keys, then values; or the base URL or user info
  size_t next = 0;
  std::vector<Id> members;
  Id container;              // a mutable container, made before what it holds
  std::string text;          // a URL's string, an error's domain
  int64_t code = 0;          // an error's code
  uint32_t height = 0;       // the tallest object it holds so far
  bool made = false;         // `result` is made; containers of its loop may still be filled above it
  Id result;
};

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
  auto format = stringOf(itemOf(root, listKeys().format));
  auto version = integerOf(itemOf(root, listKeys().version));
  Node top = itemOf(root, listKeys().top);
  Node objects = itemOf(root, listKeys().objects);
  if (!format || *format != archive::kFormatName || !version || *version != archive::kVersion || !top ||
      typeOf(top) != NodeType::Dict || !objects || typeOf(objects) != NodeType::Array)
    return refuse("not a keyed archive");
  d->current = top;
  d->objects = itemsOf(objects);
  if (d->objects.empty()) return refuse("no objects");
  const size_t n = d->objects.size();
  d->made.resize(n);
  d->state.resize(n, Decoding::Pending);
  d->kinds.resize(n, ObjectKind::Malformed);
  d->kindKnown.resize(n, false);
  d->handedOut.resize(n, false);
  d->judged.resize(n, Decoding::kNoSet);
  d->height.resize(n, 0);
  for (Node object : d->objects) {
    Node name = typeOf(object) == NodeType::Dict ? itemOf(object, listKeys().className) : nullptr;
    if (name && kindOfName(d->kindsByName, name) == ObjectKind::Custom) {
      d->hasClasses = true;
      break;
    }
  }
  uint32_t loops = 0;
  d->loop = archive::numberLoops(d->objects, loops);
  d->building.resize(loops);
  d->blocking.resize(loops, 0);
  d->provisionalMark.resize(n, false);
  d->unfinishedListed.resize(n, 0);
  d->listedFirst.resize(n, 0);
  d->deferred.resize(loops);
  d->verdictAt.resize(n, 0);
  d->waits.resize(n, false);
  d->visitedBy.resize(n, 0);
  d->wholeBuilt.resize(n, false);
  d->finishing.resize(n, Decoding::Unfinished);
  d->archiveBytes = data->length();
  d->build.limit = kBuildFloor + kBuildPerByte * d->archiveBytes;
  decoding_ = d.release();
  return true;
}

KeyedUnarchiver::~KeyedUnarchiver() { delete decoding_; }

unsigned KeyedUnarchiver::depth() const { return decoding_ ? decoding_->depth + decoding_->walking : 0; }

bool KeyedUnarchiver::countHeight(uint32_t& holder, uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.state[uid] != Decoding::Done) return true;
  const uint32_t h = d.height[uid];
  if (h >= maxDepth_) {
    fail(CoderReadCorruptError, String::format("archive nests objects more than %u deep", maxDepth_));
    return false;
  }
  holder = std::max(holder, h);
  return true;
}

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
  // Stored as it is unless it starts with "$".
  if (key.isEmpty() || key[0] != u'$') return itemOf(decoding_->current, key, key.hash());
  const String stored(archive::storedKey(key));
  return itemOf(decoding_->current, stored, stored.hash());
}

bool KeyedUnarchiver::containsValueForKey(const String& key) const { return lookup(key) != nullptr; }

Id KeyedUnarchiver::decodeObjectForKey(const String& key) {
  if (error_) return nullptr;
  auto node = static_cast<Node>(lookup(key));
  if (!node) return nullptr;
  Id object = decodeReference(node, nullptr, key);
  if (!secure_ || error_ || !decoding_->currentUid || typeOf(node) != NodeType::UID) return object;
  return holdUnnamed(uidOf(node)) ? object : nullptr;
}

bool KeyedUnarchiver::holdUnnamed(uint64_t uid) {
  Decoding& d = *decoding_;
  if (uid == 0 || uid >= d.objects.size()) return true;
  // The member takes the classes its holder is held to: those of the decode that made the
  // holder (judged on the way here) and those of every other decode that has reached it.
  const uint64_t holder = d.currentUid;
  d.held[holder].push_back(uid);
  if (auto more = d.judgedMore.find(holder); more != d.judgedMore.end()) {
    std::vector<uint32_t> sets = more->second;  // judging may reach the holder again
    sets.push_back(d.judged[holder]);
    for (uint32_t set : sets)
      if (!judge(uid, set)) return false;
  }
  return true;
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

// A class's decodes nest one inside the other as deep as the classes of the graph decode one
// another (a list of a million nodes, each decoding the next): this frame is paid at every
// level, so it holds nothing but the call; the top level's bounds and failures live apart.
Id KeyedUnarchiver::decodeReference(const void* node, const std::vector<const Class*>* check, const String& key) {
  auto n = static_cast<Node>(node);
  if (typeOf(n) != NodeType::UID) return notAnObject(key);
  const uint64_t uid = uidOf(n);
  if (decoding_->depth == 0 && decoding_->currentUid == 0) return decodeTopLevel(uid, check, key);
  Id object = decodeUID(uid);
  if (error_) return nullptr;
  if (object && check) {
    for (const Class* c : *check)
      if (object->isKindOfClass(c)) return object;
    return unexpectedClass(key, object, *check);
  }
  return object;
}

Id KeyedUnarchiver::notAnObject(const String& key) {
  return fail(CoderReadCorruptError, String::format("value for key '%@' is not an object", key));
}

Id KeyedUnarchiver::unexpectedClass(const String& key, const Id& object, const std::vector<const Class*>& classes) {
  return fail(CoderReadCorruptError,
              String::format("value for key '%@' was of unexpected class '%@'. Allowed classes are '{(%@)}'.", key,
                             object->className(), classList(classes)));
}

Id KeyedUnarchiver::decodeTopLevel(uint64_t uid, const std::vector<const Class*>* check, const String& key) {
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
      for (auto& levels : d.building) levels.clear();
      d.waitingAt.clear();
      for (auto& deferred : d.deferred) deferred.clear();
      std::fill(d.blocking.begin(), d.blocking.end(), 0);
      ++d.blockGeneration;
      d.unblocked.clear();
      d.heldBack.clear();
      d.heldUnfinished.clear();
      d.hashAgainWhenDone.clear();
      if (!d.listings.empty()) forgetListings(d);
      for (uint64_t uid : d.provisional) d.provisionalMark[uid] = false;
      d.provisional.clear();
      for (size_t i = mark; i < d.started.size(); ++i) {
        const Id& made = d.made[d.started[i]];
        if (auto array = rt::as<MutableArray>(made)) array->removeAllObjects();
        else if (auto set = rt::as<MutableSet>(made)) set->removeAllObjects();
        else if (auto dict = rt::as<MutableDictionary>(made)) dict->removeAllObjects();
      }
    }
  } release{*this, decoding_->depth == 0 && decoding_->currentUid == 0, decoding_->started.size(), error_ != nullptr,
            std::uncaught_exceptions()};
  Decoding& d = *decoding_;
  const bool topLevel = release.topLevel;
  // A top-level object is read within a bound of comparisons and hash steps proportional to
  // the archive, and with what it hashes and compares kept from one container to the next
  // until something is reached unfinished.
  std::optional<detail::ContainerWorkLimit> work;
  std::optional<detail::KeptHashes> keptHashes;
  std::optional<detail::KeptComparisons> keptComparisons;
  // Mutable strings and data a read makes keep their hashes while they do not change: one
  // shared by many sets is hashed once, not once for each.
  std::optional<detail::ValueHashMemo> valueHashes;
  const uint64_t workBound = kWorkFloor + kWorkPerByte * d.archiveBytes;
  const uint64_t keptBound = kKeptPairsFloor + d.archiveBytes / kBytesPerKeptPair;
  // The outermost read's budget of what may be built, shared by the reads inside it.
  struct BuildScope {
    BuildBudget* installed = nullptr;
    ~BuildScope() {
      if (installed && activeBuildBudget() == installed) activeBuildBudget() = nullptr;
    }
  } buildScope;
  if (topLevel && !activeBuildBudget()) buildScope.installed = activeBuildBudget() = &d.build;
  if (topLevel) {
    work.emplace(workBound, keptBound);
    valueHashes.emplace();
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
    if (topLevel && d.reachedUnfinished && !completeGraph(release.mark)) return nullptr;
  } catch (const detail::ContainerWorkExceeded& e) {
    if (!topLevel) throw;
    if (e.tooManyKept)
      return fail(CoderReadCorruptError,
                  String::format("archive holds containers whose comparison keeps more than %llu pairs",
                                 static_cast<unsigned long long>(keptBound)));
    return fail(CoderReadCorruptError,
                String::format("archive holds containers that take more than %llu steps to compare and hash",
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
    for (const Class* c : *check)
      if (object->isKindOfClass(c)) return object;
    return unexpectedClass(key, object, *check);
  }
  return object;
}

bool KeyedUnarchiver::completeGraph(size_t startedMark) {
  Decoding& d = *decoding_;
  // Sets and dictionaries change from here on: nothing hashed before holds.
  if (d.keptHashes) d.keptHashes->forget();
  // Hashes immutable containers kept while what they reach was being made.
  for (size_t i = startedMark; i < d.started.size(); ++i)
    if (const Object* made = d.made[d.started[i]].get()) detail::forgetKeptHash(*made);
  // Every member of the sets and dictionaries made while something was unfinished is complete
  // now: each is hashed again, and equal members collapse as they would in a set made of them,
  // the inner sets first; the keys are hashed again after.
  std::vector<Object*> keyed;
  keyed.reserve(d.provisional.size());
  for (uint64_t uid : d.provisional) {
    d.provisionalMark[uid] = false;
    if (Object* made = d.made[uid].get()) keyed.push_back(made);
  }
  d.provisional.clear();
  d.heldUnfinished.clear();
  d.hashAgainWhenDone.clear();
  if (!d.listings.empty()) forgetListings(d);
  d.reachedUnfinished = false;
  auto rehashAll = [&] {
    detail::HashScope hashes;
    for (Object* made : keyed) {
      if (auto* set = dynamic_cast<Set*>(made)) detail::rehashKeys(*set);
      else if (auto* dict = dynamic_cast<Dictionary*>(made)) detail::rehashKeys(*dict);
    }
  };
  rehashAll();
  if (collapseEach(keyed)) rehashAll();
  return true;
}

bool KeyedUnarchiver::stillUnfinished(uint64_t uid) const {
  const Decoding& d = *decoding_;
  if (d.state[uid] != Decoding::Done) return true;
  // A container built is finished (its sets settled, its classes decoded) by the decode that
  // gets it, where any class can read it.
  return d.hasClasses && d.kindKnown[uid] && isBuiltKind(d.kinds[uid]) &&
         (d.finishing[uid] == Decoding::Unfinished || d.finishing[uid] == Decoding::Finishing);
}

void KeyedUnarchiver::collectUnfinished(uint64_t uid, std::vector<uint64_t>& out) {
  Decoding& d = *decoding_;
  if (stillUnfinished(uid)) {
    out.push_back(uid);
    return;
  }
  if (d.state[uid] != Decoding::Done || d.finishing[uid] != Decoding::FinishedHolding) return;
  // What it held unfinished when it finished, found again: most of it has finished since.
  walkHeld(uid, true, [&](uint64_t o) {
    if (stillUnfinished(o)) {
      out.push_back(o);
      return Walk::Past;
    }
    return d.state[o] == Decoding::Done && d.finishing[o] == Decoding::FinishedHolding ? Walk::Through : Walk::Past;
  });
}

bool KeyedUnarchiver::walkHeld(uint64_t uid, bool named, const std::function<Walk(uint64_t)>& look) {
  Decoding& d = *decoding_;
  std::vector<uint64_t> pending{uid};
  std::unordered_set<uint64_t> seen;
  while (!pending.empty()) {
    const uint64_t o = pending.back();
    pending.pop_back();
    if (o == 0 || o >= d.objects.size() || !seen.insert(o).second) continue;
    detail::chargeContainerWork();
    const Walk next = look(o);
    if (next == Walk::Stop) return true;
    if (next == Walk::Past) continue;
    Node node = d.objects[o];
    for (const ListKey* key : listKeys().lists)
      for (Node item : itemsOf(itemOf(node, *key)))
        if (typeOf(item) == NodeType::UID) pending.push_back(uidOf(item));
    if (!named) continue;
    for (const ListKey* key : listKeys().named)
      if (Node item = itemOf(node, *key); item && typeOf(item) == NodeType::UID) pending.push_back(uidOf(item));
  }
  return false;
}

void KeyedUnarchiver::hashAgain(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!d.provisionalMark[uid]) return;
  Object* made = d.made[uid].get();
  // Sets and dictionaries change from here on: nothing hashed before holds.
  if (d.keptHashes) d.keptHashes->forget();
  detail::HashScope hashes;
  if (auto* set = dynamic_cast<Set*>(made)) {
    detail::chargeContainerWork(set->count());
    detail::rehashKeys(*set);
  } else if (auto* dict = dynamic_cast<Dictionary*>(made)) {
    detail::chargeContainerWork(dict->count());
    detail::rehashKeys(*dict);
  }
}

std::vector<uint64_t> KeyedUnarchiver::stillHeld(uint64_t uid, const std::vector<uint64_t>& held) {
  std::vector<uint64_t> still;
  for (uint64_t o : held)
    if (o != uid) collectUnfinished(o, still);
  std::sort(still.begin(), still.end());
  still.erase(std::unique(still.begin(), still.end()), still.end());
  still.erase(std::remove(still.begin(), still.end(), uid), still.end());
  return still;
}

bool KeyedUnarchiver::settle(uint64_t uid, const std::vector<uint64_t>& held) {
  Decoding& d = *decoding_;
  std::vector<uint64_t> still = held.empty() ? std::vector<uint64_t>{} : stillHeld(uid, held);
  if (still.empty()) {
    d.finishing[uid] = Decoding::Finished;
    return true;
  }
  d.finishing[uid] = Decoding::FinishedHolding;
  // Only the sets and dictionaries: hashed again as what they hold finishes.
  if (!d.provisionalMark[uid]) return false;
  for (uint64_t o : still) d.hashAgainWhenDone[o].push_back(uid);
  d.heldUnfinished[uid] = std::move(still);
  return false;
}

void KeyedUnarchiver::resolved(uint64_t uid, bool settledWhole, bool reachesItself) {
  Decoding& d = *decoding_;
  std::vector<uint64_t> again;
  std::vector<Object*> whole;
  if (auto waiting = d.hashAgainWhenDone.find(uid); waiting != d.hashAgainWhenDone.end()) {
    const std::vector<uint64_t> containers = std::move(waiting->second);
    d.hashAgainWhenDone.erase(waiting);
    // In the order they were finished, inner ones first.
    for (uint64_t container : containers) {
      auto held = d.heldUnfinished.find(container);
      if (held == d.heldUnfinished.end()) continue;
      const std::vector<uint64_t> before = std::move(held->second);
      d.heldUnfinished.erase(held);
      again.push_back(container);
      std::vector<uint64_t> still = stillHeld(container, before);
      if (still.empty()) {
        d.finishing[container] = Decoding::Finished;
        whole.push_back(d.made[container].get());
        continue;
      }
      for (uint64_t o : still)
        if (!std::binary_search(before.begin(), before.end(), o)) d.hashAgainWhenDone[o].push_back(container);
      d.heldUnfinished[container] = std::move(still);
    }
  }
  const bool keyed = d.provisionalMark[uid];
  if (settledWhole && keyed) whole.push_back(d.made[uid].get());
  // Equal members collapse in what has finished, inner containers before those holding them,
  // this one last; then each is hashed again, as what their keys reach is complete (or has
  // collapsed) only now.
  const bool collapsed = !whole.empty() && collapseEach(whole);
  for (uint64_t container : again) hashAgain(container);
  if (keyed && (collapsed || reachesItself)) hashAgain(uid);
}

uint32_t KeyedUnarchiver::loopOf(uint64_t uid) const {
  return cycles_ && uid != 0 ? decoding_->loop[uid] : archive::kNoLoop;
}

int KeyedUnarchiver::kindOf(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!d.kindKnown[uid]) {
    Node node = d.objects[uid];
    ObjectKind kind = ObjectKind::Malformed;
    switch (typeOf(node)) {
      case NodeType::String:
      case NodeType::Integer:
      case NodeType::Real:
      case NodeType::Boolean:
      case NodeType::Data: kind = ObjectKind::Leaf; break;
      case NodeType::Dict:
        if (Node name = itemOf(node, listKeys().className)) kind = kindOfName(d.kindsByName, name);
        break;
      default: break;
    }
    d.kinds[uid] = kind;
    d.kindKnown[uid] = true;
  }
  return static_cast<int>(d.kinds[uid]);
}

// An object reached by a class's own decoding, or by the top level: finished when it is handed
// over, but for the objects whose decoding led here (they come back as they are).
Id KeyedUnarchiver::decodeUID(uint64_t uid) {
  Decoding& d = *decoding_;
  if (uid == 0) return nullptr;
  if (uid >= d.objects.size()) return fail(CoderReadCorruptError, "object reference out of range");
  // Every object of the graph passes here or through the reader's walk, where secure decoding
  // judges it: before anything is made of it, and again whenever a decode naming other classes
  // reaches it.
  if (secure_ && !judge(uid, allowed_)) return nullptr;
  bool walk = false;
  // A class not yet decoding decodes now (as reach would decode it for a class's decode), with
  // reach's frame kept off the stack of classes decoding one another.
  Id object = static_cast<ObjectKind>(kindOf(uid)) == ObjectKind::Custom &&
                      (d.state[uid] == Decoding::Pending || d.state[uid] == Decoding::Made) && !waitsForLoop(uid)
                  ? decodeClass(uid)
                  : reach(uid, loopOf(d.currentUid), false, walk);
  if (error_) return nullptr;
  if (walk) object = build(uid);
  if (error_) return nullptr;
  if (!finishObject(uid)) return nullptr;
  if (d.currentUid && blockedFor(uid) && holdsContainerBeingFilled(uid)) return unreadableLoop(uid);
  if (d.currentUid && !countHeight(d.height[d.currentUid], uid)) return nullptr;
  return object;
}

Id KeyedUnarchiver::reach(uint64_t uid, uint32_t holderLoop, bool walking, bool& needsWalk) {
  Decoding& d = *decoding_;
  if (d.state[uid] == Decoding::Done) return d.made[uid];
  const auto kind = static_cast<ObjectKind>(kindOf(uid));
  const uint32_t loop = loopOf(uid);
  const bool inside = loop != archive::kNoLoop && loop == holderLoop;
  auto unfinished = [&]() -> Id {
    if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
    d.reachedUnfinished = true;
    d.handedOut[uid] = true;
    return d.made[uid];
  };
  switch (d.state[uid]) {
    case Decoding::Done: return d.made[uid];
    case Decoding::InProgress:
      if (!cycles_) return fail(CoderReadCorruptError, "archive holds a cycle");
      // Made before what it holds (a mutable container, a class's instance): a holder may keep
      // it meanwhile. A class's decoding reaching a container still being made could only
      // read it short: that is a class decoded during its loop's walk, as one built from its
      // values is.
      if (d.made[uid] && !(isBuiltKind(kind) && !walking)) return unfinished();
      return unreadableLoop(uid);
    case Decoding::Made:
      if (kind == ObjectKind::Custom) {
        // Made ahead by a walk of its loop: a walk holds it as it is; a class's decoding
        // reaching it is not its ancestor, so it decodes now, unless its loop is blocked.
        if (inside && walking) return unfinished();
        if (waitsForLoop(uid)) return holdAhead(uid);
        return decodeClass(uid);
      }
      // A container of the loop waiting to be filled: the walk that handed it out holds it as it
      // is. A class built from its coded values reaching it, by its own decode or a walk inside
      // that (no other class of the loop decodes while an immutable value of the loop is made),
      // must read it whole: it is filled now (the loop's list of those waiting passes over it).
      if (auto at = d.waitingAt.find(uid); walking && (at == d.waitingAt.end() || d.depth <= at->second))
        return unfinished();
      needsWalk = true;
      return nullptr;
    case Decoding::Pending: break;
  }
  switch (kind) {
    case ObjectKind::Leaf: {
      d.state[uid] = Decoding::InProgress;
      d.started.push_back(uid);
      d.height[uid] = 1;
      return finish(uid, sharedValue(d.values, d.objects[uid]));
    }
    case ObjectKind::Plain: {
      d.state[uid] = Decoding::InProgress;
      d.started.push_back(uid);
      d.height[uid] = 1;
      Id value = makePlainValue(d.objects[uid]);
      return error_ ? nullptr : finish(uid, value);
    }
    case ObjectKind::Custom:
      // Reached by a walk within its loop, a class is made now and decoded once the containers
      // the walk builds hold it (finishObject).
      if (inside && walking) {
        const Class* cls = classNamedBy(uid);
        if (cls && !registeredDecoder(cls)) return deferClass(uid, cls);
      }
      if (waitsForLoop(uid)) return holdAhead(uid);
      return decodeClass(uid);
    case ObjectKind::Malformed:
      return fail(CoderReadCorruptError, "incomprehensible archive: malformed object");
    default: break;
  }
  // A mutable container reached while an immutable value of its loop is being made: handed
  // out empty and filled once that value exists, before any class of the loop reads it.
  // A class built from its values decoding meanwhile (the loop's other classes wait) reads it
  // whole: its walks fill it at once.
  if (walking && isMutableKind(kind) && loop != archive::kNoLoop && !d.building[loop].empty() &&
      d.building[loop].back().depth == d.depth) {
    chargeBuild(kObjectCost);
    Id container = emptyMutable(kind);
    d.made[uid] = container;
    d.state[uid] = Decoding::Made;
    d.started.push_back(uid);
    d.building[loop].back().waiting.push_back({uid, allowed_});
    d.waitingAt[uid] = d.depth;
    if (d.keptHashes) d.keptHashes->setUnfinished(*container, true);
    return unfinished();
  }
  needsWalk = true;
  return nullptr;
}

Id KeyedUnarchiver::deferClass(uint64_t uid, const Class* cls) {
  Decoding& d = *decoding_;
  if (secure_ && !supportsSecureCoding(cls))
    return fail(CoderReadCorruptError, String::format("class '%@' does not support secure coding", cls->name()));
  chargeBuild(kObjectCost);
  Id instance = cls->createInstance();
  if (!dynamic_cast<Coding*>(instance.get()))
    return fail(CoderReadCorruptError, String::format("class '%@' cannot be decoded", cls->name()));
  d.made[uid] = instance;
  d.state[uid] = Decoding::Made;
  d.started.push_back(uid);
  d.madeUnder[uid] = allowed_;
  if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
  d.reachedUnfinished = true;
  d.handedOut[uid] = true;
  return instance;
}

bool KeyedUnarchiver::holdsContainerBeingFilled(uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.wholeBuilt[uid]) return false;
  std::vector<uint64_t> met;
  const bool filling = walkHeld(uid, false, [&](uint64_t o) {
    if (!isBuiltKind(static_cast<ObjectKind>(kindOf(o))) || d.wholeBuilt[o]) return Walk::Past;
    if (d.state[o] != Decoding::Done) return Walk::Stop;
    met.push_back(o);
    return Walk::Through;
  });
  // Built containers stay built: each is walked once however many decodes reach it.
  if (!filling)
    for (uint64_t o : met) d.wholeBuilt[o] = true;
  return filling;
}

bool KeyedUnarchiver::blockedFor(uint64_t uid) const {
  const uint32_t loop = loopOf(uid);
  return loop != archive::kNoLoop && decoding_->blocking[loop] > 0;
}

// A class of a loop blocked by a decoding under way (a class built from its coded values, a
// container being built) decodes now unless its decoding could need what that decoding makes:
// it waits only when it names, directly or through objects not yet made, something that cannot
// be handed out whole now. An object that exists stops the search: a class decoding further up
// comes back as it is, and a finished class is what it is. Built containers are looked through,
// as they may hold classes made ahead and not decoded.
bool KeyedUnarchiver::waitsForLoop(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!blockedFor(uid)) return false;
  const uint64_t stamp = d.blockGeneration;
  if (d.verdictAt[uid] == stamp) return d.waits[uid];
  const uint32_t loop = d.loop[uid];
  const uint64_t walk = ++d.walks;
  std::vector<uint64_t> pending{uid};
  std::vector<uint64_t> met;
  bool waits = false;
  while (!pending.empty() && !waits) {
    const uint64_t o = pending.back();
    pending.pop_back();
    // Only objects of its loop can lead back to what blocks it.
    if (o == 0 || o >= d.objects.size() || d.loop[o] != loop || d.visitedBy[o] == walk) continue;
    d.visitedBy[o] = walk;
    if (d.verdictAt[o] == stamp) {
      waits = d.waits[o];
      continue;
    }
    detail::chargeContainerWork();
    const auto kind = static_cast<ObjectKind>(kindOf(o));
    switch (d.state[o]) {
      case Decoding::Done:
        if (!isBuiltKind(kind)) continue;
        break;
      case Decoding::InProgress:
        if (kind == ObjectKind::Custom && d.made[o]) continue;  // an ancestor, as it is
        if (kind == ObjectKind::Custom || isBuiltKind(kind)) waits = true;
        continue;
      case Decoding::Made:
      case Decoding::Pending: break;
    }
    met.push_back(o);
    forEachReference(d.objects[o], [&](uint64_t ref) { pending.push_back(ref); });
  }
  d.verdictAt[uid] = stamp;
  d.waits[uid] = waits;
  // What it met leads nowhere that blocks, for as long as nothing new blocks.
  if (!waits)
    for (uint64_t o : met) {
      d.verdictAt[o] = stamp;
      d.waits[o] = false;
    }
  return waits;
}

Id KeyedUnarchiver::holdAhead(uint64_t uid) {
  Decoding& d = *decoding_;
  const uint32_t loop = loopOf(uid);
  if (d.state[uid] == Decoding::Pending) {
    const Class* cls = classNamedBy(uid);
    // One built from its coded values cannot exist before it decodes; an unknown class fails there.
    if (!cls || registeredDecoder(cls)) return decodeClass(uid);
    Id instance = deferClass(uid, cls);
    if (instance) d.deferred[loop].push_back({uid, allowed_});
    return instance;
  }
  auto under = d.madeUnder.find(uid);
  d.deferred[loop].push_back({uid, under == d.madeUnder.end() ? allowed_ : under->second});
  if (!d.reachedUnfinished && d.keptComparisons) d.keptComparisons->forget();
  d.reachedUnfinished = true;
  d.handedOut[uid] = true;
  return d.made[uid];
}

void KeyedUnarchiver::unblock(uint32_t loop) {
  Decoding& d = *decoding_;
  ++d.blockGeneration;
  if (--d.blocking[loop] == 0 && !d.deferred[loop].empty()) d.unblocked.push_back(loop);
}

bool KeyedUnarchiver::decodeDeferred() {
  Decoding& d = *decoding_;
  while (!d.unblocked.empty()) {
    const uint32_t loop = d.unblocked.back();
    d.unblocked.pop_back();
    // By index: a class decoding here may defer more of its loop.
    std::vector<Decoding::Queued>& queue = d.deferred[loop];
    for (size_t i = 0; i < queue.size() && d.blocking[loop] == 0; ++i) {
      const Decoding::Queued next = queue[i];
      if (d.state[next.uid] != Decoding::Made) continue;  // decoded meanwhile
      AllowedScope scope(*this, next.set);
      decodeClass(next.uid);
      if (error_) return false;
    }
    if (d.blocking[loop] == 0) queue.clear();
  }
  return true;
}

// Depth first, with a stack of its own: each member of a built container, each member of
// those, and so on, is finished before the container is, a class made ahead by decoding it now
// (unless its loop is blocked: then it waits, held as it is). A class decoding meanwhile that
// reaches a container still being finished here gets it as it is, whole: that container is its
// ancestor. A set or dictionary made while something was unfinished is hashed again as it is
// entered, and each member or key again as it finishes, so that a class reading it finds every
// finished member; once what it holds has finished, it is settled (`settle`).
bool KeyedUnarchiver::finishObject(uint64_t uid) {
  Decoding& d = *decoding_;
  if (!d.hasClasses || d.state[uid] != Decoding::Done || !isBuiltKind(static_cast<ObjectKind>(kindOf(uid))))
    return true;
  if (d.finishing[uid] != Decoding::Unfinished && !finishAgain(uid)) return true;
  // The frames live on one stack for the whole read, this walk's above `base`: a walk's frame
  // on the machine's stack is paid at every level of classes decoding one another.
  const size_t base = d.finishing_.size();
  struct Unwind {
    Decoding& d;
    size_t base;
    // A failure leaves what it interrupted to be finished by a later decode.
    ~Unwind() {
      for (size_t i = base; i < d.finishing_.size(); ++i) d.finishing[d.finishing_[i].uid] = Decoding::Unfinished;
      d.finishing_.resize(base);
    }
  } unwind{d, base};
  enterFinishing(uid, 0);
  while (d.finishing_.size() > base) {
    FinishFrame& f = d.finishing_.back();
    const uint64_t member = f.next();
    if (member == FinishFrame::kEnd) {
      finishedFinishing(base);
      continue;
    }
    const uint32_t at = f.at_ - 1;
    if (member == 0 || member >= d.objects.size()) continue;
    const auto kind = static_cast<ObjectKind>(kindOf(member));
    if (kind == ObjectKind::Custom) {
      if (d.state[member] == Decoding::InProgress) {
        f.held.push_back(member);  // an ancestor
        continue;
      }
      if (d.state[member] == Decoding::Made) {
        if (waitsForLoop(member)) {
          holdAhead(member);
          f.held.push_back(member);
          d.heldBack[f.uid] = loopOf(member);
          continue;
        }
        auto under = d.madeUnder.find(member);
        AllowedScope scope(*this, under == d.madeUnder.end() ? allowed_ : under->second);
        decodeClass(member);
        if (error_) return false;
      }
      // Its holder took its hash again as it finished, here or elsewhere (listedFinished).
      continue;
    }
    if (!isBuiltKind(kind)) continue;
    if (d.state[member] != Decoding::Done) {
      f.held.push_back(member);  // being built further up, or to be filled
      continue;
    }
    switch (d.finishing[member]) {
      case Decoding::Unfinished: enterFinishing(member, at); break;  // its holder learns of it as it ends
      case Decoding::Finishing: f.held.push_back(member); break;     // an ancestor
      case Decoding::FinishedHolding:
        if (finishAgain(member)) {
          enterFinishing(member, at);
          break;
        }
        collectUnfinished(member, f.held);
        memberChanged(f, at, member);
        break;
      case Decoding::Finished: memberChanged(f, at, member); break;
    }
  }
  return true;
}

bool KeyedUnarchiver::finishAgain(uint64_t uid) {
  Decoding& d = *decoding_;
  if (d.heldBack.empty()) return false;
  auto back = d.heldBack.find(uid);
  if (back == d.heldBack.end() || d.blocking[back->second] > 0) return false;
  d.heldBack.erase(back);
  d.finishing[uid] = Decoding::Unfinished;
  return true;
}

void KeyedUnarchiver::finishedFinishing(size_t base) {
  Decoding& d = *decoding_;
  FinishFrame done = std::move(d.finishing_.back());
  d.finishing_.pop_back();
  const bool whole = settle(done.uid, done.held);
  // Its keys that reach it were hashed while it was being finished.
  const bool reachesItself = std::find(done.held.begin(), done.held.end(), done.uid) != done.held.end();
  resolved(done.uid, whole, reachesItself);
  if (d.finishing_.size() > base) {
    FinishFrame& holder = d.finishing_.back();
    holder.held.insert(holder.held.end(), done.held.begin(), done.held.end());
    // What it reaches may have finished since its holder hashed it, or it collapsed.
    memberChanged(holder, done.holderAt, done.uid);
    // Its holder reaches the class it held back too.
    if (!d.heldBack.empty())
      if (auto back = d.heldBack.find(done.uid); back != d.heldBack.end()) {
        const uint32_t loop = back->second;
        d.heldBack[holder.uid] = loop;
      }
  }
}

void KeyedUnarchiver::enterFinishing(uint64_t uid, uint32_t at) {
  Decoding& d = *decoding_;
  // Hashed again first: the walk that built it may have filled what its members reach (a
  // mutable container holding it) after it was made, and classes may read it from here on.
  hashAgain(uid);
  FinishFrame f;
  f.uid = uid;
  f.holderAt = at;
  Node node = d.objects[uid];
  const ListKeys& k = listKeys();
  for (int i = 0; i < 3; ++i)
    if (Node list = itemOf(node, *k.lists[i]); list && list->getClass() == Array::classObject())
      f.lists[i] = &static_cast<const Array*>(list)->objects().vector();
  for (int i = 0; i < 2; ++i)
    if (Node item = itemOf(node, *k.named[i]); item && typeOf(item) == NodeType::UID) f.named[i] = uidOf(item);
  // A set's members, or a dictionary's keys, come first, in the order its table holds them.
  const auto kind = static_cast<ObjectKind>(kindOf(uid));
  if (kind == ObjectKind::Set || kind == ObjectKind::MutableSet) f.keys = f.lists[0] ? f.lists[0]->size() : 0;
  if (kind == ObjectKind::Dictionary || kind == ObjectKind::MutableDictionary) f.keys = f.lists[1] ? f.lists[1]->size() : 0;
  d.finishing[uid] = Decoding::Finishing;
  d.finishing_.push_back(std::move(f));
}

void KeyedUnarchiver::memberChanged(FinishFrame& holder, uint32_t at, uint64_t member) {
  Decoding& d = *decoding_;
  if (at >= holder.keys || !d.provisionalMark[holder.uid]) return;
  Object* made = d.made[holder.uid].get();
  const Object* key = d.made[member].get();
  if (d.keptHashes) d.keptHashes->forget();
  detail::chargeContainerWork();
  detail::HashScope hashes;
  detail::KeyAt found = detail::KeyAt::Elsewhere;
  if (auto* set = dynamic_cast<Set*>(made)) found = detail::rehashKeyAt(*set, at, key);
  else if (auto* dict = dynamic_cast<Dictionary*>(made)) found = detail::rehashKeyAt(*dict, at, key);
  if (found == detail::KeyAt::Elsewhere) hashAgain(holder.uid);  // its class changed what it holds: all of it
}

const Class* KeyedUnarchiver::classNamedBy(uint64_t uid) {
  Decoding& d = *decoding_;
  Node name = itemOf(d.objects[uid], listKeys().className);
  if (!name) return nullptr;
  auto [at, added] = d.classesByName.try_emplace(name, nullptr);
  if (added)
    if (auto text = stringOf(name)) at->second = Class::named(*text);
  return at->second;
}

const Class* KeyedUnarchiver::classToDecode(uint64_t uid) {
  Decoding& d = *decoding_;
  const Class* cls = classNamedBy(uid);
  if (!cls) {
    fail(CoderReadCorruptError, String::format("cannot decode object of class (%s): the class is not known",
                                               stringOf(itemOf(d.objects[uid], listKeys().className))->c_str()));
    return nullptr;
  }
  if (secure_ && !supportsSecureCoding(cls)) {
    fail(CoderReadCorruptError, String::format("class '%@' does not support secure coding", cls->name()));
    return nullptr;
  }
  // Each class decoding inside another takes stack of its own: a chain of classes each
  // decoding the next, or a loop of them read depth first, nests as deep as it runs.
  if (d.depth + d.walking >= maxDepth_ || d.depth >= archive::kMaxClassNesting) {
    fail(CoderReadCorruptError,
         String::format("archive nests objects more than %u deep", std::min(maxDepth_, archive::kMaxClassNesting)));
    return nullptr;
  }
  return cls;
}

// While a class's own decoding runs: what its decodes read, and what the reader keeps of what
// was hashed and compared before (a class may change what it decoded, a mutable container it
// fills further, so those may no longer hold afterwards).
class KeyedUnarchiver::ClassScope {
 public:
  ClassScope(Decoding& d, uint64_t uid) : d_(d), savedCurrent_(d.current), savedUid_(d.currentUid) {
    d.current = d.objects[uid];
    d.currentUid = uid;
    ++d.depth;
  }
  ~ClassScope() {
    d_.current = savedCurrent_;
    d_.currentUid = savedUid_;
    --d_.depth;
    if (d_.keptHashes) d_.keptHashes->refresh();
    if (d_.keptComparisons) d_.keptComparisons->refresh();
  }
  ClassScope(const ClassScope&) = delete;
  ClassScope& operator=(const ClassScope&) = delete;

 private:
  Decoding& d_;
  Node savedCurrent_;
  uint64_t savedUid_;
};

Coding* KeyedUnarchiver::startClassDecoding(uint64_t uid, const Class* cls) {
  Decoding& d = *decoding_;
  const bool instanceMade = d.state[uid] == Decoding::Made;
  if (!instanceMade) {
    d.started.push_back(uid);
    chargeBuild(kObjectCost);
  }
  d.state[uid] = Decoding::InProgress;
  if (registeredDecoder(cls)) return nullptr;
  Id instance = instanceMade ? d.made[uid] : cls->createInstance();
  auto coding = dynamic_cast<Coding*>(instance.get());
  if (!coding) {
    fail(CoderReadCorruptError, String::format("class '%@' cannot be decoded", cls->name()));
    return nullptr;
  }
  d.made[uid] = std::move(instance);  // reachable from its own members from here on
  return coding;
}

namespace {

struct OnFreshStack {
  Coding* coding;
  KeyedUnarchiver* coder;
  bool decoded;
};

}  // namespace

// The frame of every level of classes decoding one another: only the call, the work around it
// kept apart (a class built from what it decodes, the start, a stack switched to).
Id KeyedUnarchiver::decodeClass(uint64_t uid) {
  Decoding& d = *decoding_;
  const Class* cls = classToDecode(uid);
  if (!cls) return nullptr;
  Coding* coding = startClassDecoding(uid, cls);
  if (!coding) return error_ ? nullptr : decodeBuiltClass(uid, cls);
  bool decoded = false;
  {
    ClassScope scope(d, uid);
    if (detail::hasStackRoom()) decoded = coding->initWithCoder(*this);
    else decoded = decodeOnFreshStack(coding);
  }
  if (error_) return nullptr;
  return finishClass(uid, decoded ? d.made[uid] : nullptr);
}

bool KeyedUnarchiver::decodeOnFreshStack(Coding* coding) {
  OnFreshStack work{coding, this, false};
  detail::withStackRoom(
      [](void* context) {
        auto& w = *static_cast<OnFreshStack*>(context);
        w.decoded = w.coding->initWithCoder(*w.coder);
      },
      &work);
  return work.decoded;
}

Id KeyedUnarchiver::decodeBuiltClass(uint64_t uid, const Class* cls) {
  Decoding& d = *decoding_;
  struct Built {
    KeyedUnarchiver* coder;
    DecodeFactory factory;
    Id result;
  } work{this, registeredDecoder(cls), nullptr};
  {
    ClassScope scope(d, uid);
    // Nothing is made of it before it returns: classes of its loop reached meanwhile wait.
    const uint32_t loop = loopOf(uid);
    if (loop != archive::kNoLoop) {
      ++d.blocking[loop];
      ++d.blockGeneration;
    }
    detail::withStackRoom(
        [](void* context) {
          auto& w = *static_cast<Built*>(context);
          w.result = w.factory(*w.coder);
        },
        &work);
    if (loop != archive::kNoLoop) unblock(loop);
  }
  if (error_) return nullptr;
  return finishClass(uid, std::move(work.result));
}

Id KeyedUnarchiver::finishClass(uint64_t uid, Id object) {
  Decoding& d = *decoding_;
  ++d.height[uid];
  Id result = finish(uid, std::move(object));
  if (!d.unblocked.empty() && !error_ && !decodeDeferred()) return nullptr;
  return result;
}

Id KeyedUnarchiver::finish(uint64_t uid, Id object) {
  Decoding& d = *decoding_;
  if (object) {
    if (auto delegate = delegate_.lock()) object = delegate->didDecodeObject(*this, object);
  }
  // Holders given it before its decoding ended keep what they were given.
  if (d.handedOut[uid] && object != d.made[uid]) return unreadableLoop(uid);
  d.made[uid] = object;
  d.state[uid] = Decoding::Done;
  d.finished.push_back(uid);
  if (d.listedFirst[uid]) listedFinished(uid);
  if (!d.hashAgainWhenDone.empty()) resolved(uid);
  return object;
}

Id KeyedUnarchiver::unreadableLoop(uint64_t uid) {
  Decoding& d = *decoding_;
  const uint32_t loop = loopOf(uid);
  std::set<std::string> classes;
  bool anyClass = false;
  for (size_t i = 1; i < d.objects.size() && loop != archive::kNoLoop; ++i) {
    if (d.loop[i] != loop) continue;
    const auto kind = static_cast<ObjectKind>(kindOf(i));
    anyClass = anyClass || kind == ObjectKind::Custom;
    if (auto name = typeOf(d.objects[i]) == NodeType::Dict ? stringOf(itemOf(d.objects[i], listKeys().className))
                                                            : std::nullopt)
      classes.insert(*name);
  }
  if (!anyClass) return fail(CoderReadCorruptError, "archive holds a cycle through immutable values");
  String names;
  size_t listedNames = 0;
  for (const std::string& name : classes) {
    if (listedNames++ == 12) {
      names.append(", ...");
      break;
    }
    if (!names.isEmpty()) names.append(", ");
    names.append(String(name));
  }
  auto own = typeOf(d.objects[uid]) == NodeType::Dict ? stringOf(itemOf(d.objects[uid], listKeys().className)) : std::nullopt;
  return fail(CoderReadCorruptError,
              String::format("archive holds a loop that cannot be read whole: an object of class '%s' is made from "
                             "what it decodes, or decoded into another object, while objects of its loop hold it "
                             "(the loop's classes: %@)",
                             own ? own->c_str() : "?", names));
}

Id KeyedUnarchiver::makePlainValue(const void* raw) {
  auto node = static_cast<Node>(raw);
  auto bad = [&](const char* what) {
    return fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s", what));
  };
  const std::string name = *stringOf(itemOf(node, listKeys().className));
  auto field = [&](const ListKey& key) { return itemOf(node, key); };
  const ListKeys& k = listKeys();
  chargeBuild(kObjectCost);
  if (name == "NSMutableString") {
    auto s = stringOf(field(k.string));
    if (!s) return bad("string");
    String text(*s);
    chargeBuild(2 * text.length());
    const size_t units = text.length();
    Id made = MutableStringObject::create(std::move(text));
    detail::mayKeepHashOf(made, units);
    return made;
  }
  if (name == "NSDecimalNumber") {
    auto s = stringOf(field(k.string));
    if (s) chargeBuild(s->size());
    return s ? DecimalNumber::decimalNumberWithString(String(*s)) : bad("decimal number");
  }
  if (name == "NSNumber") {
    auto v = integerOf(field(k.unsignedValue));
    return v ? Number::numberWithUnsignedLongLong(static_cast<uint64_t>(*v)) : bad("number");
  }
  if (name == "NSValue") {
    auto type = stringOf(field(k.type));
    Node bytes = field(k.bytes);
    if (!type || !bytes || typeOf(bytes) != NodeType::Data) return bad("value");
    uint64_t length = 0;
    const char* p = dataOf(bytes, length);
    size_t size = 0, align = 0;
    if (!rt::sizeAndAlignment(*type, &size, &align, 1 << 16) || size != length) return bad("value");
    chargeBuild(length);
    return ValueBox::create(p, length, *type);
  }
  if (name == "NSMutableData") {
    Node bytes = field(k.bytes);
    if (!bytes || typeOf(bytes) != NodeType::Data) return bad("data");
    uint64_t length = 0;
    const char* p = dataOf(bytes, length);
    chargeBuild(length);
    Id made = MutableData::create(p, p ? length : 0);
    detail::mayKeepHashOf(made, p ? length : 0);
    return made;
  }
  if (name == "NSDate") {
    Node t = field(k.time);
    if (!t || typeOf(t) != NodeType::Real) return bad("date");
    return Date::dateWithTimeIntervalSinceReferenceDate(realOf(t));
  }
  if (name == "NSNull") return Null::null();
  if (name == "NSIndexSet" || name == "NSMutableIndexSet") {
    auto indexes = MutableIndexSet::create();
    std::vector<Node> numbers = itemsOf(field(k.ranges));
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
  return bad("object");
}

bool KeyedUnarchiver::startWalk(std::vector<BuildFrame>& frames, uint64_t uid, uint32_t set, bool root, bool deliver) {
  Decoding& d = *decoding_;
  Node node = d.objects[uid];
  auto bad = [&](const char* what) {
    fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s", what));
    return false;
  };
  if (d.depth + d.walking >= maxDepth_) {
    fail(CoderReadCorruptError, String::format("archive nests objects more than %u deep", maxDepth_));
    return false;
  }
  BuildFrame f;
  f.uid = uid;
  f.kind = static_cast<ObjectKind>(kindOf(uid));
  f.loop = loopOf(uid);
  f.set = set;
  f.memberSet = set;
  f.root = root;
  f.deliver = deliver;
  // The references of a list node, each a UID; false for anything else. Counted before they
  // are taken: the list may be shared by many objects.
  auto references = [&](const ListKey& key) {
    Node list = itemOf(node, key);
    if (!list || typeOf(list) != NodeType::Array) return false;
    chargeBuild(kElementCost * static_cast<const Array*>(list)->count());
    for (const Id& item : static_cast<const Array*>(list)->objects()) {
      if (typeOf(item.get()) != NodeType::UID) return false;
      f.refs.push_back(uidOf(item.get()));
    }
    return true;
  };
  switch (f.kind) {
    case ObjectKind::Dictionary:
    case ObjectKind::MutableDictionary:
      if (!references(listKeys().keys)) return bad("dictionary");
      if (const size_t keys = f.refs.size(); !references(listKeys().values) || f.refs.size() != 2 * keys)
        return bad("dictionary");
      break;
    case ObjectKind::URL: {
      auto relative = stringOf(itemOf(node, listKeys().relative));
      if (!relative) return bad("URL");
      f.text = *relative;
      if (Node base = itemOf(node, listKeys().base)) {
        if (typeOf(base) != NodeType::UID) return bad("URL");
        f.refs.push_back(uidOf(base));
        if (f.refs.back() == 0) return bad("URL");
      }
      f.memberSet = secure_ ? classSet(baseURLClasses()) : 0;
      chargeBuild(2 * f.text.size());
      break;
    }
    case ObjectKind::Error: {
      auto domain = stringOf(itemOf(node, listKeys().domain));
      auto code = integerOf(itemOf(node, listKeys().code));
      Node info = itemOf(node, listKeys().userInfo);
      if (!domain || !code || !info || typeOf(info) != NodeType::UID) return bad("error");
      f.text = *domain;
      f.code = *code;
      f.refs.push_back(uidOf(info));
      f.memberSet = secure_ ? classSet(errorUserInfoClasses()) : 0;
      break;
    }
    default:
      if (!references(listKeys().items)) return bad("collection");
      break;
  }
  f.members.reserve(f.refs.size());
  if (d.state[uid] == Decoding::Made) {
    f.container = d.made[uid];  // handed out empty, filled now
  } else {
    chargeBuild(kObjectCost);
    d.started.push_back(uid);
    if (isMutableKind(f.kind)) {
      // Made first, so that what it holds may hold it.
      f.container = emptyMutable(f.kind);
      d.made[uid] = f.container;
      if (d.keptHashes) d.keptHashes->setUnfinished(*f.container, true);
    }
  }
  d.state[uid] = Decoding::InProgress;
  if (f.loop != archive::kNoLoop) {
    if (!isMutableKind(f.kind)) {
      std::vector<Decoding::Building>& levels = d.building[f.loop];
      if (levels.empty() || levels.back().depth < d.depth) levels.push_back({d.depth, 0, {}});
      ++levels.back().immutables;
    }
    ++d.blocking[f.loop];
    ++d.blockGeneration;
  }
  frames.push_back(std::move(f));
  ++d.walking;
  return true;
}

void KeyedUnarchiver::listUnfinished(const BuildFrame& f) {
  Decoding& d = *decoding_;
  // A dictionary's keys alone are hashed.
  const bool dictionary = f.kind == ObjectKind::Dictionary || f.kind == ObjectKind::MutableDictionary;
  const size_t hashed = dictionary ? f.refs.size() / 2 : f.refs.size();
  for (size_t i = 0; i < hashed; ++i) {
    const uint64_t member = f.refs[i];
    if (member == 0 || member >= d.objects.size()) continue;
    const bool unfinishedClass =
        d.state[member] != Decoding::Done && static_cast<ObjectKind>(kindOf(member)) == ObjectKind::Custom;
    if (!unfinishedClass && d.unfinishedListed[member] == 0) continue;
    d.listings.push_back({static_cast<uint32_t>(f.uid), static_cast<uint32_t>(i), d.listedFirst[member]});
    d.listedFirst[member] = static_cast<uint32_t>(d.listings.size());
    ++d.unfinishedListed[f.uid];
  }
}

void KeyedUnarchiver::listedFinished(uint64_t uid) {
  Decoding& d = *decoding_;
  // Up through what lists it: each set or dictionary takes the key's hash again where it lists
  // it. A container whose last listed member has now finished is finished as far as the
  // listings go, and is taken again in turn where it is listed: each container once, after the
  // last of what it waited for, so the work is what the containers list, not that times over.
  std::vector<std::pair<uint64_t, uint32_t>> pending;  // a member, and a listing of it
  auto listersOf = [&](uint64_t member) {
    for (uint32_t l = d.listedFirst[member]; l; l = d.listings[l - 1].next) pending.push_back({member, l});
    d.listedFirst[member] = 0;
  };
  listersOf(uid);
  while (!pending.empty()) {
    const auto [member, at] = pending.back();
    pending.pop_back();
    const Decoding::Listing l = d.listings[at - 1];
    detail::chargeContainerWork();
    Object* made = d.made[l.container].get();
    if (made && d.provisionalMark[l.container]) {
      // What was hashed with it as it stood no longer holds.
      if (d.keptHashes) d.keptHashes->forget();
      detail::HashScope hashes;
      const Object* key = d.made[member].get();
      detail::KeyAt found = detail::KeyAt::Rehashed;
      if (auto* set = dynamic_cast<Set*>(made)) found = detail::rehashKeyAt(*set, l.at, key);
      else if (auto* dict = dynamic_cast<Dictionary*>(made)) found = detail::rehashKeyAt(*dict, l.at, key);
      if (found == detail::KeyAt::Elsewhere) hashAgain(l.container);
    }
    if (d.unfinishedListed[l.container] > 0 && --d.unfinishedListed[l.container] == 0) {
      // Arrays hash from their members: what lists them takes theirs again now.
      if (d.keptHashes) d.keptHashes->forget();
      if (made) detail::forgetKeptHash(*made);
      listersOf(l.container);
    }
  }
}

void KeyedUnarchiver::forgetListings(Decoding& d) {
  for (const Decoding::Listing& l : d.listings) d.unfinishedListed[l.container] = 0;
  std::fill(d.listedFirst.begin(), d.listedFirst.end(), 0);
  d.listings.clear();
}

Id KeyedUnarchiver::makeFromMembers(BuildFrame& f) {
  Decoding& d = *decoding_;
  std::vector<Id>& members = f.members;
  auto keysAndValues = [&] {
    const size_t n = members.size() / 2;
    std::vector<Id> keys(std::make_move_iterator(members.begin()), std::make_move_iterator(members.begin() + n));
    std::vector<Id> values(std::make_move_iterator(members.begin() + n), std::make_move_iterator(members.end()));
    return std::make_pair(std::move(keys), std::move(values));
  };
  // Made after something was reached unfinished, a set or dictionary holds every member it
  // lists, hashed as it stands: members equal now may differ once finished.
  const bool provisional = d.reachedUnfinished;
  if (provisional && f.kind != ObjectKind::URL && f.kind != ObjectKind::Error) listUnfinished(f);
  auto markProvisional = [&] {
    d.provisional.push_back(f.uid);
    d.provisionalMark[f.uid] = true;
  };
  switch (f.kind) {
    case ObjectKind::Array: return Array::create(std::move(members));
    case ObjectKind::Set: {
      if (!provisional) return Set::create(std::move(members));
      auto set = Set::create();
      detail::fillListed(*set, members);
      markProvisional();
      return set;
    }
    case ObjectKind::Dictionary: {
      auto [keys, values] = keysAndValues();
      if (provisional) {
        auto dict = Dictionary::create();
        detail::fillListed(*dict, keys, values);
        markProvisional();
        return dict;
      }
      std::vector<Dictionary::Entry> entries;
      entries.reserve(keys.size());
      for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(std::move(keys[i]), std::move(values[i]));
      return Dictionary::create(std::move(entries));
    }
    case ObjectKind::MutableArray:
      rt::as<MutableArray>(f.container)->setArray(std::move(members));
      break;
    case ObjectKind::MutableSet: {
      auto set = rt::as<MutableSet>(f.container);
      if (provisional) {
        detail::fillListed(*set, members);
        markProvisional();
        break;
      }
      detail::HashScope hashes;  // members that share parts hash them once
      for (const Id& member : members) set->addObject(member);
      break;
    }
    case ObjectKind::MutableDictionary: {
      auto [keys, values] = keysAndValues();
      auto dict = rt::as<MutableDictionary>(f.container);
      if (provisional) {
        detail::fillListed(*dict, keys, values);
        markProvisional();
        break;
      }
      detail::HashScope hashes;  // keys that share parts hash them once
      for (size_t i = 0; i < keys.size(); ++i) dict->setObjectForKey(values[i], keys[i]);
      break;
    }
    case ObjectKind::URL: {
      Ref<URL> base;
      if (!members.empty()) {
        base = rt::as<URL>(members[0]);
        if (!base) return fail(CoderReadCorruptError, "incomprehensible archive: malformed URL");
      }
      Ref<URL> url = URL::URLWithString(String(f.text), base);
      return url ? Id(url) : fail(CoderReadCorruptError, "incomprehensible archive: malformed URL");
    }
    case ObjectKind::Error: {
      auto info = rt::as<Dictionary>(members[0]);
      if (members[0] && !info) return fail(CoderReadCorruptError, "incomprehensible archive: malformed error");
      return Error::create(String(f.text), f.code, info);
    }
    default: return fail(CoderReadCorruptError, "incomprehensible archive: malformed object");
  }
  if (d.keptHashes) d.keptHashes->setUnfinished(*f.container, false);
  return f.container;
}

// Containers, URLs and errors, made by a walk with a stack of its own, so that however deep
// they nest or however long a loop runs, the walk takes memory, not stack. What it reaches of
// its own loop is made and held; classes of it are decoded once it is done (finishObject).
Id KeyedUnarchiver::build(uint64_t rootUid) {
  Decoding& d = *decoding_;
  struct Walking {
    unsigned& count;
    unsigned base;
    ~Walking() { count = base; }
  } walking{d.walking, d.walking};
  std::vector<BuildFrame> frames;
  if (!startWalk(frames, rootUid, allowed_, true, true)) return nullptr;
  Id result;
  while (!frames.empty()) {
    BuildFrame& f = frames.back();
    if (f.next < f.refs.size()) {
      const uint64_t member = f.refs[f.next];
      const uint32_t holderLoop = f.loop;
      const bool isContainer = f.kind != ObjectKind::URL && f.kind != ObjectKind::Error;
      Id value;
      if (member != 0) {
        if (member >= d.objects.size()) return fail(CoderReadCorruptError, "object reference out of range");
        AllowedScope scope(*this, f.memberSet);
        if (secure_ && !judge(member, f.memberSet)) return nullptr;
        bool walk = false;
        value = reach(member, holderLoop, true, walk);
        if (error_) return nullptr;
        if (walk) {
          if (!startWalk(frames, member, f.memberSet, false, true)) return nullptr;
          continue;  // `f` moved
        }
        // Reached from outside its loop, it is finished before it is held: nothing it reaches
        // can reach back to what this walk is building.
        const uint32_t loop = loopOf(member);
        if ((loop == archive::kNoLoop || loop != holderLoop) && !finishObject(member)) return nullptr;
      }
      if (!value && isContainer)
        return fail(CoderReadCorruptError, String::format("incomprehensible archive: malformed %s",
                                                          f.kind == ObjectKind::Dictionary ||
                                                                  f.kind == ObjectKind::MutableDictionary
                                                              ? "dictionary"
                                                              : "collection"));
      BuildFrame& g = frames.back();  // classes decoded meanwhile walk stacks of their own
      if (member != 0 && !countHeight(g.height, member)) return nullptr;
      g.members.push_back(std::move(value));
      ++g.next;
      continue;
    }
    if (!f.made) {
      Id object = makeFromMembers(f);
      if (error_) return nullptr;
      const bool immutable = !isMutableKind(f.kind);
      const uint32_t loop = f.loop;
      // The last immutable value of its level: what waited for it is filled now (below).
      std::vector<Decoding::Queued> waiting;
      if (immutable && loop != archive::kNoLoop && --d.building[loop].back().immutables == 0) {
        waiting = std::move(d.building[loop].back().waiting);
        d.building[loop].pop_back();
        for (const Decoding::Queued& w : waiting) d.waitingAt.erase(w.uid);
      }
      d.height[f.uid] = f.height + 1;
      f.result = finish(f.uid, object);
      f.made = true;
      if (error_) return nullptr;
      // The mutable containers of the loop handed out empty while the immutable values of this
      // level were made are filled now that none is being made, before anything holds this value.
      for (const Decoding::Queued& w : waiting)
        if (d.state[w.uid] == Decoding::Made && !startWalk(frames, w.uid, w.set, false, false)) return nullptr;
      if (loop != archive::kNoLoop) unblock(loop);
      // Classes of the loop reached while it was built decode now: it is whole.
      if (!d.unblocked.empty() && !decodeDeferred()) return nullptr;
      continue;
    }
    BuildFrame done = std::move(frames.back());
    frames.pop_back();
    --d.walking;
    if (done.root) {
      result = std::move(done.result);
    } else if (done.deliver) {
      BuildFrame& holder = frames.back();
      if (!countHeight(holder.height, done.uid)) return nullptr;
      holder.members.push_back(std::move(done.result));
      ++holder.next;
      // Reached from outside its loop: the loop, now complete, is finished.
      if ((done.loop == archive::kNoLoop || done.loop != holder.loop) && !finishObject(done.uid)) return nullptr;
    }
  }
  return result;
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
    auto name = typeOf(node) == NodeType::Dict ? stringOf(itemOf(node, listKeys().className))
                                                        : std::nullopt;
    if (name && isValueContainer(*name)) {
      for (const ListKey* key : listKeys().lists)
        for (Node item : itemsOf(itemOf(node, *key))) {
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
      auto name = stringOf(itemOf(node, listKeys().className));
      return name ? Class::named(*name) : nullptr;
    }
    default: return nullptr;
  }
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
