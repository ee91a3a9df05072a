#pragma once
// The keyed archive of a list of `n` mutable dictionaries each holding its number and the next,
// laid out as the archiver lays it out (every object listed once, the nodes first), built
// straight from the bytes: for reading lists longer than writing them in a test can afford.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "tests/support/CraftedBinaryPlist.h"

namespace testsupport {

/// The root is the first node; node i is $objects[1 + i], its number $objects[1 + n + i].
inline Ref<fd::Data> linkedListArchive(uint32_t n) {
  CraftedBinaryPlist list;
  const uint64_t top = list.placeholder();
  const uint64_t objects = list.placeholder();
  const uint64_t classKey = list.ascii("$class"), keysKey = list.ascii("keys"), valuesKey = list.ascii("values");
  const uint64_t className = list.ascii("NSMutableDictionary");
  const uint32_t nKey = 1 + 2 * n, nextKey = nKey + 1;  // the key strings, after the numbers
  std::vector<uint64_t> entries{list.ascii("$null")};
  entries.reserve(3 + 2 * static_cast<size_t>(n));
  const uint64_t keys = list.array({list.uid(nKey), list.uid(nextKey)});
  const uint64_t lastKeys = list.array({list.uid(nKey)});
  for (uint32_t i = 0; i < n; ++i) {
    const bool last = i + 1 == n;
    std::vector<uint64_t> values{list.uid(1 + n + i)};
    if (!last) values.push_back(list.uid(2 + i));
    entries.push_back(list.dictionary({classKey, keysKey, valuesKey},
                                      {className, last ? lastKeys : keys, list.array(std::move(values))}));
  }
  for (uint32_t i = 0; i < n; ++i) entries.push_back(list.integer(i));
  entries.push_back(list.ascii("n"));
  entries.push_back(list.ascii("next"));
  list.setArray(objects, std::move(entries));
  list.setKeyedArchiveTop(top, objects);
  const std::string bytes = list.bytes();
  return fd::Data::create(bytes.data(), bytes.size());
}

}  // namespace testsupport
