#pragma once
// Writes a checked property-list graph as XML text: a tree in which each reference spells out
// what it reaches, written with an explicit stack however deep it goes.
#include <cstdint>
#include <vector>

#include "platform/foundation/serialization/PropertyListGraph.h"

namespace fd {

/// The XML form of `graph`, built for PropertyListXMLFormat (so every string and date in it
/// can be written); the caller bounds how far shared objects are repeated.
std::vector<uint8_t> writeXMLPropertyList(const PropertyListGraph& graph);

}  // namespace fd
