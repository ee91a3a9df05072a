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
#include "platform/foundation/values/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/values/ValueBox.h"

namespace fd {

class KeyedArchiver;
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
  /// How deeply objects may nest (the graph's height, however it is shared, and how many are
  /// encoded one inside the other); a deeper graph raises, as a reader would refuse it.
  /// Containers are walked with a stack of the archiver's own; classes' own encodings, which
  /// nest on the stack, are held to a million besides. Objects that start archivers of their
  /// own while encoding hand them what is left of it.
  unsigned maximumDepth() const { return maxDepth_; }
  void setMaximumDepth(unsigned depth) { maxDepth_ = depth; }
  /// How many objects are being encoded one inside the other now.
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
  struct Frame;  // a container (URL, error) whose members are being numbered
  uint64_t reference(const Id& object);
  /// The object `original` is archived as (the delegate asked once); null for nil.
  Id substitute(const Id& original);
  /// Numbers a new object and writes it, its members walked with a stack of our own.
  uint64_t encodeNew(const Id& object);
  /// Starts a frame for a value that names other objects; false for any other object.
  bool startFrame(std::vector<Frame>& frames, uint64_t uid, const Object* object);
  Id encodeNode(const Object* object);  // a property-list value for a value object, or null
  Id encodeCustom(const Object* object, uint64_t uid);
  /// Counts the height of `uid` towards a holder's; raises past the budget.
  void countHeight(uint32_t& holder, uint64_t uid) const;
  /// Contents of a value rebuilt for each object that holds it, kept apart in the list when
  /// large, so that the archive grows with what reading it makes.
  Id apart(Id leaf);
  void put(const String& key, Id value);

  bool secure_ = false;
  bool finished_ = false;
  Weak<KeyedArchiverDelegate> delegate_;
  Ref<MutableDictionary> top_;                       // dictionary of top-level keys
  MutableDictionary* current_ = nullptr;             // dictionary receiving encodeX calls
  std::vector<Id> objects_;                          // $objects, by UID
  std::unordered_map<const Object*, uint64_t> uids_;
  std::unordered_map<const Object*, Id> replacements_;  // delegate answers, by original
  std::vector<Id> retained_;                         // keeps every UID's object alive
  unsigned depth_ = 0;
  unsigned maxDepth_ = archive::kMaxDepth;
  std::vector<uint32_t> heights_;        // by UID: 1 + the tallest object it holds (so far, while encoded)
  std::vector<uint64_t> classHolders_;   // the classes being encoded, one inside the other
  std::unordered_set<const Object*> apart_;  // leaves the writer keeps apart from equal ones
  Ref<Data> data_;
};

}  // namespace fd
