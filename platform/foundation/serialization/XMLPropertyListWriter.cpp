#include "platform/foundation/serialization/XMLPropertyListWriter.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/XMLPropertyListValues.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Number.h"

namespace fd {

namespace {

// Deeper lines are indented no further, so indentation cannot outgrow the contents.
constexpr size_t kMaxIndent = 32;

void indent(std::string& out, size_t depth) { out.append(std::min(depth, kMaxIndent), '\t'); }

// Carriage returns are spelled as references: a reader turns a raw one into a line feed.
void appendEscaped(std::string& out, const String& s) {
  const std::string text = s.utf8();
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

void appendElement(std::string& out, const char* name, const std::string& text) {
  out += '<';
  out += name;
  out += '>';
  out += text;
  out += "</";
  out += name;
  out += ">\n";
}

void appendScalar(std::string& out, const PropertyListGraph::Node& node) {
  std::string text;
  switch (node.kind) {
    case PropertyListGraph::StringKind:
      out += "<string>";
      appendEscaped(out, static_cast<const StringObject*>(node.object.get())->string());
      out += "</string>\n";
      return;
    case PropertyListGraph::NumberKind: {
      const auto& n = *static_cast<const Number*>(node.object.get());
      if (n.isBool()) {
        out += n.boolValue() ? "<true/>\n" : "<false/>\n";
        return;
      }
      if (n.isFloatingPoint() || dynamic_cast<const DecimalNumber*>(&n)) {
        xml_plist::appendReal(text, n.doubleValue());
        return appendElement(out, "real", text);
      }
      const bool wide = n.isUnsigned() && n.unsignedLongLongValue() > uint64_t(std::numeric_limits<int64_t>::max());
      return appendElement(out, "integer", wide ? std::to_string(n.unsignedLongLongValue())
                                                : std::to_string(n.integerValue()));
    }
    case PropertyListGraph::DataKind: {
      const auto& d = *static_cast<const Data*>(node.object.get());
      xml_plist::appendBase64(text, d.bytes(), d.length());
      return appendElement(out, "data", text);
    }
    case PropertyListGraph::DateKind:
      xml_plist::appendDate(text, static_cast<const Date*>(node.object.get())->timeIntervalSinceReferenceDate());
      return appendElement(out, "date", text);
    case PropertyListGraph::UIDKind:
      // The way XML spells a UID; reading it back gives that dictionary.
      out += "<dict><key>CF$UID</key><integer>" +
             std::to_string(static_cast<const PropertyListUID*>(node.object.get())->value()) + "</integer></dict>\n";
      return;
    case PropertyListGraph::ArrayKind:
    case PropertyListGraph::DictionaryKind: return;
  }
}

}  // namespace

std::string writeXMLPropertyList(const PropertyListGraph& graph) {
  const auto& nodes = graph.nodes();
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  struct Open {
    uint32_t node;
    size_t next;  // entries (or elements) written
  };
  std::vector<Open> stack;
  // Writes `index` at the stack's depth: a scalar or an empty container whole, otherwise its
  // opening tag, leaving it open.
  auto begin = [&](uint32_t index) {
    const PropertyListGraph::Node& node = nodes[index];
    indent(out, stack.size());
    const bool dict = node.kind == PropertyListGraph::DictionaryKind;
    if (node.kind != PropertyListGraph::ArrayKind && !dict) return appendScalar(out, node);
    if (node.children.empty()) {
      out += dict ? "<dict/>\n" : "<array/>\n";
      return;
    }
    out += dict ? "<dict>\n" : "<array>\n";
    stack.push_back({index, 0});
  };
  begin(0);
  while (!stack.empty()) {
    Open& top = stack.back();
    const PropertyListGraph::Node& node = nodes[top.node];
    const bool dict = node.kind == PropertyListGraph::DictionaryKind;
    const size_t count = dict ? node.children.size() / 2 : node.children.size();
    if (top.next == count) {
      stack.pop_back();
      indent(out, stack.size());
      out += dict ? "</dict>\n" : "</array>\n";
      continue;
    }
    const size_t i = top.next++;  // `top` is not used past begin(), which may grow the stack
    if (dict) {
      indent(out, stack.size());
      out += "<key>";
      appendEscaped(out, static_cast<const StringObject*>(nodes[node.children[i]].object.get())->string());
      out += "</key>\n";
      begin(node.children[count + i]);
    } else {
      begin(node.children[i]);
    }
  }
  out += "</plist>\n";
  return out;
}

}  // namespace fd
