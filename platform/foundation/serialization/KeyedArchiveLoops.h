#pragma once
// The loops of a keyed archive: the strongly connected parts of its objects' references, found
// once before reading. References are followed through the list's own nodes (an object's
// dictionary, the lists of references it holds), each node once however many objects name it,
// so the pass costs the archive's size, not objects times what they share.
#include <cstdint>
#include <vector>

#include "platform/foundation/Types.h"

namespace fd::archive {

inline constexpr uint32_t kNoLoop = UINT32_MAX;

/// The references of an archive as a graph: one vertex per object, then one per distinct
/// dictionary or list of the property list that objects lead through. Edges are laid out
/// vertex by vertex (each vertex's edges from starts[v] to starts[v + 1]).
struct ReferenceGraph {
  std::vector<uint64_t> starts;
  std::vector<uint32_t> edges;
  /// The same graph with every edge turned round: what leads to each vertex.
  ReferenceGraph reversed() const;
};

/// The graph of `objects` (an archive's "$objects", UIDs as PropertyListUID): linear in the
/// list's size, each shared dictionary or list one vertex however many objects name it.
ReferenceGraph referenceGraph(const std::vector<const Object*>& objects);

/// For each object of `objects` (an archive's "$objects", UIDs as PropertyListUID), the number
/// of the loop it is part of, or kNoLoop when no path leads from it back to it; `loops` is set
/// to how many loops there are.
std::vector<uint32_t> numberLoops(const std::vector<const Object*>& objects, uint32_t& loops);

}  // namespace fd::archive
