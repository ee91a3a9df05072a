#pragma once
// Hashes of arrays, dictionaries and sets from their elements, nested containers' included (down
// to a bounded depth in a graph that holds itself), so that containers differing in an element
// land apart in a hash table, and equal containers, whatever their classes and however their
// graphs are shared or looped, hash alike. Parts reached twice are hashed once within a
// computation, or within a HashScope.
#include <cstddef>

#include "platform/foundation/Types.h"

namespace fd::detail {

/// The hash of an array, dictionary or set (any other object: its own hash).
size_t containerHash(const Object& container);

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

}  // namespace fd::detail
