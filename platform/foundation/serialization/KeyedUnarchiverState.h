#pragma once
// What the keyed unarchiver keeps while it reads, shared by the files it is made of: the
// archive's nodes and the keys it looks up (below), the state of a read (`Decoding`), and the
// frames of its two walks. KeyedUnarchiver.cpp holds the reading order (decode calls, the walk
// that builds containers, classes decoding), KeyedUnarchiverFinishing.cpp the finishing of what
// was built and the hashing again of sets and dictionaries as their members finish, and
// KeyedUnarchiverBuiltClasses.cpp the classes built from their coded values and the loops they
// block. Internal to those files.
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
#include <span>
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
#include "platform/foundation/serialization/KeyedUnarchiver.h"

namespace fd {

namespace unarchiving {


inline const std::unordered_set<std::string>& valueClassNames() {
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

inline NodeType typeOf(Node node) {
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

inline const ListKeys& listKeys() {
  static const ListKeys& keys = *new ListKeys();
  return keys;
}

inline Node itemOf(Node dictionary, const String& key, size_t hash) {
  if (dictionary->getClass() == Dictionary::classObject())
    return static_cast<const Dictionary*>(dictionary)->valueForStringKey(key, hash);
  auto d = dynamic_cast<const Dictionary*>(dictionary);
  return d ? d->valueForStringKey(key, hash) : nullptr;
}

inline Node itemOf(Node dictionary, const ListKey& key) { return itemOf(dictionary, key.key, key.hash); }

inline uint64_t uidOf(Node node) { return static_cast<const PropertyListUID*>(node)->value(); }
inline double realOf(Node node) { return static_cast<const Number*>(node)->doubleValue(); }
inline bool boolOf(Node node) { return static_cast<const Number*>(node)->boolValue(); }
inline const char* dataOf(Node node, uint64_t& length) {
  auto d = static_cast<const Data*>(node);
  length = d->length();
  return reinterpret_cast<const char*>(d->bytes());
}

inline std::optional<std::string> stringOf(Node node) {
  if (!node || typeOf(node) != NodeType::String) return std::nullopt;
  return static_cast<const StringObject*>(node)->string().utf8();
}

// Integers of the archive, unsigned ones above INT64_MAX as their bits.
inline std::optional<int64_t> integerOf(Node node) {
  if (!node || typeOf(node) != NodeType::Integer) return std::nullopt;
  auto n = static_cast<const Number*>(node);
  return n->isUnsigned() ? static_cast<int64_t>(n->unsignedLongLongValue()) : n->integerValue();
}

inline std::vector<Node> itemsOf(Node array) {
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

inline String classList(const std::vector<const Class*>& classes) {
  String out;
  for (size_t i = 0; i < classes.size(); ++i) {
    if (i) out.append(", ");
    out.append(classes[i]->name());
  }
  return out;
}

// What the value classes name for the objects they hold themselves.
inline const std::vector<const Class*>& baseURLClasses() {
  static const std::vector<const Class*> classes = {URL::classObject()};
  return classes;
}

inline const std::vector<const Class*>& errorUserInfoClasses() {
  static const std::vector<const Class*> classes = [] {
    std::vector<const Class*> c = KeyedUnarchiver::propertyListClasses();
    c.insert(c.end(), {URL::classObject(), Error::classObject(), Null::classObject()});
    return c;
  }();
  return classes;
}

inline bool isValueContainer(const std::string& name) {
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

// Steps of the reader's own searches: for what waits on a decoding under way (waitsForLoop), and
// through what a container holds (walkHeld). A step is a vertex entered or an edge followed in
// the archive's references laid out as a graph, a few memory reads: some 20 to 30 ns while the
// graph stays in the caches, and up to about 100 ns on a machine with slow memory once it does
// not (a search over a large archive jumps from vertex to vertex). On the archives writers make
// the searches take a few steps an object, and they are not what the bound on comparing and
// hashing counts (that is the work the data asks for); an archive laid out so that each search
// walks again what the last walked is refused past a multiple of its size of its own: 2^23 steps
// and 8 a byte, about 0.2 s a megabyte from the caches and under a second a megabyte from slow
// memory.
constexpr uint64_t kSearchFloor = 1 << 23;
constexpr uint64_t kSearchPerByte = 8;

struct SearchExceeded : std::exception {
  const char* what() const noexcept override { return "archive makes the reader search past its bound"; }
};

struct BuildExceeded : std::exception {
  const char* what() const noexcept override { return "archive builds more than its bound"; }
};

// The bound of the outermost read on this thread, which the reads inside it share.
struct BuildBudget {
  uint64_t limit;
  uint64_t used = 0;
};

inline BuildBudget*& activeBuildBudget() {
  thread_local BuildBudget* budget = nullptr;
  return budget;
}

inline void chargeBuild(uint64_t bytes) {
  BuildBudget* budget = activeBuildBudget();
  if (!budget) return;
  budget->used += bytes;
  if (budget->used > budget->limit) throw BuildExceeded();
}

inline Ref<Error> corrupt(int64_t code, const String& reason) {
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

[[gnu::noinline]] inline Id sharedValue(std::unordered_map<Node, Id>& values, Node node) {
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

inline bool isMutableKind(ObjectKind k) {
  return k == ObjectKind::MutableArray || k == ObjectKind::MutableSet || k == ObjectKind::MutableDictionary;
}

// Made from what it names, by the reader's own walk.
inline bool isBuiltKind(ObjectKind k) { return k >= ObjectKind::Array && k <= ObjectKind::Error; }

inline ObjectKind kindNamed(const std::string& name) {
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
inline ObjectKind kindOfName(std::unordered_map<Node, ObjectKind>& known, Node name) {
  auto [at, added] = known.try_emplace(name, ObjectKind::Malformed);
  if (added)
    if (auto text = stringOf(name)) at->second = kindNamed(*text);
  return at->second;
}

inline Id emptyMutable(ObjectKind k) {
  if (k == ObjectKind::MutableArray) return MutableArray::create();
  if (k == ObjectKind::MutableSet) return MutableSet::create();
  return MutableDictionary::create();
}

// Keeps one of each run of equal members or keys in each of `keyed`, inner ones first; true if
// any changed. What they hold is hashed once for all of them (a nest of sets would otherwise be
// hashed down to its bottom for each level), and afresh after one of them changed.
inline bool collapseEach(const std::vector<Object*>& keyed) {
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


}  // namespace unarchiving

// Read by the reader's own files alone, which name these plainly.
using namespace unarchiving;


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
    uint32_t at;  // kValueListed and where among its values, for a dictionary's value
    uint32_t next;
  };
  static constexpr uint32_t kValueListed = 1u << 31;
  std::vector<Listing> listings;
  std::vector<uint32_t> listedFirst;
  // For a container that listed such objects, how many of those listings wait for theirs to
  // finish: it is hashed again where it is listed once, as the last of them finishes.
  std::vector<uint32_t> unfinishedListed;
  bool hasClasses = false;  // any object is a class's own: only classes read sets before the end
  // While nothing has been reached unfinished, what is hashed and compared no longer changes.
  detail::KeptHashes* keptHashes = nullptr;
  // What the decodes of the classes decoding now handed them, innermost last.
  std::vector<const Object*> handed;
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
  uint64_t searchSteps = 0;
  uint64_t searchLimit = 0;
  void chargeSearch(uint64_t steps = 1) {
    searchSteps += steps;
    if (searchSteps > searchLimit) throw SearchExceeded();
  }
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
  // Each of those handed out empty and not yet being filled, with the classes of the decode
  // that reached it.
  std::unordered_map<uint64_t, uint32_t> handedOutEmpty;
  // The classes of the decode that reached each class made ahead of its decoding.
  std::unordered_map<uint64_t, uint32_t> madeUnder;
  // For each loop: the decodings under way that its classes cannot decode inside, as they could
  // reach them and find no object yet, or a container short: classes built from their coded
  // values (registerDecoder), and containers the walk is building. A class of the loop reached
  // meanwhile is made ahead, held as it is, and decoded (`deferred`) once none is under way.
  std::vector<uint32_t> blocking;
  // What leads to each object (archive::referenceGraph turned round), made the first time a
  // decoding that could block a loop starts; and what each leads to, made the first time the
  // search for what waits runs, which steps through it rather than the list's nodes.
  archive::ReferenceGraph leadsTo;
  archive::ReferenceGraph leadsFrom;
  const archive::ReferenceGraph& namers() {
    if (leadsTo.starts.empty()) leadsTo = archive::referenceGraph(objects).reversed();
    return leadsTo;
  }
  const archive::ReferenceGraph& references() {
    if (leadsFrom.starts.empty()) {
      leadsFrom = archive::referenceGraph(objects);
      searchMarks.resize(leadsFrom.starts.size() - 1);
    }
    return leadsFrom;
  }
  // What waitsForLoop found for an object, kept while it holds (`verdictHolds`).
  // - That it waits holds until a decoding blocking its loop ends (`endsIn[loop]` changes):
  //   until then what it reached is still under way, and the objects not yet made that led
  //   there stay so (one of them decoding, being one that waits, could only be a class built
  //   from its values or a container, under way in turn and blocking).
  // - That it does not wait holds while no decoding that started to block its loop from an
  //   object a search had found so is still under way (`suspendedBy`, innermost last, with how
  //   many searches had begun by then): ends only take away what a search could pass through
  //   (a built class ending is an object that exists, a container ending is looked through as
  //   before it was built), and a decoding starting from an object no such search met cannot
  //   be one its objects reach; once that decoding ends, what was found before it holds again.
  // `verdictAt` is the count of ends (for one that waits) or the search (for one that does not)
  // it was found at, 0: never. These, and `wholeBuilt`, are sized on first use.
  struct Suspension {
    uint64_t uid;
    uint64_t searches;
  };
  std::vector<std::vector<Suspension>> suspendedBy;
  std::vector<uint64_t> endsIn;
  uint64_t searches = 0;
  uint64_t forgottenBefore = 0;  // searches up to this one are forgotten (a failed read)
  std::vector<uint64_t> verdictAt;
  std::vector<bool> waits;
  bool verdictHolds(uint64_t uid) const {
    const uint64_t at = verdictAt[uid];
    if (at == 0) return false;
    const uint32_t l = loop[uid];
    if (waits[uid]) return at == endsIn[l];
    const std::vector<Suspension>& suspensions = suspendedBy[l];
    return at > forgottenBefore && (suspensions.empty() || suspensions.back().searches < at);
  }
  // A decoding of `uid` starts to block its loop, or ends to.
  void blockingStarts(uint64_t uid) {
    if (verdictAt.empty() || waits[uid] || !verdictHolds(uid)) return;
    suspendedBy[loop[uid]].push_back({uid, searches});
  }
  void blockingEnds(uint64_t uid, uint32_t l) {
    ++endsIn[l];
    if (!suspendedBy[l].empty() && suspendedBy[l].back().uid == uid) suspendedBy[l].pop_back();
  }
  // What each container, URL and error walkHeld went through lists (its members; or keys, then
  // values) and names (a URL's base, an error's user info), read from the list the first time:
  // `heldEdges` from `heldFirst[o]` (kNotRead: not yet), its names from `heldNamed[o]` on, to
  // `heldEnd[o]`.
  static constexpr uint32_t kNotRead = UINT32_MAX;
  std::vector<uint32_t> heldFirst, heldNamed, heldEnd;
  std::vector<uint32_t> heldEdges;
  std::vector<uint64_t> heldVisitedBy;  // the walk of walkHeld that met each object last
  uint64_t walks = 0;
  // A search's walk, depth first, each vertex with the next of its edges to follow; the
  // vertices met whose part of the walk is still open; for each vertex of `leadsFrom`, the walk
  // that met it last, its number in that walk's order and the lowest number it leads back to.
  // A vertex's marks sit together: a search over an archive larger than the caches would
  // otherwise miss once for each of them at every vertex it meets.
  struct SearchMark {
    uint64_t walk = 0;
    uint32_t order = 0, low = 0;
  };
  std::vector<std::pair<uint32_t, uint64_t>> searchWalk;
  std::vector<uint32_t> searchOpen;
  std::vector<SearchMark> searchMarks;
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
  bool blocks = false;       // counted in its loop's `blocking` while it is being built
  // The last immutable value of its level: the mutable containers of its loop handed out empty
  // meanwhile, filled one after another once it is made, `filled` of them started so far.
  std::vector<Decoding::Queued> fills;
  size_t filled = 0;
  Id result;
};

// While a class's own decoding runs: what its decodes read, and what the reader keeps of what
// was hashed and compared before (a class may change what it decoded, a mutable container it
// fills further, so those may no longer hold afterwards).
class KeyedUnarchiver::ClassScope {
 public:
  ClassScope(Decoding& d, uint64_t uid)
      : d_(d), savedCurrent_(d.current), savedUid_(d.currentUid), uid_(uid), handedMark_(d.handed.size()) {
    d.current = d.objects[uid];
    d.currentUid = uid;
    ++d.depth;
  }
  ~ClassScope() {
    d_.current = savedCurrent_;
    d_.currentUid = savedUid_;
    --d_.depth;
    // The class's own code may have changed itself and what its decodes handed it: hashes that
    // read those go, the others are kept.
    if (d_.keptHashes) {
      d_.keptHashes->refreshAfter(std::span<const Object* const>(d_.handed).subspan(handedMark_), d_.made[uid_].get());
    }
    d_.handed.resize(handedMark_);
    if (d_.keptComparisons) d_.keptComparisons->refresh();
  }
  ClassScope(const ClassScope&) = delete;
  ClassScope& operator=(const ClassScope&) = delete;

 private:
  Decoding& d_;
  Node savedCurrent_;
  uint64_t savedUid_;
  uint64_t uid_;
  size_t handedMark_;
};

}  // namespace fd
