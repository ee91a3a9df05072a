/*
 * Writes a property list graph, given as nodes plus a table of child node indices, as binary
 * property list bytes. Every leaf is first encoded once into a pooled buffer. Equal encodings are
 * then merged under one object number through an open-addressed hash table, while containers and
 * nodes with `apart` set each get a number of their own. With every object's size known, the exact
 * output length, offset width and reference width are computed before any byte is written. One
 * pass then fills the header, the objects, the offset table and the trailer.
 */
#include "platform/foundation/serialization/BinaryPropertyListWriter.h"

#include <bit>
#include <cstring>
#include <limits>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/ScratchPool.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Number.h"

namespace fd {

namespace {

using Bytes = std::pmr::string;

// The fewest big-endian bytes, 1 to 8, that hold v: 0 and 255 take 1, and 256 takes 2.
size_t bytesFor(uint64_t v) {
  size_t n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

void putBig(Bytes& out, uint64_t v, size_t size) {
  for (size_t i = size; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Integers below 2^32 in the fewest of 1, 2 or 4 bytes; any other in 8, as signed.
void putInteger(Bytes& out, int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  // Negative values fall through to eight two's-complement bytes; the marker's low bits give the
  // width as a power of two, from 0x10 for one byte to 0x13 for eight.
  if (v >= 0 && u <= 0xff) out.push_back('\x10'), putBig(out, u, 1);
  else if (v >= 0 && u <= 0xffff) out.push_back('\x11'), putBig(out, u, 2);
  else if (v >= 0 && u <= 0xffffffff) out.push_back('\x12'), putBig(out, u, 4);
  else out.push_back('\x13'), putBig(out, u, 8);
}

// Eight bytes read as signed, so unsigned integers above INT64_MAX take sixteen, the high
// eight zero.
void putWideUnsigned(Bytes& out, uint64_t v) {
  out.push_back('\x14');
  putBig(out, 0, 8);
  putBig(out, v, 8);
}

// Counts of 15 or more set the low nibble to 0x0f and follow it with an integer object, so data of
// 20 bytes starts 0x4f 0x10 0x14.
void putMarker(Bytes& out, uint8_t kind, uint64_t count) {
  if (count < 15) {
    out.push_back(static_cast<char>(kind | count));
    return;
  }
  out.push_back(static_cast<char>(kind | 0x0f));
  putInteger(out, static_cast<int64_t>(count));
}

void putReal(Bytes& out, uint8_t marker, double v) {
  out.push_back(static_cast<char>(marker));
  putBig(out, std::bit_cast<uint64_t>(v), 8);
}

// Appends the bytes of a leaf object; the graph has checked what it holds.
void encodeLeaf(Bytes& out, const PropertyListGraph::Node& node) {
  switch (node.kind) {
    case PropertyListGraph::StringKind: {
      const String& s = static_cast<const StringObject*>(node.object)->string();
      const char16_t* units = s.data();
      const size_t length = s.length();
      bool ascii = true;
      // Strings whose UTF-16 units are all below 0x80 take one byte per unit; any other string
      // takes two big-endian bytes per unit, and the count is in units either way.
      for (size_t i = 0; i < length && ascii; ++i) ascii = units[i] < 0x80;
      putMarker(out, ascii ? 0x50 : 0x60, length);
      const size_t start = out.size();
      out.resize(start + (ascii ? length : 2 * length));
      char* p = out.data() + start;
      for (size_t i = 0; i < length; ++i) {
        if (!ascii) *p++ = static_cast<char>(units[i] >> 8);
        *p++ = static_cast<char>(units[i] & 0xff);
      }
      break;
    }
    case PropertyListGraph::NumberKind: {
      const auto& n = *static_cast<const Number*>(node.object);
      if (n.isBool()) out.push_back(n.boolValue() ? '\x09' : '\x08');
      else if (n.isFloatingPoint()) putReal(out, 0x23, n.doubleValue());
      else if (n.isUnsigned() && n.unsignedLongLongValue() > uint64_t(std::numeric_limits<int64_t>::max()))
        putWideUnsigned(out, n.unsignedLongLongValue());
      else putInteger(out, n.integerValue());
      break;
    }
    case PropertyListGraph::DecimalNumberKind:
      putReal(out, 0x23, static_cast<const Number*>(node.object)->doubleValue());
      break;
    case PropertyListGraph::DataKind: {
      const auto& d = *static_cast<const Data*>(node.object);
      putMarker(out, 0x40, d.length());
      out.append(reinterpret_cast<const char*>(d.bytes()), d.length());
      break;
    }
    case PropertyListGraph::DateKind:
      putReal(out, 0x33, static_cast<const Date*>(node.object)->timeIntervalSinceReferenceDate());
      break;
    case PropertyListGraph::UIDKind: {
      // The UID comes from a PropertyListUID object or, when there is no object, from node.first;
      // the marker's low bits hold its width less one.
      const uint64_t uid = node.object ? static_cast<const PropertyListUID*>(node.object)->value() : node.first;
      const size_t size = bytesFor(uid);
      out.push_back(static_cast<char>(0x80 | (size - 1)));
      putBig(out, uid, size);
      break;
    }
    case PropertyListGraph::ArrayKind:
    case PropertyListGraph::DictionaryKind: break;
  }
}

bool isContainer(const PropertyListGraph::Node& node) {
  return node.kind == PropertyListGraph::ArrayKind || node.kind == PropertyListGraph::DictionaryKind;
}

constexpr size_t kLeafLookAhead = 8;

// Asks for what encoding `node` will read, ahead of time: the object, and a string's units.
void prefetchLeaf(const PropertyListGraph::Node& node) {
  if (node.kind == PropertyListGraph::StringKind)
    __builtin_prefetch(static_cast<const StringObject*>(node.object)->string().data());
}

struct Leaf {
  uint64_t start, length;
  size_t hash;
};
struct Slot {
  uint32_t number = 0;  // plus one; 0 is empty
  uint32_t tag = 0;
};
// The tables of one write, kept by the process (Scratch).
struct WriterTables {
  explicit WriterTables(std::pmr::memory_resource* memory)
      : leaves(memory), leafOf(memory), slots(memory), numberOf(memory), objects(memory) {}
  Bytes leaves;
  std::pmr::vector<Leaf> leafOf;
  std::pmr::vector<Slot> slots;
  std::pmr::vector<uint32_t> numberOf;
  std::pmr::vector<uint32_t> objects;
  void empty() {
    detail::emptyKeepingRoom(leaves);
    detail::emptyKeepingRoom(leafOf);
    detail::emptyKeepingRoom(slots);
    detail::emptyKeepingRoom(numberOf);
    detail::emptyKeepingRoom(objects);
  }
};

}  // namespace

std::vector<uint8_t> writeBinaryPropertyList(std::span<const PropertyListGraph::Node> nodes,
                                             std::span<const uint32_t> childTable) {
  detail::Scratch<WriterTables> tables;
  // Every leaf's bytes, encoded once, in node order.
  Bytes& leaves = tables->leaves;
  std::pmr::vector<Leaf>& leafOf = tables->leafOf;
  leafOf.resize(nodes.size());
  size_t leafCount = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Node objects are prefetched sixteen nodes ahead and string contents eight ahead, so both are
    // likely cached when encodeLeaf reaches them.
    if (i + 2 * kLeafLookAhead < nodes.size()) __builtin_prefetch(nodes[i + 2 * kLeafLookAhead].object);
    if (i + kLeafLookAhead < nodes.size()) prefetchLeaf(nodes[i + kLeafLookAhead]);
    if (isContainer(nodes[i])) continue;
    const uint64_t start = leaves.size();
    encodeLeaf(leaves, nodes[i]);
    const std::string_view bytes = std::string_view(leaves).substr(start);
    // The hash covers the encoded bytes, so leaves merge only when they would be written
    // identically; a true boolean (0x09) and the integer 1 (0x10 0x01) stay apart.
    leafOf[i] = {start, bytes.size(), std::hash<std::string_view>()(bytes)};
    ++leafCount;
  }
  auto bytesOf = [&leaves](const Leaf& leaf) { return std::string_view(leaves).substr(leaf.start, leaf.length); };

  // Object numbers: one per container, one per distinct leaf value (equal leaves found by
  // hash, the hash's high half kept beside each number so that most misses read nothing
  // else). The top node comes first, so it is object 0.
  size_t capacity = 16;
  while (capacity < leafCount * 2) capacity *= 2;
  std::pmr::vector<Slot>& slots = tables->slots;
  slots.assign(capacity, Slot{});
  // Capacity is a power of two of at least twice the leaf count and never below 16, so the table
  // is at most half full and every probe sequence reaches an empty slot.
  const size_t mask = capacity - 1;
  std::pmr::vector<uint32_t>& numberOf = tables->numberOf;
  numberOf.resize(nodes.size());
  std::pmr::vector<uint32_t>& objects = tables->objects;  // the node each object is written from
  objects.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i + kLeafLookAhead < nodes.size() && !isContainer(nodes[i + kLeafLookAhead]))
      __builtin_prefetch(&slots[leafOf[i + kLeafLookAhead].hash & mask]);
    const auto number = static_cast<uint32_t>(objects.size());
    // Containers, and nodes with `apart` set, always take a fresh number and never enter the
    // table.
    if (isContainer(nodes[i]) || nodes[i].apart) {
      numberOf[i] = number;
      objects.push_back(static_cast<uint32_t>(i));
      continue;
    }
    const Leaf& leaf = leafOf[i];
    const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(leaf.hash) >> 32);
    size_t at = leaf.hash & mask;
    // Linear probing: slots with another tag are passed without reading bytes, and a matching tag
    // is confirmed against the encoded bytes of that object's first node.
    for (; slots[at].number; at = (at + 1) & mask) {
      if (slots[at].tag != tag) continue;
      const uint32_t other = slots[at].number - 1;
      if (bytesOf(leafOf[objects[other]]) == bytesOf(leaf)) break;
    }
    // Stopping on a filled slot means an equal leaf already has a number, which this node reuses;
    // otherwise the empty slot takes the new number.
    if (slots[at].number) {
      numberOf[i] = slots[at].number - 1;
      continue;
    }
    slots[at] = {number + 1, tag};
    numberOf[i] = number;
    objects.push_back(static_cast<uint32_t>(i));
  }
  // Gone before the bytes are: only numbering needs it.
  if (tables.kept()) detail::emptyKeepingRoom(slots);
  else std::pmr::vector<Slot>(slots.get_allocator()).swap(slots);

