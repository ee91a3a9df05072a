#pragma once
// Binary property lists built object by object, for shapes no writer makes: containers shared
// by many references, containers that hold themselves, nesting past every limit, keyed
// archives whose objects name one value many times.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class CraftedBinaryPlist {
 public:
  /// Each call adds the next object and answers its number; references may name objects
  /// added later.
  uint64_t ascii(std::string_view text) { return add(marker(0x50, text.size()) + std::string(text)); }
  uint64_t integer(uint64_t v) {
    size_t size = 1;
    while (size < 8 && (v >> (8 * size)) != 0) size *= 2;
    std::string head(1, static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    put(head, v, size);
    return add(head);
  }
  /// `length` bytes of 0x5a, or `head` followed by 0x5a up to `length`.
  static std::string dataBytes(size_t length, std::string_view head = {}) {
    std::string bytes(head.substr(0, length));
    bytes.resize(length, '\x5a');
    return bytes;
  }
  uint64_t data(size_t length, std::string_view head = {}) {
    return add(marker(0x40, length) + dataBytes(length, head));
  }
  uint64_t uid(uint64_t v) {
    size_t size = 1;
    while (size < 8 && (v >> (8 * size)) != 0) size *= 2;
    std::string head(1, static_cast<char>(0x80 | (size - 1)));
    put(head, v, size);
    return add(head);
  }
  uint64_t array(std::vector<uint64_t> refs) {
    const size_t n = refs.size();
    return add(marker(0xa0, n), std::move(refs));
  }
  /// `refs` holds the keys, then the values.
  uint64_t dictionary(std::vector<uint64_t> refs) {
    const size_t n = refs.size() / 2;
    return add(marker(0xd0, n), std::move(refs));
  }
  uint64_t dictionary(std::vector<uint64_t> keys, const std::vector<uint64_t>& values) {
    keys.insert(keys.end(), values.begin(), values.end());
    return dictionary(std::move(keys));
  }
  /// An object whose contents come later (setArray, setDictionary): one that its own members
  /// come after.
  uint64_t placeholder() { return add(""); }
  void setArray(uint64_t object, std::vector<uint64_t> refs) {
    objects_[object] = {marker(0xa0, refs.size()), std::move(refs)};
  }
  void setDictionary(uint64_t object, std::vector<uint64_t> keys, const std::vector<uint64_t>& values) {
    const size_t n = keys.size();
    keys.insert(keys.end(), values.begin(), values.end());
    objects_[object] = {marker(0xd0, n), std::move(keys)};
  }

  /// Fills `top` as a keyed archive's top dictionary over its list of objects `objects`, whose
  /// entry `root` is the root.
  void setKeyedArchiveTop(uint64_t top, uint64_t objects, uint32_t root = 1) {
    const uint64_t rootKey = ascii("root");
    const uint64_t rootEntry = dictionary({rootKey}, {uid(root)});
    setDictionary(top, {ascii("$format"), ascii("$version"), ascii("$top"), ascii("$objects")},
                  {ascii("kd.keyed-archive"), integer(1), rootEntry, objects});
  }

  /// The list, with `top` as its top object.
  std::string bytes(uint64_t top = 0) const {
    const uint64_t count = objects_.size();
    size_t refSize = 1;
    while (refSize < 8 && ((count - 1) >> (8 * refSize)) != 0) ++refSize;
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    offsets.reserve(objects_.size());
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
    put(out, top, 8);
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
  uint64_t add(std::string head, std::vector<uint64_t> refs = {}) {
    objects_.push_back({std::move(head), std::move(refs)});
    return objects_.size() - 1;
  }
  std::vector<Object> objects_;
};

}  // namespace testsupport
