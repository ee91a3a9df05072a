#pragma once
// Keyed archives whose binary list names one value from many objects, as no writer of ours
// makes them: many arrays sharing one list of references, many slots naming one string or one
// block of data (immutable or mutable). A reader that built the shared value again for each
// would build far more than the archive holds.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/values/Data.h"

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

namespace shared_detail {

class List {
 public:
  uint64_t add(std::string head, std::vector<uint64_t> refs = {}) {
    objects_.push_back({std::move(head), std::move(refs)});
    return objects_.size() - 1;
  }
  uint64_t ascii(const std::string& text) { return add(marker(0x50, text.size()) + text); }
  uint64_t data(size_t length) { return add(marker(0x40, length) + std::string(length, '\x5a')); }
  uint64_t integer(uint8_t v) { return add(std::string("\x10", 1) + static_cast<char>(v)); }
  uint64_t uid(uint32_t v) {
    std::string head("\x83", 1);
    put(head, v, 4);
    return add(head);
  }
  uint64_t array(std::vector<uint64_t> refs) {
    const size_t n = refs.size();
    return add(marker(0xa0, n), std::move(refs));
  }
  uint64_t dictionary(std::vector<uint64_t> keys, const std::vector<uint64_t>& values) {
    const size_t n = keys.size();
    keys.insert(keys.end(), values.begin(), values.end());
    return add(marker(0xd0, n), std::move(keys));
  }
  /// Sets the refs of an object added before its members.
  void setRefs(uint64_t object, std::vector<uint64_t> refs, uint8_t kind, size_t count) {
    objects_[object] = {marker(kind, count), std::move(refs)};
  }
  std::string bytes() const {
    const uint64_t count = objects_.size();
    size_t refSize = 1;
    while (refSize < 8 && ((count - 1) >> (8 * refSize)) != 0) ++refSize;
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const Object& o : objects_) {
      offsets.push_back(out.size());
      out += o.head;
      for (uint64_t ref : o.refs) put(out, ref, refSize);
    }
    const uint64_t table = out.size();
    for (uint64_t offset : offsets) put(out, offset, 8);
    out.append(6, '\0');
    out.push_back(8);
    out.push_back(static_cast<char>(refSize));
    put(out, count, 8);
    put(out, 0, 8);
    put(out, table, 8);
    return out;
  }

 private:
  struct Object {
    std::string head;
    std::vector<uint64_t> refs;
  };
  static void put(std::string& out, uint64_t v, size_t size) {
    for (size_t i = size; i-- > 0;) out.push_back(static_cast<char>(v >> (8 * i)));
  }
  static std::string marker(uint8_t kind, uint64_t count) {
    if (count < 15) return std::string(1, static_cast<char>(kind | count));
    std::string m(1, static_cast<char>(kind | 0x0f));
    m.push_back('\x12');
    put(m, count, 4);
    return m;
  }
  std::vector<Object> objects_;
};

}  // namespace shared_detail

/// A keyed archive whose root is an array of `n` objects all made from one value of the list:
/// a list of `size` references to one string, or a string or data of `size` bytes.
inline Ref<fd::Data> sharedValueArchive(SharedValue shape, int n, size_t size) {
  shared_detail::List list;
  const uint64_t top = list.add("");  // the top dictionary, filled in last
  const uint64_t objects = list.add("");
  const uint64_t classKey = list.ascii("$class");
  const uint64_t null = list.ascii("$null");
  std::vector<uint64_t> entries{null};
  // $objects[1] is the root array; the n objects follow it.
  const uint64_t rootEntry = list.add("");
  entries.push_back(rootEntry);
  std::vector<uint64_t> slots;
  for (int i = 0; i < n; ++i) slots.push_back(list.uid(static_cast<uint32_t>(2 + i)));
  list.setRefs(rootEntry, {classKey, list.ascii("items"), list.ascii("NSArray"), list.array(slots)}, 0xd0, 2);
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
  list.setRefs(objects, entries, 0xa0, entries.size());
  const uint64_t root = list.dictionary({list.ascii("root")}, {list.uid(1)});
  list.setRefs(top,
               {list.ascii("$format"), list.ascii("$version"), list.ascii("$top"), list.ascii("$objects"),
                list.ascii("kd.keyed-archive"), list.integer(1), root, objects},
               0xd0, 4);
  const std::string bytes = list.bytes();
  return fd::Data::create(bytes.data(), bytes.size());
}

}  // namespace testsupport
