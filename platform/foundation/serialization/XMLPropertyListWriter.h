#pragma once
// Writes the value a property-list graph checked as XML text: a tree in which each reference
// spells out what it reaches, written from the objects themselves (as the graph met them) with
// an explicit stack however deep it goes.
#include <cstdint>
#include <vector>

#include "platform/foundation/serialization/PropertyListGraph.h"

namespace fd {

/// The XML form of `graph`, built for PropertyListXMLFormat (so every string and date in it
/// can be written); the caller bounds how far shared objects are repeated.
std::vector<uint8_t> writeXMLPropertyList(const PropertyListGraph& graph);

}  // namespace fd
