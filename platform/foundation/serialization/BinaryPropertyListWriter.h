#pragma once
// Writes a checked property-list graph in binary form: each distinct container once and equal
// values once, referred to by number, so shared objects cost their size only once.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/foundation/serialization/PropertyListGraph.h"

namespace fd {

/// Leaves in `apart` are written once each, never merged with equal ones (contents that a reader
/// makes again for each object holding them).
std::vector<uint8_t> writeBinaryPropertyList(const PropertyListGraph& graph,
                                             const std::unordered_set<const Object*>* apart = nullptr);

}  // namespace fd
