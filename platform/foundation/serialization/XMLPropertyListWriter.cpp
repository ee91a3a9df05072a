#include "platform/foundation/serialization/XMLPropertyListWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/serialization/ScratchPool.h"
#include "platform/foundation/serialization/WriterText.h"
#include "platform/foundation/serialization/XMLPropertyListValues.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Number.h"

namespace fd {

namespace {

// Deeper lines are indented no further, so indentation cannot outgrow the contents.
constexpr size_t kMaxIndent = 32;
constexpr size_t kLookAhead = 6;

// What a write walks: an open container (an array's elements, or a dictionary's keys and
// values).
struct Open {
  Listing first;   // elements, or keys
  Listing second;  // values
  Listing::const_iterator at;  // the next element, or key
  size_t left;                 // entries (or elements) still to write
  bool dict;
};

// The text and stack of one write, kept by the process (Scratch). The text keeps the bytes it
// made ready for the next write (WriterText).
struct WriterTables {
  explicit WriterTables(std::pmr::memory_resource* memory) : text(memory), stack(memory) {}
  std::pmr::vector<uint8_t> text;
  std::pmr::vector<Open> stack;
  void empty() {
    if (text.capacity() > detail::WriterText::kKept) std::pmr::vector<uint8_t>(text.get_allocator()).swap(text);
    detail::emptyKeepingRoom(stack);
  }
};

// The text being written, and an empty string for the value writers that append to one.
class XMLText : public detail::WriterText {
 public:
  using WriterText::WriterText;
  std::string& scratch() {
    scratch_.clear();
    return scratch_;
  }
  /// Adds what a value writer wrote in scratch().
  void take() { *this += scratch_; }

