#pragma once
// Reading archives written by KeyedArchiver back into objects.
//
// With secure coding, each decode is held to the classes it names (and their subclasses that
// support secure coding): the caller's decode of a top-level key, and each object's own decodes
// of its members. What a value container holds, and what a decode naming no class reads, take
// the classes of the decode they are inside; an object reached again is judged against the decode
// that reaches it, once for each set of classes. An archive naming anything else fails before any
// instance of it is made. A failure raises NSInvalidUnarchiveOperationException, or, under
// DecodingFailurePolicySetErrorAndReturn, records error() and makes every later decode answer
// nil / 0.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/serialization/Coding.h"
#include "platform/foundation/serialization/KeyedArchiveFormat.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/values/ValueBox.h"

namespace fd {

class KeyedUnarchiver;

class KeyedUnarchiverDelegate {
 public:
  virtual ~KeyedUnarchiverDelegate() = default;
  /// The object to use in place of a decoded one (itself to keep it).
  virtual Id didDecodeObject(KeyedUnarchiver&, const Id& object) { return object; }
};

enum class DecodingFailurePolicy : uint8_t { RaiseException = 0, SetErrorAndReturn = 1 };

class KeyedUnarchiver : public Coder {
  RT_CLASS_NAMED(KeyedUnarchiver, Coder, "NSKeyedUnarchiver")
 public:
  void init() {}
  /// False (no object) unless `data` is an archive; `error` (code 4864) says why.
  bool init(const Ref<Data>& data, Ref<Error>* error = nullptr);
  ~KeyedUnarchiver() override;

  /// A secure unarchiver that sets errors rather than raising; null with `error` set when
  /// `data` is not an archive.
  static Ref<KeyedUnarchiver> createForReadingFromData(const Ref<Data>& data, Ref<Error>* error);

  /// The root object; raises NSInvalidArgumentException when `data` is not an archive and
  /// NSInvalidUnarchiveOperationException when it cannot be decoded.
  static Id unarchiveObjectWithData(const Ref<Data>& data);
  /// The root object if it is of kind `cls` (or one of `classes`), decoding securely; null
  /// with `error` set otherwise. Never raises.
  static Id unarchivedObjectOfClass(const Class* cls, const Ref<Data>& data, Ref<Error>* error);
  static Id unarchivedObjectOfClasses(const std::vector<const Class*>& classes, const Ref<Data>& data,
                                      Ref<Error>* error);

  bool requiresSecureCoding() const override { return secure_; }
  void setRequiresSecureCoding(bool on) { secure_ = on; }
  DecodingFailurePolicy decodingFailurePolicy() const { return policy_; }
  void setDecodingFailurePolicy(DecodingFailurePolicy p) { policy_ = p; }
  void setDelegate(Weak<KeyedUnarchiverDelegate> d) { delegate_ = std::move(d); }
  /// Whether an object may be reached again while it is being decoded (containers and model
  /// objects holding themselves). Readers of values that never hold themselves turn it off:
  /// a crafted cycle is then a failure instead of objects that can never be freed.
  bool allowsCycles() const { return cycles_; }
  void setAllowsCycles(bool on) { cycles_ = on; }
  const Weak<KeyedUnarchiverDelegate>& delegate() const { return delegate_; }
  /// How deeply objects may nest: the height of the graph made (each object 1 + the tallest
  /// object it holds; one reached again while it is decoded counts nothing there, so loops are
  /// not deep), and how many objects may be decoded one inside the other; deeper is a failure.
  /// Classes' own decodings, which nest on the stack, are held to a million besides. Readers
  /// that start unarchivers of their own while decoding (archives inside archives) hand them
  /// what is left of theirs.
  unsigned maximumDepth() const { return maxDepth_; }
  void setMaximumDepth(unsigned depth) { maxDepth_ = depth; }
  /// How many objects are being decoded one inside the other now.
  unsigned depth() const;
  /// The steps the reader's own searches (for what waits on objects being made, and through
  /// what containers hold) have taken on this archive, every decode together: held to 8 a byte
  /// of the archive and 2^23 besides, past which a decode fails.
  uint64_t searchSteps() const;
  /// The first failure under DecodingFailurePolicySetErrorAndReturn, or null.
  const Ref<Error>& error() const { return error_; }
  /// Reports a failure from within initWithCoder (raises or records, as the policy says).
  void failWithError(const Ref<Error>& error);

