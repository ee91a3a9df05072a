#pragma once
// Keyed archiving: an object graph written as a binary property list.
//
// The byte format (ours; only the keys callers choose are binding):
//   { "$format": "kd.keyed-archive", "$version": 1,
//     "$top": { key: UID, ... },          // what was encoded at the top level ("root")
//     "$objects": [ "$null", ... ] }      // every object once; UID n is $objects[n], 0 is nil
// An object is a plain string, integer, real, boolean or data node when it is an immutable
// string, number or data, otherwise a dictionary with "$class" (the runtime class name) and
// its coded values. A coded key starting with "$" is stored with one more "$" in front.
// Objects reached more than once, cycles included, are written once and referred to by UID.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiveFormat.h"
#include "platform/foundation/serialization/KeyedArchiveList.h"
#include "platform/foundation/serialization/ObjectNumbers.h"
#include "platform/foundation/serialization/ScratchPool.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/values/ValueBox.h"

namespace fd {

class KeyedArchiver;
class Dictionary;
class MutableDictionary;

class KeyedArchiverDelegate {
 public:
  virtual ~KeyedArchiverDelegate() = default;
  /// Asked once per object met: the object to encode in its place (itself to keep it,
  /// null to encode nil).
  virtual Id willEncodeObject(KeyedArchiver&, const Id& object) { return object; }
  virtual void didEncodeObject(KeyedArchiver&, const Id& /*object*/) {}
};

class KeyedArchiver : public Coder {
  RT_CLASS_NAMED(KeyedArchiver, Coder, "NSKeyedArchiver")
 public:
  void init() { init(false); }
  void init(bool requiringSecureCoding);
  ~KeyedArchiver() override;

  /// The archive of `root` under the key "root", or null with `error` set (code 4866) when
  /// something in the graph cannot be archived.
  static Ref<Data> archivedDataWithRootObject(const Id& root, bool requiringSecureCoding, Ref<Error>* error);
  /// The same without secure coding; raises NSInvalidArgumentException or
  /// NSInvalidArchiveOperationException for objects that cannot be archived.
  static Ref<Data> archivedDataWithRootObject(const Id& root);

  bool requiresSecureCoding() const override { return secure_; }
  void setRequiresSecureCoding(bool on) { secure_ = on; }
  void setDelegate(Weak<KeyedArchiverDelegate> d) { delegate_ = std::move(d); }
  const Weak<KeyedArchiverDelegate>& delegate() const { return delegate_; }
  /// How deeply objects may nest (the graph's height, however it is shared); a deeper graph
  /// raises, as a reader would refuse it. Objects are written one after another from a list
  /// of those still to write, never one inside the other, so no graph runs the stack out.
  /// Objects that start archivers of their own while encoding hand them what is left of it.
  unsigned maximumDepth() const { return maxDepth_; }
  void setMaximumDepth(unsigned depth) { maxDepth_ = depth; }
  /// While an object is encoded, how many objects lead to it from the top-level one (itself
  /// counted); 0 between top-level calls.
  unsigned depth() const { return depth_; }

  // Values under keys of the object being encoded (or of the top level).
  /// At the top level, one that raises leaves the archiver as it was before it (the delegate's
  /// answers aside), so other keys still encode and what it met is written whole if met again.
  virtual void encodeObject(const Id& object, const String& key);
  virtual void encodeBool(bool value, const String& key);
  virtual void encodeInt32(int32_t value, const String& key);
  virtual void encodeInt64(int64_t value, const String& key);
  virtual void encodeInteger(int64_t value, const String& key) { encodeInt64(value, key); }
  virtual void encodeDouble(double value, const String& key);
  virtual void encodeFloat(float value, const String& key) { encodeDouble(value, key); }
  virtual void encodeBytes(const void* bytes, size_t length, const String& key);
  /// A plain struct with a runtime encoding (sizes, insets, ranges...), as a boxed value.
  template <class T> void encodeStruct(const T& value, const String& key) { encodeObject(ValueBox::valueWith(value), key); }

  /// Writes the archive; nothing more can be encoded afterwards. Raises while an object is
  /// being encoded (from the delegate or a class's coding).
  virtual void finishEncoding();
  /// The archive (finishing it first when needed).
  Ref<Data> encodedData();

