#pragma once
// Hashes of mutable strings and data kept by identity while a reader builds a graph. A hash of
// such a value reads all of it, and a reader filling many sets and dictionaries with one shared
// value would read it once for each; nothing changes the values a reader makes while it runs,
// so one reading serves them all. Only those are kept: classes' own code, run during the read,
// may change values it made itself. A value whose length has changed since is read again.
#include <cstddef>

#include "platform/foundation/Types.h"

namespace fd::detail {

/// While one lives on this thread (the outermost, if several), long mutable values hashed are
/// kept by identity until it ends.
class ValueHashMemo {
 public:
  ValueHashMemo();
  ~ValueHashMemo();
  ValueHashMemo(const ValueHashMemo&) = delete;
  ValueHashMemo& operator=(const ValueHashMemo&) = delete;

 private:
  void* table_ = nullptr;  // null when an outer one is in force
};

/// Marks `value`, a mutable value the reader made, `length` units long, as one whose hash the
/// memo in force (if any) may keep.
void mayKeepHashOf(const Id& value, size_t length);
/// The hash of the mutable value `value` whose contents are `length` units long: the one kept
/// for it if it is kept (and still that long), otherwise `read(value)`, kept if it was marked.
size_t rememberedHash(const Object& value, size_t length, size_t (*read)(const Object&));
/// Whether a hash of `value`, `length` units long, is kept (hashing it again reads nothing).
bool hashRemembered(const Object& value, size_t length);

}  // namespace fd::detail
