#pragma once
// Names shared by the keyed archiver and unarchiver (the format is described in
// KeyedArchiver.h).
#include <string>

#include "platform/foundation/Types.h"

namespace fd::archive {

inline constexpr const char* kFormatKey = "$format";
inline constexpr const char* kFormatName = "kd.keyed-archive";
inline constexpr const char* kVersionKey = "$version";
inline constexpr int kVersion = 1;
inline constexpr const char* kTopKey = "$top";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kNullMarker = "$null";
/// How deeply objects may nest: the graph's height as it is made or written (loops add
/// nothing: an object reached again while it is coded counts nothing there), and how many
/// objects may be coded one inside the other. Only a chain of ten million reaches it; containers
/// are walked with stacks of the coders' own.
inline constexpr unsigned kMaxDepth = 10000000;
/// How many classes' own codings may run one inside the other, each on the stack: a chain of a
/// million objects each coding the next.
inline constexpr unsigned kMaxClassNesting = 1000000;

/// The stored form of a caller's key: one more "$" in front of keys that start with "$", so
/// that they never meet the format's own names.
inline std::string storedKey(const String& key) {
  std::string k = key.utf8();
  return !k.empty() && k[0] == '$' ? "$" + k : k;
}

}  // namespace fd::archive