 private:
  using Node = KeyedArchiveList::Node;
  struct Pending {
    uint64_t uid;
    unsigned level;  // what depth() answers while it is encoded
  };
  /// Keys and their values, a key put again keeping its first place and its last value. Keys
  /// are one object per text, so a few are told apart by identity; many are indexed.
  struct Members {
    std::vector<const Object*> keys;
    std::vector<Node> values;
    std::unordered_map<const Object*, size_t> index;
    /// True when `key` was there, its value then given in `replaced` when asked for.
    bool put(const Object* key, const Node& value, Node* replaced = nullptr);
    /// Undoes the last put still standing of `key`: back to `replaced`, or the key gone.
    void undo(const Object* key, const Node* replaced);
    void clear();
  };
  /// A top-level put made while an encode is under way (by the delegate), undone with it.
  struct TopPut {
    const Object* key;
    bool replaced;
    Node before;
  };
  /// Where the archiver stood before an encode: what it kept since is forgotten should it raise.
  struct Mark {
    uint64_t objects;
    size_t named, pending, made, topPuts;
    KeyedArchiveList::Mark list;
    bool zeroKey;
  };
  /// What an archiver fills for each archive, kept by the process between archives (Scratch).
  struct Tables {
    explicit Tables(std::pmr::memory_resource* memory)
        : sources(memory), uids(memory), pending(memory), named(memory), namedFrom(memory), namedCount(memory),
          heights(memory), classes(memory), members(memory), list(memory), nodes(memory), children(memory) {}
    std::pmr::vector<Id> sources;  // the object each UID stands for, kept alive
    ObjectNumbers uids;
    std::pmr::vector<Pending> pending;  // numbered, not yet written; the last goes next
    // What each written object names, by UID: its references, in the order it made them.
    std::pmr::vector<uint64_t> named;
    std::pmr::vector<uint64_t> namedFrom;  // by UID: where its references start in named
    std::pmr::vector<uint32_t> namedCount;  // by UID
    std::pmr::vector<uint32_t> heights;     // by UID: 1 + the tallest it names; 0 unmeasured
    std::pmr::vector<bool> classes;         // by UID: written by its class's own coding
    std::pmr::vector<uint64_t> members;     // a container's members' UIDs, as they are numbered
    KeyedArchiveList list;
    std::pmr::vector<Node> nodes;
    std::pmr::vector<uint32_t> children;
    void empty();
    /// Empties what numbering and measuring the objects filled.
    void emptyNumbering();
  };
  Mark marked() const;
  /// Forgets every object numbered since `mark`, what they named and the nodes kept for them,
  /// the values made and the top-level puts made since: the archiver is as it was at `mark`.
  void rollBack(const Mark& mark);
  /// The UID of `original` as archived (the delegate asked once), numbered and queued when
  /// new; counted as named by the object being encoded.
  uint64_t reference(const Id& original);
  /// The object `original` is archived as; null for nil.
  Id substitute(const Id& original);
  /// Numbers a new object: a value is written at once, anything that names other objects is
  /// queued.
  uint64_t number(const Id& object);
  /// Writes queued objects, each naming (numbering and queueing) what it holds, until none is
  /// left.
  void drain();
  void write(const Pending& next);
  /// The node of a value that names other objects (arrays, sets, dictionaries, URLs, errors);
  /// false for any other object.
  bool encodeContainer(const Object* object, uint64_t uid);
  /// Keeps a container's node: its class and its members' UIDs ("items"), or its first
  /// `keys` members' and the others' ("keys", "values"), from the tables' members.
  void containerNode(uint64_t uid, const char* cName, bool dictionary, size_t keys);
  /// Keeps the node of `object` when it is a value; false for anything else.
  bool encodeNode(const Object* object, uint64_t uid);
  void encodeCustom(const Object* object, uint64_t uid);
  /// Members of a node for an object of class `cName`, its class named.
  Members classed(const char* cName);
  /// Keeps the node of `uid`: a dictionary of `members`.
  void keepNode(uint64_t uid, const Members& members);
  /// Keeps the marker of the object that is nil in the archive.
  void keepNull(uint64_t uid);
  /// The height of every object numbered from `first` on, found from `root` without
  /// recursion; raises past the budget (a root numbered before `first` included, measured
  /// then), or where more classes than a reader decodes one inside the other lie on one way
  /// down.
  void measureHeights(uint64_t root, uint64_t first);
  /// A string, data or number the archiver made, kept until the archive is written; contents
  /// a reader makes again for each object that holds them are kept apart in the list when
  /// large, so that the archive grows with what reading it makes.
  Node made(Id value, KeyedArchiveList::Kind kind);
  Node apart(Id value, KeyedArchiveList::Kind kind, size_t size);
  /// One string object for each key and class name: the archive lists each once anyway.
  const Id& name(const String& text);
  const Id& className(const char* cName);
  void put(const String& key, const Node& value);

  bool secure_ = false;
  bool finished_ = false;
  bool draining_ = false;
  unsigned encoding_ = 0;   // top-level encodes under way (one may start another from the delegate)
  std::vector<TopPut> topPuts_;  // while one is
  bool zeroKey_ = false;  // a key holds a zero character, which no list can
  Weak<KeyedArchiverDelegate> delegate_;
  std::unique_ptr<detail::Scratch<Tables>> tables_;  // until the archive is written
  Members top_;                                           // top-level keys
  // The keys and values of the class being encoded (its class name first), while one is.
  bool inClass_ = false;
  Members node_;
  uint64_t objectCount_ = 0;                         // UIDs given, nil's included
  std::vector<Id> made_;                             // values the archiver made for its nodes
  std::unordered_map<const Object*, Id> replacements_;  // delegate answers, by original
  std::vector<Id> retained_;                         // originals the delegate replaced, kept alive
  uint64_t writing_ = 0;                             // the UID being written, 0 at the top level
  std::unordered_map<String, Id> names_;
  std::unordered_map<const char*, Id> classNames_;   // by the address of the name's text
  Id classKey_, nullMarker_;
  unsigned depth_ = 0;
  unsigned maxDepth_ = archive::kMaxDepth;
  Ref<Data> data_;
};

}  // namespace fd
