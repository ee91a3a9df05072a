#pragma once
// Binary property lists built object by object, for shapes no writer makes: containers shared
// by many references, containers that hold themselves, nesting past every limit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fd::testing {

class CraftedBinaryPlist {
 public:
  /// Each call adds the next object; references may name objects added later.
  uint64_t ascii(std::string_view text) { return add(marker(0x50, text.size()) + std::string(text)); }
  uint64_t integer(uint8_t v) { return add(std::string("\x10", 1) + static_cast<char>(v)); }
  uint64_t data(size_t length) { return add(marker(0x40, length) + std::string(length, '\x5a')); }
  uint64_t uid(uint8_t v) { return add(std::string("\x80", 1) + static_cast<char>(v)); }
  uint64_t array(const std::vector<uint64_t>& refs) { return container(0xa0, refs, refs.size()); }
  /// `refs` holds the keys, then the values.
  uint64_t dictionary(const std::vector<uint64_t>& refs) { return container(0xd0, refs, refs.size() / 2); }

  /// The list, with `top` as its top object.
  std::string bytes(uint64_t top = 0) const {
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
    std::string m;
    if (count < 15) return std::string(1, static_cast<char>(kind | count));
    m.push_back(static_cast<char>(kind | 0x0f));
    m.push_back('\x12');
    put(m, count, 4);
    return m;
  }
  uint64_t add(std::string head, std::vector<uint64_t> refs = {}) {
    objects_.push_back({std::move(head), std::move(refs)});
    return objects_.size() - 1;
  }
  uint64_t container(uint8_t kind, const std::vector<uint64_t>& refs, size_t count) {
    return add(marker(kind, count), refs);
  }
  std::vector<Object> objects_;
};

}  // namespace fd::testing
