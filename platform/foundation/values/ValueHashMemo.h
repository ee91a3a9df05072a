#pragma once
// Hashes of mutable strings and data kept by identity while a reader builds a graph. A hash of
// such a value reads all of it, and a reader filling many sets and dictionaries with one shared
// value would read it once for each, so one reading serves them all. Only values the reader
// made are kept, and a kept hash holds only while the value's count of changes is the one it
// was taken at: classes' own code, run during the read, may change any value in place. A data
// whose bytes were handed out for writing in place is never kept.
#include <cstddef>
#include <cstdint>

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

/// The count of changes of a value whose contents may be written where no count sees it.
inline constexpr uint64_t kUntrackedChanges = UINT64_MAX;

/// Marks `value`, a mutable value the reader made, `length` units long, as one whose hash the
/// memo in force (if any) may keep.
void mayKeepHashOf(const Id& value, size_t length);
/// The hash of the mutable value `value`, `length` units long, after `changes` changes: the one
/// kept for it if it was taken after as many, otherwise `read(value)`, kept if it was marked.
size_t rememberedHash(const Object& value, size_t length, uint64_t changes, size_t (*read)(const Object&));
/// Whether a hash of the mutable string or data `value` is kept for its contents now (hashing
/// it again reads nothing).
bool hashRemembered(const Object& value);

}  // namespace fd::detail
