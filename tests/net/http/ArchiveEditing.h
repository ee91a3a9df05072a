#pragma once
// Editing keyed archives in tests: archives as an older writer would have left them. The
// archive is a binary property list whose object references are UIDs, so it is read with UIDs
// kept as objects, edited as mutable containers and written back by the binary writer.
#include <string>

#include "platform/foundation/serialization/BinaryPropertyListReader.h"
#include "platform/foundation/serialization/BinaryPropertyListWriter.h"
#include "platform/foundation/serialization/PropertyListGraph.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Dictionary.h"

namespace nettest {

/// The keyed archive `archive` with `key` removed from every archived object; null when the
/// archive cannot be read.
inline Ref<fd::Data> archiveWithoutKey(const Ref<fd::Data>& archive, const char* key) {
  std::string problem;
  auto root = rt::as<fd::Dictionary>(fd::readBinaryPropertyList(archive->bytes(), archive->length(),
                                                                fd::PropertyListMutableContainers, problem, true));
  if (!root) return nullptr;
  if (auto objects = rt::as<fd::Array>(root->objectForKey("$objects"))) {
    for (const rt::Id& object : objects->objects())
      if (auto dict = rt::as<fd::MutableDictionary>(object)) dict->removeObjectForKey(fd::box(rt::String(key)));
  }
  fd::PropertyListGraph graph;
  if (!graph.build(root, fd::PropertyListBinaryFormat)) return nullptr;
  return fd::Data::create(fd::writeBinaryPropertyList(graph));
}

}  // namespace nettest
