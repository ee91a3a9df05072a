#pragma once
// Walks an object graph without recursing, as graphs read back from archives can be deep and
// loop: everything reachable from a root through arrays, sets and dictionaries, and through
// what a test names for objects of its own classes, each once.
#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/KeyTable.h"
#include "platform/foundation/values/Set.h"

namespace testsupport {

/// Every object reachable from `root`, each once. Containers' members, keys and values are
/// followed and listed; any other object is listed only when `more` says so, after adding to
/// its second argument what that object holds.
inline std::vector<fd::Id> reachableObjects(
    const fd::Id& root, const std::function<bool(const fd::Id&, std::vector<fd::Id>&)>& more = nullptr) {
  std::vector<fd::Id> pending{root}, out;
  std::unordered_set<const rt::Object*> seen;
  while (!pending.empty()) {
    fd::Id object = std::move(pending.back());
    pending.pop_back();
    if (!object || !seen.insert(object.get()).second) continue;
    auto add = [&](const auto& members) {
      for (const fd::Id& member : members) pending.push_back(member);
    };
    if (auto array = rt::as<fd::Array>(object)) {
      add(array->objects());
    } else if (auto set = rt::as<fd::Set>(object)) {
      add(set->objects());
    } else if (auto dict = rt::as<fd::Dictionary>(object)) {
      add(dict->keys());
      add(dict->values());
    } else if (!more || !more(object, pending)) {
      continue;
    }
    out.push_back(object);
  }
  return out;
}

/// Makes the sets and dictionaries among `objects` hash their members again: in a graph built
/// by hand, a member filled in after it was added was hashed as it was then.
inline void rehashSetsAndDictionaries(const std::vector<fd::Id>& objects) {
  for (const fd::Id& object : objects) {
    if (auto set = rt::as<fd::Set>(object)) fd::detail::rehashKeys(*set);
    else if (auto dict = rt::as<fd::Dictionary>(object)) fd::detail::rehashKeys(*dict);
  }
}

}  // namespace testsupport
