#pragma once
// The check a binary property list passes before anything is built from it: one walk over its
// references, each object visited once, with no recursion however deep the list goes.
#include <cstdint>
#include <string>

#include "platform/foundation/serialization/BinaryPropertyListLayout.h"

namespace fd {

struct BinaryPlistShapeBounds {
  /// Which leaves each reference makes an object of its own: none (leaves are shared however
  /// often they are referenced), or strings and data.
  enum LeafCopies : uint8_t { NoLeaves, StringsAndData };

  unsigned maxDepth;
  /// What a tree copying every shared container once per reference, and leaves as
  /// `copiedLeaves` says, may hold: objects, and bytes of copied strings (when
  /// `copiesStrings`) and data (when `copiesData`).
  uint64_t maxNodes = UINT64_MAX;
  uint64_t maxCopiedBytes = UINT64_MAX;
  bool copiesStrings = false;
  bool copiesData = false;
  LeafCopies copiedLeaves = NoLeaves;
};

/// Empty when every object reachable from the top is well formed, no container holds itself,
/// dictionary keys are strings without a zero character, and the list fits `bounds`;
/// otherwise why the list is refused. Time and memory linear in the list's objects.
std::string checkBinaryPlistShape(BinaryPlistLayout& layout, const BinaryPlistShapeBounds& bounds);

/// Whether `o`, a string, holds a zero character.
bool binaryPlistStringHoldsZero(const BinaryPlistLayout& layout, const BinaryPlistObject& o);

}  // namespace fd
