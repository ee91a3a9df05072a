#include "platform/foundation/serialization/PropertyListSerialization.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/serialization/BinaryPropertyListReader.h"
#include "platform/foundation/serialization/BinaryPropertyListWriter.h"
#include "platform/foundation/serialization/PlistPtr.h"
#include "platform/foundation/serialization/PropertyListGraph.h"
#include "platform/foundation/serialization/PropertyListLimits.h"
#include "platform/foundation/serialization/XMLNestingDepth.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/text/StringObject.h"

namespace fd {

namespace {

Ref<Error> plistError(int64_t code, const String& debug) {
  String description = code == PropertyListReadCorruptError
                           ? String("The data couldn’t be read because it isn’t in the correct format.")
                           : String("The data couldn’t be written because it isn’t in the correct format.");
  return Error::create(NSCocoaErrorDomain, code,
                       Dictionary::withStrings({{NSLocalizedDescriptionKey, box(description)},
                                                {NSDebugDescriptionErrorKey, box(debug)}}));
}

// ---------------------------------------------------------------------------------------
// Reading XML: the tree the format library parsed, whose nesting was measured before, so the
// recursion stops at the depth limit.

class Reader {
 public:
  explicit Reader(uint32_t options)
      : mutableContainers_(options != PropertyListImmutable),
        mutableLeaves_(options == PropertyListMutableContainersAndLeaves) {}

  /// Null (with problem() set) for nodes it cannot take.
  Id read(plist_t node, unsigned depth) {
    if (depth > plist_limits::kMaxDepth) return fail("Too many nested arrays or dictionaries");
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Number::numberWithBool(b != 0);
      }
      case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return Number::numberWithLongLong(static_cast<int64_t>(v));
      }
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Number::numberWithDouble(d);
      }
      case PLIST_STRING:
      case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        String s = text ? String(std::string_view(text, length)) : String();
        if (mutableLeaves_) return MutableStringObject::create(std::move(s));
        return StringObject::create(std::move(s));
      }
      case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (mutableLeaves_) return MutableData::create(bytes, bytes ? length : 0);
        return Data::create(bytes, bytes ? length : 0);
      }
      case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Date::dateWithTimeIntervalSinceReferenceDate(sec + usec / 1e6);
      }
      case PLIST_UID: {
        // Archives reference objects by UID; shown the way their XML form spells them.
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return Dictionary::withStrings({{"CF$UID", Number::numberWithUnsignedLongLong(v)}});
      }
      case PLIST_ARRAY: return array(node, depth);
      case PLIST_DICT: return dictionary(node, depth);
      default: return fail("Unknown property list value");
    }
  }

  const std::string& problem() const { return problem_; }

 private:
  Id fail(std::string why) {
    if (problem_.empty()) problem_ = std::move(why);
    return nullptr;
  }

  Id array(plist_t node, unsigned depth) {
    std::vector<Id> items;
    items.reserve(plist_array_get_size(node));
    plist_array_iter it = nullptr;
    plist_array_new_iter(node, &it);
    for (;;) {
      plist_t item = nullptr;
      plist_array_next_item(node, it, &item);
      if (!item) break;
      Id value = read(item, depth + 1);
      if (!value) break;
      items.push_back(std::move(value));
    }
    std::free(it);
    if (!problem_.empty()) return nullptr;
    if (mutableContainers_) return MutableArray::create(std::move(items));
    return Array::create(std::move(items));
  }

  Id dictionary(plist_t node, unsigned depth) {
    std::vector<Dictionary::Entry> entries;
    entries.reserve(plist_dict_get_size(node));
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
      char* key = nullptr;
      plist_t item = nullptr;
      plist_dict_next_item(node, it, &key, &item);
      if (!item) {
        std::free(key);
        break;
      }
      String keyText = key ? String(std::string_view(key)) : String();
      std::free(key);
      Id value = read(item, depth + 1);
      if (!value) break;
      entries.emplace_back(StringObject::create(std::move(keyText)), std::move(value));
    }
    std::free(it);
    if (!problem_.empty()) return nullptr;
    if (mutableContainers_) return MutableDictionary::create(std::move(entries));
    return Dictionary::create(std::move(entries));
  }

  bool mutableContainers_;
  bool mutableLeaves_;
  std::string problem_;
};

// ---------------------------------------------------------------------------------------
// Writing XML: the format library writes the tree the graph spells out, each reference
// repeating what it reaches. The graph's depth is checked, so the recursion is bounded.