  const uint64_t count = objects.size();
  // References are object numbers 0 to count - 1, so their width is that of the largest: 300
  // objects need 2 bytes.
  const size_t refSize = bytesFor(count - 1);
  // The exact size is known before writing: each object's bytes, then the offset table (whose
  // width follows from where it starts) and the trailer.
  auto markerSize = [](uint64_t n) -> uint64_t { return n < 15 ? 1 : n <= 0xff ? 3 : n <= 0xffff ? 4 : n <= 0xffffffff ? 6 : 10; };
  // Starts past the 8-byte header and ends where the offset table begins. For example, take an
  // array holding two equal strings "a" and the integer 300. The objects are the array, "a" (0x51
  // 0x61) and 300 (0x11 0x01 0x2c), with refSize 1, so table = 8 + (1 + 3) + 2 + 3 = 17.
  uint64_t table = 8;
  for (uint32_t index : objects) {
    const PropertyListGraph::Node& node = nodes[index];
    if (!isContainer(node)) {
      table += leafOf[index].length;
      continue;
    }
    // A dictionary node's count covers keys and values, so its marker holds half the count while
    // all count references are written.
    const uint64_t entries = node.kind == PropertyListGraph::DictionaryKind ? node.count / 2 : node.count;
    table += markerSize(entries) + node.count * refSize;
  }
  // Every offset is below `table`, so its width suffices. In the example, 17 needs one byte and
  // the buffer is 17 + 3 + 32 = 52 bytes; resize zero-fills it.
  const size_t offsetSize = bytesFor(table);
  std::vector<uint8_t> out;
  detail::reserveHandedOut(out, table + count * offsetSize + 32);
  out.resize(table + count * offsetSize + 32);
  uint8_t* p = out.data();
  auto big = [&p](uint64_t v, size_t size) {
    for (size_t b = size; b-- > 0;) *p++ = static_cast<uint8_t>(v >> (8 * b));
  };
  std::memcpy(p, "bplist00", 8);
  p += 8;
  uint8_t* offsets = out.data() + table;
  for (uint32_t index : objects) {
    const auto offset = static_cast<uint64_t>(p - out.data());
    // Each offset enters the table as its object is written, in object-number order, so entry n
    // points at object n.
    for (size_t b = offsetSize; b-- > 0;) *offsets++ = static_cast<uint8_t>(offset >> (8 * b));
    const PropertyListGraph::Node& node = nodes[index];
    if (!isContainer(node)) {
      const std::string_view bytes = bytesOf(leafOf[index]);
      std::memcpy(p, bytes.data(), bytes.size());
      p += bytes.size();
      continue;
    }
    const bool dict = node.kind == PropertyListGraph::DictionaryKind;
    const uint64_t entries = dict ? node.count / 2 : node.count;
    // As putMarker spells it: the count in the marker below 15, otherwise an integer after it.
    if (entries < 15) {
      *p++ = static_cast<uint8_t>((dict ? 0xd0 : 0xa0) | entries);
    } else {
      *p++ = static_cast<uint8_t>((dict ? 0xd0 : 0xa0) | 0x0f);
      // This is markerSize less the marker byte and the integer's own marker: 3, 4, 6 and 10 give
      // 1, 2, 4 and 8 bytes, as putInteger would choose.
      const size_t size = markerSize(entries) - 2;
      *p++ = static_cast<uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
      big(entries, size);
    }
    const uint32_t* children = childTable.data() + node.first;
    // Each child is written as its node's object number, so merged leaves appear as the same
    // reference.
    for (uint32_t c = 0; c < node.count; ++c) big(numberOf[children[c]], refSize);
  }
  // After the loop `p` sits at `table` and `offsets` at the end of the table, where the 32-byte
  // trailer goes: six zero bytes, the two widths, the object count, the top object 0, and the
  // table's offset.
  p = offsets;
  p += 6;  // unused, zero
  *p++ = static_cast<uint8_t>(offsetSize);
  *p++ = static_cast<uint8_t>(refSize);
  big(count, 8);
  big(0, 8);
  big(table, 8);
  return out;
}

}  // namespace fd
