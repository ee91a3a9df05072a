#pragma once
// Reads a binary property list into dynamic values in time linear in its bytes: each object is
// read once however many references reach it, and nothing recurses as deep as the list goes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Types.h"

namespace fd {

/// The value the binary list in `bytes` holds, read with PropertyListMutabilityOptions
/// `options`; null with `problem` set when the list is malformed or past the limits. Shared
/// objects stay shared when nothing is mutable; mutable copies of them are refused beyond
/// plist_limits::maxCopiedObjects(length) and maxCopiedBytes(length).
/// UIDs are read as {"CF$UID": number} dictionaries, or as PropertyListUID objects when
/// `uidObjects` (for keyed archives).
Id readBinaryPropertyList(const uint8_t* bytes, size_t length, uint32_t options, std::string& problem,
                          bool uidObjects = false);

}  // namespace fd