plist_t xmlNode(const PropertyListGraph& graph, uint32_t index) {
  const PropertyListGraph::Node& node = graph.nodes()[index];
  switch (node.kind) {
    case PropertyListGraph::StringKind:
      return plist_new_string(static_cast<const StringObject*>(node.object.get())->string().utf8().c_str());
    case PropertyListGraph::NumberKind: {
      const auto& n = *static_cast<const Number*>(node.object.get());
      if (n.isBool()) return plist_new_bool(n.boolValue());
      if (n.isFloatingPoint() || dynamic_cast<const DecimalNumber*>(&n)) return plist_new_real(n.doubleValue());
      return plist_new_uint(static_cast<uint64_t>(n.integerValue()));
    }
    case PropertyListGraph::DataKind: {
      const auto& d = *static_cast<const Data*>(node.object.get());
      return plist_new_data(reinterpret_cast<const char*>(d.bytes()), d.length());
    }
    case PropertyListGraph::DateKind: {
      int32_t sec = 0, usec = 0;
      PropertyListGraph::dateParts(static_cast<const Date*>(node.object.get())->timeIntervalSinceReferenceDate(), sec,
                                   usec);
      return plist_new_date(sec, usec);
    }
    case PropertyListGraph::ArrayKind: {
      PlistPtr out(plist_new_array());
      for (uint32_t child : node.children) plist_array_append_item(out.get(), xmlNode(graph, child));
      return out.release();
    }
    case PropertyListGraph::DictionaryKind: {
      PlistPtr out(plist_new_dict());
      const size_t entries = node.children.size() / 2;
      for (size_t i = 0; i < entries; ++i) {
        const auto* key = static_cast<const StringObject*>(graph.nodes()[node.children[i]].object.get());
        plist_dict_set_item(out.get(), key->string().utf8().c_str(), xmlNode(graph, node.children[entries + i]));
      }
      return out.release();
    }
  }
  return nullptr;
}

Id readFile(const String& path) {
  std::ifstream in(path.utf8(), std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return nullptr;
  return PropertyListSerialization::propertyListWithData(Data::create(std::move(bytes)), PropertyListImmutable,
                                                         nullptr, nullptr);
}

}  // namespace

Id PropertyListSerialization::propertyListWithData(const Ref<Data>& data, uint32_t options, PropertyListFormat* format,
                                                   Ref<Error>* error) {
  auto refuse = [&](const std::string& why) -> Id {
    setError(error, plistError(PropertyListReadCorruptError, String(why)));
    return nullptr;
  };
  if (!data || data->length() == 0) return refuse("Cannot parse a NULL or zero-length data");
  if (data->length() > std::numeric_limits<uint32_t>::max()) return refuse("Property list too large");
  auto length = static_cast<uint32_t>(data->length());
  const char* bytes = reinterpret_cast<const char*>(data->bytes());
  const bool binary = plist_is_binary(bytes, length);
  Id result;
  if (binary) {
    std::string problem;
    result = readBinaryPropertyList(data->bytes(), data->length(), options, problem);
    if (!result) return refuse(problem);
  } else {
    // The format library's parser and its tree recurse as deep as the elements nest: the
    // nesting is measured first. An element sits two deeper than its value (counted from
    // one, inside <plist>).
    if (xmlNestsDeeperThan(bytes, length, plist_limits::kMaxDepth + 2))
      return refuse("Too many nested arrays or dictionaries");
    plist_t root = nullptr;
    plist_from_xml(bytes, length, &root);
    PlistPtr owned(root);
    if (!root) return refuse("Malformed XML property list");
    Reader reader(options);
    result = reader.read(root, 0);
    if (!result) return refuse(reader.problem());
  }
  if (format) *format = binary ? PropertyListBinaryFormat : PropertyListXMLFormat;
  return result;
}

Ref<Data> PropertyListSerialization::dataWithPropertyList(const Id& plist, PropertyListFormat format, uint32_t options,
                                                          Ref<Error>* error) {
  (void)options;
  auto refuse = [&](const String& why) -> Ref<Data> {
    setError(error, plistError(PropertyListWriteInvalidError, why));
    return nullptr;
  };
  if (format != PropertyListXMLFormat && format != PropertyListBinaryFormat)
    return refuse(String::format("Property list format %u cannot be written", unsigned(format)));
  PropertyListGraph graph;
  if (!graph.build(plist, format)) return refuse(String(graph.problem()));
  if (format == PropertyListBinaryFormat) return Data::create(writeBinaryPropertyList(graph));

  // XML repeats what each reference reaches; a value sharing its objects so often that the
  // text would dwarf the value is refused rather than written.
  if (graph.treeNodes() > plist_limits::maxCopiedObjects(graph.graphSize()) ||
      graph.treeBytes() > plist_limits::maxCopiedBytes(graph.graphSize()))
    return refuse("Property list shares its objects so often that its XML form would repeat them past " +
                  std::to_string(plist_limits::maxCopiedObjects(graph.graphSize())) + " objects or " +
                  std::to_string(plist_limits::maxCopiedBytes(graph.graphSize())) + " bytes");
  PlistPtr root(xmlNode(graph, 0));
  char* out = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &out, &length);
  if (!out) return refuse("Property list could not be written");
  Ref<Data> data = Data::create(out, length);
  plist_to_xml_free(out);
  return data;
}

bool PropertyListSerialization::propertyListIsValid(const Id& plist, PropertyListFormat format) {
  if (format != PropertyListXMLFormat && format != PropertyListBinaryFormat) return false;
  PropertyListGraph graph;
  return graph.build(plist, format);
}

Ref<Dictionary> dictionaryWithContentsOfFile(const String& path) { return rt::as<Dictionary>(readFile(path)); }

Ref<Array> arrayWithContentsOfFile(const String& path) { return rt::as<Array>(readFile(path)); }

}  // namespace fd
