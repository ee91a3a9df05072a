#pragma once
// Keyed archives shaped to make a reader work far more than their size: members alike but for
// their last bytes (data equal in their first 80 bytes, as records of one format are), many
// arrays naming one long list of references, many arrays holding one long string or data that
// a hash reads whole. Built entry by entry, as the sets they describe would take the writer
// as long to make as the reader.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/values/Data.h"
#include "tests/support/CraftedBinaryPlist.h"

namespace testsupport {

/// A keyed archive built object by object; object 1 is the root.
class CraftedKeyedArchive {
 public:
  CraftedKeyedArchive() {
    top_ = list_.placeholder();
    objects_ = list_.placeholder();
    classKey_ = list_.ascii("$class");
    entries_.push_back(list_.ascii("$null"));
  }
  CraftedBinaryPlist& list() { return list_; }
  /// The number the next object added gets.
  uint64_t next() const { return entries_.size(); }
  /// Adds an object written as the list's object `node`.
  uint64_t object(uint64_t node) {
    entries_.push_back(node);
    return entries_.size() - 1;
  }
  /// Makes object `object` the list's object `node` (for one added before its members).
  void setObject(uint64_t object, uint64_t node) { entries_[object] = node; }
  /// A list node of references to `objects`, for a container's items.
  uint64_t references(const std::vector<uint64_t>& objects) {
    std::vector<uint64_t> refs;
    refs.reserve(objects.size());
    for (uint64_t o : objects) refs.push_back(uid(o));
    return list_.array(std::move(refs));
  }
  /// A node for an array, set (`name`) holding the list node `items`.
  uint64_t container(const std::string& name, uint64_t items) {
    return list_.dictionary({classKey_, key("items")}, {className(name), items});
  }
  /// A node for a dictionary of the list nodes `keys` and `values`.
  uint64_t dictionary(const std::string& name, uint64_t keys, uint64_t values) {
    return list_.dictionary({classKey_, key("keys"), key("values")}, {className(name), keys, values});
  }
  Ref<fd::Data> data() {
    list_.setArray(objects_, entries_);
    const uint64_t root = list_.dictionary({key("root")}, {uid(1)});
    list_.setDictionary(top_, {key("$format"), key("$version"), key("$top"), key("$objects")},
                        {key("kd.keyed-archive"), list_.integer(1), root, objects_});
    const std::string bytes = list_.bytes();
    return fd::Data::create(bytes.data(), bytes.size());
  }