 private:
  std::string scratch_;
};

void indent(XMLText& out, size_t depth) { out.append(std::min(depth, kMaxIndent), '\t'); }

// Carriage returns are spelled as references: a reader turns a raw one into a line feed.
// Written straight from UTF-16 units: room for the longest spelling of each (5 bytes) first.
void appendEscaped(XMLText& out, const String& s) {
  const char16_t* u = s.data();
  const size_t length = s.length();
  char* p = out.room(length * 5);
  auto spell = [&p](const char* text, size_t n) {
    std::memcpy(p, text, n);
    p += n;
  };
  for (size_t i = 0; i < length; ++i) {
    const char32_t c = u[i];
    if (c < 0x80) {
      switch (c) {
        case '&': spell("&amp;", 5); break;
        case '<': spell("&lt;", 4); break;
        case '>': spell("&gt;", 4); break;
        case '\r': spell("&#13;", 5); break;
        default: *p++ = static_cast<char>(c);
      }
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xc0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3f));
    } else if (c >= 0xd800 && c <= 0xdbff && i + 1 < length && u[i + 1] >= 0xdc00 && u[i + 1] <= 0xdfff) {
      const char32_t full = 0x10000 + ((c - 0xd800) << 10) + (u[++i] - 0xdc00);
      *p++ = static_cast<char>(0xf0 | (full >> 18));
      *p++ = static_cast<char>(0x80 | ((full >> 12) & 0x3f));
      *p++ = static_cast<char>(0x80 | ((full >> 6) & 0x3f));
      *p++ = static_cast<char>(0x80 | (full & 0x3f));
    } else {
      *p++ = static_cast<char>(0xe0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      *p++ = static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  out.commit(p);
}

template <class Integer>
void appendInteger(XMLText& out, Integer v) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

void appendScalar(XMLText& out, PropertyListGraph::Kind kind, const Object* object) {
  switch (kind) {
    case PropertyListGraph::StringKind:
      out += "<string>";
      appendEscaped(out, static_cast<const StringObject*>(object)->string());
      out += "</string>\n";
      return;
    case PropertyListGraph::NumberKind: {
      const auto& n = *static_cast<const Number*>(object);
      if (n.isBool()) {
        out += n.boolValue() ? "<true/>\n" : "<false/>\n";
        return;
      }
      if (n.isFloatingPoint()) {
        out += "<real>";
        xml_plist::appendReal(out.scratch(), n.doubleValue());
        out.take();
        out += "</real>\n";
        return;
      }
      out += "<integer>";
      if (n.isUnsigned() && n.unsignedLongLongValue() > uint64_t(std::numeric_limits<int64_t>::max()))
        appendInteger(out, n.unsignedLongLongValue());
      else
        appendInteger(out, n.integerValue());
      out += "</integer>\n";
      return;
    }
    case PropertyListGraph::DecimalNumberKind:
      out += "<real>";
      xml_plist::appendReal(out.scratch(), static_cast<const Number*>(object)->doubleValue());
      out.take();
      out += "</real>\n";
      return;
    case PropertyListGraph::DataKind: {
      const auto& d = *static_cast<const Data*>(object);
      out += "<data>";
      xml_plist::appendBase64(out.scratch(), d.bytes(), d.length());
      out.take();
      out += "</data>\n";
      return;
    }
    case PropertyListGraph::DateKind:
      out += "<date>";
      xml_plist::appendDate(out.scratch(), static_cast<const Date*>(object)->timeIntervalSinceReferenceDate());
      out.take();
      out += "</date>\n";
      return;
    case PropertyListGraph::UIDKind:
      // The way XML spells a UID; reading it back gives that dictionary.
      out += "<dict><key>CF$UID</key><integer>";
      appendInteger(out, static_cast<const PropertyListUID*>(object)->value());
      out += "</integer></dict>\n";
      return;
    case PropertyListGraph::ArrayKind:
    case PropertyListGraph::DictionaryKind: return;
  }
}

}  // namespace

std::vector<uint8_t> writeXMLPropertyList(const PropertyListGraph& graph) {
  // Most of the text is the contents and a line of markup for each value; the caller has
  // bounded both.
  detail::Scratch<WriterTables> tables;
  const size_t estimate =
      std::min<uint64_t>(graph.treeBytes() * 3 / 2 + graph.treeNodes() * 32, uint64_t(1) << 30);
  // A text estimated past what a kept one holds is written in room reserved for the estimate,
  // in the bytes the data will own.
  XMLText out(tables.kept() && estimate <= detail::WriterText::kKept ? &tables->text : nullptr, estimate);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  // The objects themselves are walked again, as the graph met them: a thread-safe container's
  // contents are the copy it checked.
  std::pmr::vector<Open>& stack = tables->stack;
  // Writes `object` at the stack's depth: a scalar or an empty container whole, otherwise its
  // opening tag, leaving it open.
  auto begin = [&](const Object* object) {
    const PropertyListGraph::Kind kind = graph.kindOf(*object);
    indent(out, stack.size());
    const bool dict = kind == PropertyListGraph::DictionaryKind;
    if (kind != PropertyListGraph::ArrayKind && !dict) return appendScalar(out, kind, object);
    Listing first = graph.contents(*object, false);
    if (first.empty()) {
      out += dict ? "<dict/>\n" : "<array/>\n";
      return;
    }
    out += dict ? "<dict>\n" : "<array>\n";
    const size_t count = first.size();
    const Listing::const_iterator at = first.begin();
    stack.push_back({std::move(first), dict ? graph.contents(*object, true) : Listing(), at, count, dict});
  };
  begin(graph.top().get());
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.left == 0) {
      const bool dict = top.dict;
      stack.pop_back();
      indent(out, stack.size());
      out += dict ? "</dict>\n" : "</array>\n";
      continue;
    }
    // `top` is not used past begin(), which may grow the stack.
    const Object* element = top.at->get();
    const size_t at = top.at.position();
    // Objects lie all over memory: ask for a later one early, so that its miss overlaps with
    // this one's work.
    if (const Id* later = top.at.ahead(kLookAhead)) {
      __builtin_prefetch(later->get());
      if (top.dict) __builtin_prefetch(top.second.atPosition(at + kLookAhead).get());
    }
    const Object* value = top.dict ? top.second.atPosition(at).get() : nullptr;
    if (--top.left > 0) ++top.at;
    if (top.dict) {
      indent(out, stack.size());
      out += "<key>";
      appendEscaped(out, static_cast<const StringObject*>(element)->string());
      out += "</key>\n";
      begin(value);
    } else {
      begin(element);
    }
  }
  out += "</plist>\n";
  return out.finish();
}

}  // namespace fd
