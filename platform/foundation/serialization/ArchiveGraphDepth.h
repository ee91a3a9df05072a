#pragma once
// How deep a walk of a read object graph can go once its loops are counted: what a reader
// checks, after reading a graph that holds itself, against its nesting budget.
#include <cstdint>
#include <utility>
#include <vector>

namespace fd::detail {

/// A bound on the longest path of containers in the graph of `edges` (holder, held), where
/// only nodes marked in `container` count and edges between them are followed: containers
/// that reach each other (a loop) count all together on a path through them. Linear in the
/// nodes and edges.
uint64_t loopedContainerDepth(const std::vector<bool>& container, const std::vector<std::pair<uint32_t, uint32_t>>& edges);

}  // namespace fd::detail