 private:
  uint64_t uid(uint64_t object) {
    auto [at, added] = uids_.try_emplace(object, 0);
    if (added) at->second = list_.uid(object);
    return at->second;
  }
  uint64_t key(const std::string& text) { return string(keys_, text); }
  uint64_t className(const std::string& text) { return string(classes_, text); }
  uint64_t string(std::unordered_map<std::string, uint64_t>& made, const std::string& text) {
    auto [at, added] = made.try_emplace(text, 0);
    if (added) at->second = list_.ascii(text);
    return at->second;
  }
  CraftedBinaryPlist list_;
  uint64_t top_ = 0, objects_ = 0, classKey_ = 0;
  std::vector<uint64_t> entries_;
  std::unordered_map<uint64_t, uint64_t> uids_;
  std::unordered_map<std::string, uint64_t> keys_, classes_;
};

enum class WorkShape {
  DataAlikeInArrays,   // a set of n arrays [d], each d `length` bytes alike in their first 80
  DataAlike,           // a set of n such data
  DataAlikeArrayKeys,  // a dictionary keyed by n arrays [d]
  SharedList,          // n arrays naming one list of `length` references to one string
  LongStringInArrays,  // a set of n arrays [S, i] sharing one string S of `length` characters
  LongStringArrayKeys, // a dictionary keyed by n arrays [[S], i]
  LongDataInArrays,    // a set of n arrays [D, i] sharing one data D of `length` bytes
  LongDataArrayKeys,   // a dictionary keyed by n arrays [[D], i]
};

inline const char* nameOf(WorkShape shape) {
  switch (shape) {
    case WorkShape::DataAlikeInArrays: return "a set of arrays of data alike in 80 bytes";
    case WorkShape::DataAlike: return "a set of data alike in 80 bytes";
    case WorkShape::DataAlikeArrayKeys: return "arrays of data alike in 80 bytes as keys";
    case WorkShape::SharedList: return "arrays sharing one list of references";
    case WorkShape::LongStringInArrays: return "a set of arrays sharing one long string";
    case WorkShape::LongStringArrayKeys: return "arrays of arrays of one long string as keys";
    case WorkShape::LongDataInArrays: return "a set of arrays sharing one long data";
    case WorkShape::LongDataArrayKeys: return "arrays of arrays of one long data as keys";
  }
  return "";
}

/// The first bytes of the `i`th data alike: 80 equal bytes, then the number.
inline std::string alikeHead(int i) { return std::string(80, 'h') + std::to_string(i); }

/// The `i`th data alike of `length` bytes, as the archive holds it.
inline Ref<fd::Data> alikeData(int i, size_t length) {
  const std::string bytes = CraftedBinaryPlist::dataBytes(length, alikeHead(i));
  return fd::Data::create(bytes.data(), bytes.size());
}

/// The archive of `shape` with `n` members (arrays, data or keys) and `length` as the shape
/// says.
inline Ref<fd::Data> workArchive(WorkShape shape, int n, size_t length) {
  CraftedKeyedArchive a;
  const uint64_t root = a.object(0);  // filled in below, once its members are numbered
  std::vector<uint64_t> members;
  auto number = [&a](int i) { return a.object(a.list().integer(static_cast<uint64_t>(i))); };
  switch (shape) {
    case WorkShape::DataAlikeInArrays:
    case WorkShape::DataAlike:
    case WorkShape::DataAlikeArrayKeys:
      for (int i = 0; i < n; ++i) {
        const uint64_t data = a.object(a.list().data(length, alikeHead(i)));
        if (shape == WorkShape::DataAlike) {
          members.push_back(data);
          continue;
        }
        const uint64_t array = a.next();
        a.object(a.container("NSArray", a.references({data})));
        members.push_back(array);
      }
      break;
    case WorkShape::SharedList: {
      const uint64_t word = a.next() + static_cast<uint64_t>(n);
      const uint64_t list = a.references(std::vector<uint64_t>(length, word));
      const uint64_t node = a.container("NSArray", list);
      for (int i = 0; i < n; ++i) members.push_back(a.object(node));
      a.object(a.list().ascii("word"));
      break;
    }
    case WorkShape::LongStringInArrays:
    case WorkShape::LongStringArrayKeys:
    case WorkShape::LongDataInArrays:
    case WorkShape::LongDataArrayKeys: {
      const bool data = shape == WorkShape::LongDataInArrays || shape == WorkShape::LongDataArrayKeys;
      const uint64_t leaf = a.object(data ? a.list().data(length) : a.list().ascii(std::string(length, 's')));
      uint64_t held = leaf;
      if (shape == WorkShape::LongStringArrayKeys || shape == WorkShape::LongDataArrayKeys) {
        held = a.next();
        a.object(a.container("NSArray", a.references({leaf})));
      }
      for (int i = 0; i < n; ++i) {
        const uint64_t count = number(i);
        const uint64_t array = a.next();
        a.object(a.container("NSArray", a.references({held, count})));
        members.push_back(array);
      }
      break;
    }
  }
  const bool keyed = shape == WorkShape::DataAlikeArrayKeys || shape == WorkShape::LongStringArrayKeys ||
                     shape == WorkShape::LongDataArrayKeys;
  CraftedBinaryPlist& list = a.list();
  uint64_t rootNode = 0;
  if (shape == WorkShape::SharedList) {
    rootNode = a.container("NSArray", a.references(members));
  } else if (keyed) {
    const uint64_t value = a.object(list.ascii("v"));
    rootNode = a.dictionary("NSDictionary", a.references(members),
                            a.references(std::vector<uint64_t>(members.size(), value)));
  } else {
    rootNode = a.container("NSSet", a.references(members));
  }
  a.setObject(root, rootNode);
  return a.data();
}

}  // namespace testsupport
