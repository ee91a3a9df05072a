#pragma once
// Writes a checked property-list graph in binary form: each distinct container once and equal
// values once, referred to by number, so shared objects cost their size only once.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/serialization/PropertyListGraph.h"

namespace fd {

/// The binary form of `nodes` (top first; a container's children are node numbers in
/// `children` from its `first`), as a graph numbers them or a writer lays them out itself:
/// each container node is written once, leaves with equal bytes once but for those `apart`.
std::vector<uint8_t> writeBinaryPropertyList(std::span<const PropertyListGraph::Node> nodes,
                                             std::span<const uint32_t> children);

/// The binary form of a graph built for PropertyListBinaryFormat.
inline std::vector<uint8_t> writeBinaryPropertyList(const PropertyListGraph& graph) {
  return writeBinaryPropertyList(graph.nodes(), graph.childTable());
}

}  // namespace fd
