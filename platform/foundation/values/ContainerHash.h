#pragma once
// Hashes of arrays, dictionaries and sets from their elements, nested containers' included (down
// to a bounded depth in a graph that holds itself), so that containers differing in an element
// land apart in a hash table, and equal containers, whatever their classes and however their
// graphs are shared or looped, hash alike. Parts reached twice are hashed once within a
// computation, or within a HashScope; an immutable container that reaches nothing that can
// change keeps its hash. A container asked for its hash while its own is being worked out (an
// element whose hash reads its holder) answers from its count.
#include <cstddef>
#include <span>

#include "platform/foundation/Types.h"

namespace fd::detail {

/// The hash of an array, dictionary or set (any other object: its own hash).
size_t containerHash(const Object& container);

/// Drops the hash an immutable container keeps: for a reader that changed what it reaches
/// while it was still making it.
void forgetKeptHash(const Object& container);

/// While one lives on this thread, hashes of the containers met are kept and reused: for loops
/// that hash many values (filling a table, one comparison) during which those values do not
/// change.
class HashScope {
 public:
  HashScope();
  ~HashScope();
  HashScope(const HashScope&) = delete;
  HashScope& operator=(const HashScope&) = delete;
};

/// While one lives on this thread, hashes are kept in a memo of its own across HashScopes, so
/// that parts shared by many containers are hashed once: for a reader filling many sets and
/// dictionaries from parts that, once finished, do not change.
class KeptHashes {
 public:
  KeptHashes();
  ~KeptHashes();
  KeptHashes(const KeptHashes&) = delete;
  KeptHashes& operator=(const KeptHashes&) = delete;
  /// From now on keeps hashes only within each HashScope, and drops what it kept: for when the
  /// parts hashed can still change.
  void forget();
  /// Marks a container as being filled, or done: hashes that reach one are kept only until the
  /// outermost HashScope within ends.
  void setUnfinished(const Object& container, bool unfinished);
  /// Drops what it kept so far and goes on keeping: for when code outside the reader may have
  /// changed parts already hashed.
  void refresh();
  /// Drops what it kept of hashes that read one of `changed` (directly or through containers
  /// kept), or anything mutable, and keeps the rest: for when code outside the reader may have
  /// changed those objects alone. Hashes that read only immutable containers, values that
  /// cannot change and other objects are kept.
  /// `own`, if not null, is one more changed object.
  void refreshAfter(std::span<const Object* const> changed, const Object* own = nullptr);

 private:
  void* memo_;
  bool kept_ = true;
};

}  // namespace fd::detail
