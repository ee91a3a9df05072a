#pragma once
// How deep the elements of an XML document nest, found in one pass over its bytes without
// building anything, so that a document nested past a limit is refused before it is parsed.
#include <cstddef>

namespace fd {

/// Whether elements in `bytes` nest deeper than `limit`. Comments, CDATA sections, processing
/// instructions, declarations and quoted attribute values are skipped; what cannot be scanned
/// is left to the parser to refuse.
bool xmlNestsDeeperThan(const char* bytes, size_t length, size_t limit);

}  // namespace fd
