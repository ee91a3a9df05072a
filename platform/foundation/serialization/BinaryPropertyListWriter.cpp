#include "platform/foundation/serialization/BinaryPropertyListWriter.h"

#include <bit>
#include <limits>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Number.h"

namespace fd {

namespace {

size_t bytesFor(uint64_t v) {
  size_t n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

void putBig(std::string& out, uint64_t v, size_t size) {
  for (size_t i = size; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Integers below 2^32 in the fewest of 1, 2 or 4 bytes; any other in 8, as signed.
void putInteger(std::string& out, int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  if (v >= 0 && u <= 0xff) out.push_back('\x10'), putBig(out, u, 1);
  else if (v >= 0 && u <= 0xffff) out.push_back('\x11'), putBig(out, u, 2);
  else if (v >= 0 && u <= 0xffffffff) out.push_back('\x12'), putBig(out, u, 4);
  else out.push_back('\x13'), putBig(out, u, 8);
}

// Eight bytes read as signed, so unsigned integers above INT64_MAX take sixteen, the high
// eight zero.
void putWideUnsigned(std::string& out, uint64_t v) {
  out.push_back('\x14');
  putBig(out, 0, 8);
  putBig(out, v, 8);
}

void putMarker(std::string& out, uint8_t kind, uint64_t count) {
  if (count < 15) {
    out.push_back(static_cast<char>(kind | count));
    return;
  }
  out.push_back(static_cast<char>(kind | 0x0f));
  putInteger(out, static_cast<int64_t>(count));
}

void putReal(std::string& out, uint8_t marker, double v) {
  out.push_back(static_cast<char>(marker));
  putBig(out, std::bit_cast<uint64_t>(v), 8);
}

// Appends the bytes of a leaf object; the graph has checked what it holds.
void encodeLeaf(std::string& out, const PropertyListGraph::Node& node) {
  switch (node.kind) {
    case PropertyListGraph::StringKind: {
      const String& s = static_cast<const StringObject*>(node.object)->string();
      const char16_t* units = s.data();
      const size_t length = s.length();
      bool ascii = true;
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
      const uint64_t uid = static_cast<const PropertyListUID*>(node.object)->value();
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

// The objects to write, numbered: one per container, one per distinct leaf value. Each leaf
// is encoded once into `leaves`; a leaf equal to one before it is taken back out.
struct Numbering {
  struct Object {
    uint32_t node;
    uint64_t start = 0, length = 0;  // a leaf's bytes in `leaves`
    size_t hash = 0;
  };
  std::vector<uint32_t> numberOf;  // by node
  std::vector<Object> objects;
  std::string leaves;
  std::vector<uint32_t> slots;  // leaf object numbers plus one, by hash; 0 is empty
  size_t leafCount = 0;

  std::string_view bytesOf(const Object& o) const { return std::string_view(leaves).substr(o.start, o.length); }

  void place(uint32_t number) {
    const size_t mask = slots.size() - 1;
    size_t at = objects[number].hash & mask;
    while (slots[at]) at = (at + 1) & mask;
    slots[at] = number + 1;
  }

  // The number of the leaf just encoded at `start`: an earlier equal one's, or a new one.
  uint32_t leaf(uint32_t node, uint64_t start) {
    const std::string_view bytes = std::string_view(leaves).substr(start);
    const size_t hash = std::hash<std::string_view>()(bytes);
    const size_t mask = slots.size() - 1;
    for (size_t at = hash & mask; slots[at]; at = (at + 1) & mask) {
      const Object& other = objects[slots[at] - 1];
      if (other.hash == hash && bytesOf(other) == bytes) {
        leaves.resize(start);
        return slots[at] - 1;
      }
    }
    const auto number = static_cast<uint32_t>(objects.size());
    objects.push_back({node, start, bytes.size(), hash});
    if (++leafCount * 2 > slots.size()) {
      slots.assign(slots.size() * 2, 0);
      for (uint32_t i = 0; i < objects.size(); ++i)
        if (!isContainer(nodesRef[objects[i].node])) place(i);
    } else {
      place(number);
    }
    return number;
  }

  const std::vector<PropertyListGraph::Node>& nodesRef;
};

}  // namespace

std::vector<uint8_t> writeBinaryPropertyList(const PropertyListGraph& graph) {
  const auto& nodes = graph.nodes();
  // The top node comes first, so it is object 0.
  Numbering numbering{{}, {}, {}, std::vector<uint32_t>(1024, 0), 0, nodes};
  numbering.numberOf.resize(nodes.size());
  numbering.objects.reserve(nodes.size());
  uint64_t references = 0;
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    if (isContainer(nodes[i])) {
      numbering.numberOf[i] = static_cast<uint32_t>(numbering.objects.size());
      numbering.objects.push_back({i});
      references += nodes[i].count;
      continue;
    }
    const uint64_t start = numbering.leaves.size();
    encodeLeaf(numbering.leaves, nodes[i]);
    numbering.numberOf[i] = numbering.leaf(i, start);
  }

  const uint64_t count = numbering.objects.size();
  const size_t refSize = bytesFor(count - 1);
  // Room for everything: header, leaves, each container's marker (at most 10 bytes) and
  // references, the offset table and the trailer.
  const uint64_t containers = count - numbering.leafCount;
  std::string out;
  out.reserve(8 + numbering.leaves.size() + containers * 10 + references * refSize + count * 8 + 32);
  out = "bplist00";
  std::vector<uint64_t> offsets;
  offsets.reserve(count);
  for (const Numbering::Object& object : numbering.objects) {
    offsets.push_back(out.size());
    const PropertyListGraph::Node& node = nodes[object.node];
    if (!isContainer(node)) {
      out.append(numbering.bytesOf(object));
      continue;
    }
    const bool dict = node.kind == PropertyListGraph::DictionaryKind;
    putMarker(out, dict ? 0xd0 : 0xa0, dict ? node.count / 2 : node.count);
    const uint32_t* children = graph.children(node);
    const size_t start = out.size();
    out.resize(start + node.count * refSize);
    auto* p = reinterpret_cast<uint8_t*>(out.data() + start);
    for (uint32_t c = 0; c < node.count; ++c) {
      const uint64_t number = numbering.numberOf[children[c]];
      for (size_t b = refSize; b-- > 0;) *p++ = static_cast<uint8_t>(number >> (8 * b));
    }
  }
  const uint64_t table = out.size();
  const size_t offsetSize = bytesFor(table);
  for (uint64_t offset : offsets) putBig(out, offset, offsetSize);
  out.append(6, '\0');
  out.push_back(static_cast<char>(offsetSize));
  out.push_back(static_cast<char>(refSize));
  putBig(out, count, 8);
  putBig(out, 0, 8);
  putBig(out, table, 8);
  return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace fd
