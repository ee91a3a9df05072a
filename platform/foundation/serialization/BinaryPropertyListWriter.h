#pragma once
// Writes a checked property-list graph in binary form: each distinct container once and equal
// values once, referred to by number, so shared objects cost their size only once.
#include <cstdint>
#include <vector>

#include "platform/foundation/serialization/PropertyListGraph.h"

namespace fd {

std::vector<uint8_t> writeBinaryPropertyList(const PropertyListGraph& graph);

}  // namespace fd
