#pragma once
// The check a binary property list passes before anything is built from it: one walk over its
// references, each object visited once, with no recursion however deep the list goes.
#include <cstdint>
#include <string>

#include "platform/foundation/serialization/BinaryPropertyListLayout.h"

namespace fd {

struct BinaryPlistShapeBounds {
  unsigned maxDepth;
  /// The most nodes a tree copying every shared object once per reference may have (with the
  /// bytes of copied contents when `countPayload`); UINT64_MAX when nothing is copied.
  uint64_t maxExpansion;
  bool countPayload;
};

/// Empty when every object reachable from the top is well formed, no container holds itself,
/// dictionary keys are strings without a zero character, and the list fits `bounds`;
/// otherwise why the list is refused. Time and memory linear in the list's objects.
std::string checkBinaryPlistShape(BinaryPlistLayout& layout, const BinaryPlistShapeBounds& bounds);

/// Whether `o`, a string, holds a zero character.
bool binaryPlistStringHoldsZero(const BinaryPlistLayout& layout, const BinaryPlistObject& o);

}  // namespace fd