  // Values under keys of the object being decoded (or of the top level). Absent keys give
  // nil, 0 or false.
  bool containsValueForKey(const String& key) const;
  /// Under secure coding, takes the classes of the decode being read now: at the top level, none.
  virtual Id decodeObjectForKey(const String& key);
  /// The object if it is of kind `cls`; a different class is a failure. Under secure coding the
  /// object, and what it holds without naming classes of its own, may be of these classes only.
  virtual Id decodeObjectOfClass(const Class* cls, const String& key);
  virtual Id decodeObjectOfClasses(const std::vector<const Class*>& classes, const String& key);
  template <class T> Ref<T> decodeObjectOfClass(const String& key) {
    return rt::as<T>(decodeObjectOfClass(T::classObject(), key));
  }
  virtual bool decodeBool(const String& key);
  virtual int32_t decodeInt32(const String& key);
  virtual int64_t decodeInt64(const String& key);
  virtual int64_t decodeInteger(const String& key) { return decodeInt64(key); }
  virtual double decodeDouble(const String& key);
  virtual float decodeFloat(const String& key) { return static_cast<float>(decodeDouble(key)); }
  virtual std::vector<uint8_t> decodeBytes(const String& key);
  /// A struct encoded with encodeStruct; false (leaving `out` alone) when absent or of another type.
  template <class T> bool decodeStruct(const String& key, T& out) {
    auto box = rt::as<ValueBox>(decodeObjectOfClass(ValueBox::classObject(), key));
    return box && box->get(out);
  }

  /// Ends decoding; nothing is decoded afterwards.
  virtual void finishDecoding();

  /// The classes the decode being read now is held to (empty at the top level): a class whose
  /// members hold values of its readers' choosing (attributed strings) adds them to its own.
  const std::vector<const Class*>& allowedClasses() const;

  /// The classes of property lists (dictionaries, arrays, strings, numbers, data, dates): what
  /// a class names for a member that holds arbitrary plain values, such as a user-info dictionary.
  static const std::vector<const Class*>& propertyListClasses();

