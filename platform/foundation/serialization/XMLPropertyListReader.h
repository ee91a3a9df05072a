#pragma once
// Reads an XML property list into dynamic values in one streaming pass: time linear in its
// bytes (entities and character references included), no recursion however deep it goes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Types.h"

namespace fd {

/// The value the XML list in `bytes` holds, read with PropertyListMutabilityOptions
/// `options`; null with `problem` set when the list is malformed, declares entities or nests
/// past plist_limits::kMaxDepth (refused as soon as the parse reaches that depth).
Id readXMLPropertyList(const uint8_t* bytes, size_t length, uint32_t options, std::string& problem);

}  // namespace fd
