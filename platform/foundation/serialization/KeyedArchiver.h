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
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiveFormat.h"
#include "platform/foundation/serialization/ObjectNumbers.h"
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

  /// Writes the archive; nothing more can be encoded afterwards.
  virtual void finishEncoding();
  /// The archive (finishing it first when needed).
  Ref<Data> encodedData();

 private:
  struct Pending {
    uint64_t uid;
    unsigned level;  // what depth() answers while it is encoded
  };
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
  /// The keys of a container's node, shared by all such nodes: its class and its members'
  /// UIDs ("items"), or its keys' and its values' ("keys", "values").
  const Dictionary& itemsModel();
  const Dictionary& keysAndValuesModel();
  Id encodeNode(const Id& object);  // a property-list value for a value object, or null
  Id encodeCustom(const Object* object);
  /// The node of the class just encoded, from nodeKeys_ and nodeValues_.
  Id classNode(const Class* cls);
  /// The height of every object numbered from `first` on, found from `root` without
  /// recursion; raises past the budget, or where more classes than a reader decodes one inside
  /// the other lie on one way down.
  void measureHeights(uint64_t root, uint64_t first);
  /// Contents of a value rebuilt for each object that holds it, kept apart in the list when
  /// large, so that the archive grows with what reading it makes.
  Id apart(Id leaf);
  /// One string object for each key and class name: the archive lists each once anyway.
  const Id& name(const String& text);
  const Id& className(const char* cName);
  /// A node for an object of class `cName`, its class named.
  Ref<MutableDictionary> classed(const char* cName);
  void put(const String& key, Id value);
  Id uidObject(uint64_t uid);

  bool secure_ = false;
  bool finished_ = false;
  bool draining_ = false;
  Weak<KeyedArchiverDelegate> delegate_;
  Ref<MutableDictionary> top_;                       // dictionary of top-level keys
  // The keys and values of the class being encoded (its class name first), while one is.
  bool inClass_ = false;
  std::vector<Id> nodeKeys_, nodeValues_;
  std::unordered_map<const Object*, size_t> nodeIndex_;  // by key, once a class encodes many
  // A node of each class encoded so far, whose keys the next node shares when it has the same.
  std::unordered_map<const Class*, Ref<Dictionary>> classModels_;
  std::vector<Id> objects_;                          // $objects, by UID
  std::vector<Id> sources_;                          // the object each UID stands for, kept alive
  ObjectNumbers uids_;
  std::unordered_map<const Object*, Id> replacements_;  // delegate answers, by original
  std::vector<Id> retained_;                         // originals the delegate replaced, kept alive
  std::vector<Pending> pending_;                     // numbered, not yet written; the last goes next
  uint64_t writing_ = 0;                             // the UID being written, 0 at the top level
  // What each written object names, by UID: its references, in the order it made them.
  std::vector<uint64_t> named_;
  std::vector<uint64_t> namedFrom_;                  // by UID: where its references start in named_
  std::vector<uint32_t> namedCount_;                 // by UID
  std::vector<uint32_t> heights_;                    // by UID: 1 + the tallest it names; 0 unmeasured
  std::vector<bool> classes_;                        // by UID: written by its class's own coding
  std::vector<Id> uidObjects_;                       // by UID, made on first use
  std::unordered_map<String, Id> names_;
  std::unordered_map<const char*, Id> classNames_;   // by the address of the name's text
  Id classKey_;
  Ref<Dictionary> itemsModel_, keysAndValuesModel_;
  unsigned depth_ = 0;
  unsigned maxDepth_ = archive::kMaxDepth;
  std::unordered_set<const Object*> apart_;  // leaves the writer keeps apart from equal ones
  Ref<Data> data_;
};

}  // namespace fd
