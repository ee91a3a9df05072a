#include "platform/foundation/serialization/BinaryPropertyListWriter.h"

#include <bit>
#include <limits>
#include <string>
#include <unordered_map>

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

// The bytes of a leaf object; the graph has checked what it holds.
std::string encodeLeaf(const PropertyListGraph::Node& node) {
  std::string out;
  switch (node.kind) {
    case PropertyListGraph::StringKind: {
      const String& s = static_cast<const StringObject*>(node.object.get())->string();
      const char16_t* units = s.data();
      bool ascii = true;
      for (size_t i = 0; i < s.length() && ascii; ++i) ascii = units[i] < 0x80;
      putMarker(out, ascii ? 0x50 : 0x60, s.length());
      for (size_t i = 0; i < s.length(); ++i) {
        if (!ascii) out.push_back(static_cast<char>(units[i] >> 8));
        out.push_back(static_cast<char>(units[i] & 0xff));
      }
      break;
    }
    case PropertyListGraph::NumberKind: {
      const auto& n = *static_cast<const Number*>(node.object.get());
      if (n.isBool()) out.push_back(n.boolValue() ? '\x09' : '\x08');
      else if (n.isFloatingPoint() || dynamic_cast<const DecimalNumber*>(&n)) putReal(out, 0x23, n.doubleValue());
      else if (n.isUnsigned() && n.unsignedLongLongValue() > uint64_t(std::numeric_limits<int64_t>::max()))
        putWideUnsigned(out, n.unsignedLongLongValue());
      else putInteger(out, n.integerValue());
      break;
    }
    case PropertyListGraph::DataKind: {
      const auto& d = *static_cast<const Data*>(node.object.get());
      putMarker(out, 0x40, d.length());
      out.append(reinterpret_cast<const char*>(d.bytes()), d.length());
      break;
    }
    case PropertyListGraph::DateKind:
      putReal(out, 0x33, static_cast<const Date*>(node.object.get())->timeIntervalSinceReferenceDate());
      break;
    case PropertyListGraph::UIDKind: {
      const uint64_t uid = static_cast<const PropertyListUID*>(node.object.get())->value();
      const size_t size = bytesFor(uid);
      out.push_back(static_cast<char>(0x80 | (size - 1)));
      putBig(out, uid, size);
      break;
    }
    case PropertyListGraph::ArrayKind:
    case PropertyListGraph::DictionaryKind: break;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> writeBinaryPropertyList(const PropertyListGraph& graph) {
  const auto& nodes = graph.nodes();
  // Object numbers: one per container, one per distinct leaf value. The top node comes
  // first, so it is object 0.
  std::vector<uint64_t> numberOf(nodes.size());
  std::vector<uint32_t> nodeOf;
  std::unordered_map<std::string, uint64_t> leaves;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const bool container = nodes[i].kind == PropertyListGraph::ArrayKind || nodes[i].kind == PropertyListGraph::DictionaryKind;
    if (!container) {
      auto [it, added] = leaves.emplace(encodeLeaf(nodes[i]), nodeOf.size());
      numberOf[i] = it->second;
      if (!added) continue;
    } else {
      numberOf[i] = nodeOf.size();
    }
    nodeOf.push_back(static_cast<uint32_t>(i));
  }
  leaves.clear();

  const uint64_t count = nodeOf.size();
  const size_t refSize = bytesFor(count - 1);
  std::string out = "bplist00";
  std::vector<uint64_t> offsets;
  offsets.reserve(count);
  for (uint32_t i : nodeOf) {
    offsets.push_back(out.size());
    const PropertyListGraph::Node& node = nodes[i];
    if (node.kind == PropertyListGraph::ArrayKind || node.kind == PropertyListGraph::DictionaryKind) {
      const bool dict = node.kind == PropertyListGraph::DictionaryKind;
      putMarker(out, dict ? 0xd0 : 0xa0, dict ? node.children.size() / 2 : node.children.size());
      for (uint32_t child : node.children) putBig(out, numberOf[child], refSize);
    } else {
      out += encodeLeaf(node);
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
