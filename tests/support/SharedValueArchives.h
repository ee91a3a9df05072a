#pragma once
// Keyed archives whose binary list names one value from many objects, as no writer of ours
// makes them: many arrays sharing one list of references, many slots naming one string or one
// block of data (immutable or mutable). A reader that built the shared value again for each
// would build far more than the archive holds.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "tests/support/CraftedBinaryPlist.h"

namespace testsupport {

enum class SharedValue { List, String, MutableString, Data, MutableData };

inline const char* nameOf(SharedValue v) {
  switch (v) {
    case SharedValue::List: return "arrays sharing one list";
    case SharedValue::String: return "slots naming one string";
    case SharedValue::MutableString: return "mutable strings sharing one string";
    case SharedValue::Data: return "slots naming one data";
    case SharedValue::MutableData: return "mutable data sharing one data";
  }
  return "";
}

/// A keyed archive whose root is an array of `n` objects all made from one value of the list:
/// a list of `size` references to one string, or a string or data of `size` bytes.
inline Ref<fd::Data> sharedValueArchive(SharedValue shape, int n, size_t size) {
  CraftedBinaryPlist list;
  const uint64_t top = list.placeholder();  // the top dictionary, filled in last
  const uint64_t objects = list.placeholder();
  const uint64_t classKey = list.ascii("$class");
  const uint64_t null = list.ascii("$null");
  std::vector<uint64_t> entries{null};
  // $objects[1] is the root array; the n objects follow it.
  const uint64_t rootEntry = list.placeholder();
  entries.push_back(rootEntry);
  std::vector<uint64_t> slots;
  for (int i = 0; i < n; ++i) slots.push_back(list.uid(static_cast<uint32_t>(2 + i)));
  list.setDictionary(rootEntry, {classKey, list.ascii("items")}, {list.ascii("NSArray"), list.array(slots)});
  uint64_t each = 0;
  switch (shape) {
    case SharedValue::List: {
      const uint64_t word = list.uid(static_cast<uint32_t>(2 + n));
      std::vector<uint64_t> refs(size, word);
      each = list.dictionary({classKey, list.ascii("items")}, {list.ascii("NSArray"), list.array(std::move(refs))});
      break;
    }
    case SharedValue::String: each = list.ascii(std::string(size, 'w')); break;
    case SharedValue::MutableString:
      each = list.dictionary({classKey, list.ascii("string")},
                             {list.ascii("NSMutableString"), list.ascii(std::string(size, 'w'))});
      break;
    case SharedValue::Data: each = list.data(size); break;
    case SharedValue::MutableData:
      each = list.dictionary({classKey, list.ascii("bytes")}, {list.ascii("NSMutableData"), list.data(size)});
      break;
  }
  for (int i = 0; i < n; ++i) entries.push_back(each);
  if (shape == SharedValue::List) entries.push_back(list.ascii("word"));
  list.setArray(objects, entries);
  list.setKeyedArchiveTop(top, objects);
  const std::string bytes = list.bytes();
  return fd::Data::create(bytes.data(), bytes.size());
}

}  // namespace testsupport