 private:
  struct Decoding;  // the objects of the archive and what has been made of them
  struct BuildFrame;  // a value being made by the reader's own walk
  struct FinishFrame;  // a container being finished
  [[gnu::always_inline]] inline Id decodeReference(const void* node, const std::vector<const Class*>* check,
                                                    const String& key);
  /// The top level's decode of `uid`, within the read's bounds, what it made let go if it fails.
  [[gnu::noinline]] Id decodeTopLevel(uint64_t uid, const std::vector<const Class*>* check, const String& key);
  [[gnu::noinline]] Id notAnObject(const String& key);
  /// Under secure coding, holds the member `uid` a class decoded without naming classes to
  /// the classes its holder is held to; false after failing.
  [[gnu::noinline]] bool holdUnnamed(uint64_t uid);
  [[gnu::noinline]] Id unexpectedClass(const String& key, const Id& object, const std::vector<const Class*>& classes);
  /// The object `uid` for a class's own decoding (or the top level), finished: its own decoding
  /// ended, and what it holds through containers too, but for the objects whose decoding is
  /// under way further up (ancestors), which come back as they are.
  [[gnu::always_inline]] inline Id decodeUID(uint64_t uid);
  /// What a holder in `holderLoop` gets for `uid` now: a value made, an instance made ahead of
  /// its decoding, a container handed out to be filled; null with `needsWalk` set for a value the
  /// walk has to make (`walking` when the holder is such a value being made).
  Id reach(uint64_t uid, uint32_t holderLoop, bool walking, bool& needsWalk);
  /// Makes the containers, URLs and errors from `uid` on with a stack of its own.
  Id build(uint64_t uid);
  bool startWalk(std::vector<BuildFrame>& frames, uint64_t uid, uint32_t set, bool root, bool deliver);
  Id makeFromMembers(BuildFrame& frame);
  Id makePlainValue(const void* node);
  /// Runs a class's own decoding now.
  Id decodeClass(uint64_t uid);
  /// The class the object `uid` names, if it is known.
  const Class* classNamedBy(uint64_t uid);
  /// The class `uid` names, if it may be decoded here and now; null after failing.
  [[gnu::noinline]] const Class* classToDecode(uint64_t uid);
  class ClassScope;
  /// Makes ready the instance of `cls` for `uid` to decode into; null for a class built from
  /// its coded values, and after failing.
  [[gnu::noinline]] Coding* startClassDecoding(uint64_t uid, const Class* cls);
  [[gnu::noinline]] bool decodeOnFreshStack(Coding* coding);
  /// Runs the decoder of a class built from its coded values.
  [[gnu::noinline]] Id decodeBuiltClass(uint64_t uid, const Class* cls);
  /// Records what the class `uid` decoded to, then decodes the classes its end unblocks.
  [[gnu::noinline]] Id finishClass(uint64_t uid, Id object);
  /// Makes the instance of a class reached by a walk within its loop, to be decoded once the
  /// containers the walk builds hold it.
  Id deferClass(uint64_t uid, const Class* cls);
  /// Decodes, depth first, the classes made ahead that the built object `uid` holds through
  /// containers, but for those whose decoding is under way (ancestors of the decode asking) or
  /// whose loop is blocked, settling each container once what it holds has finished; false
  /// after a failure.
  bool finishObject(uint64_t uid);
  /// Starts finishing the container `uid`, listed at `at` by its holder.
  [[gnu::noinline]] void enterFinishing(uint64_t uid, uint32_t at);
  /// Whether `uid`, finished while a class it holds was held back, is to be finished again now
  /// that its loop is no longer blocked (it is then marked unfinished).
  bool finishAgain(uint64_t uid);
  /// Ends the innermost container being finished, in the walk whose frames lie above `base`.
  [[gnu::noinline]] void finishedFinishing(size_t base);
  /// The member at `at` of the container being finished `holder` has finished (here or
  /// elsewhere since the container was hashed): its key is hashed again.
  void memberChanged(FinishFrame& holder, uint32_t at, uint64_t member);
  /// Whether `uid`, or a container it reaches through containers, is a container still being
  /// filled: a class of a blocked loop given it would read it short.
  bool holdsContainerBeingFilled(uint64_t uid);
  /// Fills the mutable containers handed out empty, and not yet being filled, that the built
  /// container `uid` reaches through built containers, as a class's decode reaching one itself
  /// fills it; false after a failure.
  bool fillHandedOutHeld(uint64_t uid);
  /// Whether the classes of the loop of `uid` wait, rather than decode now (`blocking`).
  bool blockedFor(uint64_t uid) const;
  /// Whether `uid`, whose decoding starts now, is named by an object of its loop that a
  /// search of waitsForLoop could pass through (one not under way further up): if not, nothing
  /// can reach it while it is under way, and it blocks nothing.
  bool reachableWhileUnderWay(uint64_t uid);
  /// Whether the class `uid`, of a blocked loop, is to wait: its decoding could reach, through
  /// objects not yet made, what the decodings blocking its loop are making.
  bool waitsForLoop(uint64_t uid);
  /// Hands out the class `uid` of a blocked loop as it is (made ahead if it is not yet), to be
  /// decoded once its loop is no longer blocked; a class built from its coded values decodes now.
  Id holdAhead(uint64_t uid);
  /// Ends one of the decodings blocking `loop`: that of `uid` (0: a level of containers filled late).
  void unblock(uint32_t loop, uint64_t uid);
  /// Decodes the classes held ahead in the loops no longer blocked; false after a failure.
  bool decodeDeferred();
  /// Whether `uid` has not finished: its decoding is to come or under way, or it is a container
  /// whose members are being finished.
  bool stillUnfinished(uint64_t uid) const;
  /// Hashes again the members or keys of `uid`, a set or dictionary made while something was
  /// unfinished.
  void hashAgain(uint64_t uid);
  /// The container `uid` has finished but for `held`, what it reaches through containers that
  /// has not (its ancestors): true if that is nothing (then `resolved` collapses its equal
  /// members), or else it is hashed again as each of those finishes.
  bool settle(uint64_t uid, const std::vector<uint64_t>& held);
  /// What a walk of what an object holds does with each object it meets: goes on through what
  /// it lists, passes over it, or stops.
  enum class Walk : uint8_t { Through, Past, Stop };
  /// Walks `uid` and what it lists (and, if `named`, a URL's base or an error's information),
  /// each object once, as `look` says; true if `look` stopped it.
  bool walkHeld(uint64_t uid, bool named, const std::function<Walk(uint64_t)>& look);
  /// Adds `uid` to `out` if it has not finished, or else what it reaches through containers
  /// that has not.
  void collectUnfinished(uint64_t uid, std::vector<uint64_t>& out);
  /// What of `held` has not finished, with what those of it that have finished still reach
  /// that has not (but `uid` itself), in order.
  std::vector<uint64_t> stillHeld(uint64_t uid, const std::vector<uint64_t>& held);
  /// `uid` has finished: the containers hashed while it had not are hashed again, before
  /// anything reads them, and those now whole collapse their equal members; so does `uid`, a
  /// set or dictionary `settledWhole`, hashed again if that changed anything or if it
  /// `reachesItself` (its keys reaching it were hashed while it was being finished).
  void resolved(uint64_t uid, bool settledWhole = false, bool reachesItself = false);
  /// Records where the set, dictionary or array `f` lists a class that has not finished, or a
  /// container that reaches one, as its hash there is to be taken again (listedFinished).
  void listUnfinished(const BuildFrame& f);
  /// `uid`, a class, has finished: the sets and dictionaries that list it or what reaches it
  /// take its hash again.
  void listedFinished(uint64_t uid);
  /// Drops every listing: what they named is hashed again whole (completeGraph), or dropped.
  static void forgetListings(Decoding& d);
  /// Hands `object` to the delegate and records it as what `uid` decoded to.
  Id finish(uint64_t uid, Id object);
  /// Fails for a loop that cannot be read whole, naming its classes.
  Id unreadableLoop(uint64_t uid);
  uint32_t loopOf(uint64_t uid) const;
  /// Counts the height of `uid`, if decoded, towards a holder's; false (failing) past the budget.
  bool countHeight(uint32_t& holder, uint64_t uid);
  int kindOf(uint64_t uid);
  /// After a top-level object whose graph holds itself: hashes its sets and dictionaries again
  /// and collapses their equal members, now that every member is complete. Loops add no depth:
  /// the walks that compare and hash containers keep their own stacks.
  bool completeGraph(size_t startedMark);
  /// The set of classes `classes` names, numbered once per distinct set.
  uint32_t classSet(const std::vector<const Class*>& classes);
  /// Whether the object `uid` (made, being made or not yet reached) and what it holds without
  /// naming classes of its own may be of the classes of `set`; fails if not. Each object is
  /// judged once per set.
  bool judge(uint64_t uid, uint32_t set);
  /// Fails for `cls` under `set`, naming what is allowed; false.
  bool notAllowed(const Class* cls, uint32_t set);
  /// Holds what is decoded while it lives to a set of classes.
  class AllowedScope {
   public:
    AllowedScope(KeyedUnarchiver& u, uint32_t set) : u_(u), saved_(u.allowed_) { u_.allowed_ = set; }
    ~AllowedScope() { u_.allowed_ = saved_; }
    AllowedScope(const AllowedScope&) = delete;
    AllowedScope& operator=(const AllowedScope&) = delete;

   private:
    KeyedUnarchiver& u_;
    uint32_t saved_;
  };
  /// The class an object of the archive names (null when it names none that is known).
  static const Class* codedClass(const void* node);
  const void* lookup(const String& key) const;
  Id fail(int64_t code, const String& reason);

  bool secure_ = false;
  DecodingFailurePolicy policy_ = DecodingFailurePolicy::RaiseException;
  Weak<KeyedUnarchiverDelegate> delegate_;
  Ref<Error> error_;
  Decoding* decoding_ = nullptr;
  uint32_t allowed_ = 0;  // the set of classes the decode being read now is held to (0: none)
  bool finished_ = false;
  bool cycles_ = true;
  unsigned maxDepth_ = archive::kMaxDepth;
};

}  // namespace fd
