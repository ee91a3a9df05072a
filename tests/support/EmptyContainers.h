#pragma once
// Mutable containers that hold each other (as an unarchived graph can) keep each other alive;
// a test or fuzz target that decodes such a graph empties every mutable container reachable
// from what it got, so that the graph can go.
#include <vector>

#include "tests/support/ObjectGraphWalk.h"

namespace testsupport {

inline void emptyMutableContainers(const fd::Id& root) {
  std::vector<fd::Id> containers;
  for (const fd::Id& object : reachableObjects(root))
    if (rt::as<fd::MutableArray>(object) || rt::as<fd::MutableSet>(object) || rt::as<fd::MutableDictionary>(object))
      containers.push_back(object);
  for (const fd::Id& c : containers) {
    if (auto array = rt::as<fd::MutableArray>(c)) array->removeAllObjects();
    else if (auto set = rt::as<fd::MutableSet>(c)) set->removeAllObjects();
    else rt::as<fd::MutableDictionary>(c)->removeAllObjects();
  }
}

}  // namespace testsupport
