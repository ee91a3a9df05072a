/*
 * Reads property lists by picking the binary or XML reader from the data's first bytes, and writes
 * them by building one PropertyListGraph that both checks the value and feeds the chosen writer.
 * Every refusal becomes an Error in NSCocoaErrorDomain, with the specific reason as its debug
 * description. XML output is also bounded by how much repeating shared objects would inflate it,
 * measured against the graph's size. The file helpers read a whole file and keep the result only
 * if it has the wanted class.
 */
#include "platform/foundation/serialization/PropertyListSerialization.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/serialization/BinaryPropertyListReader.h"
#include "platform/foundation/serialization/BinaryPropertyListWriter.h"
#include "platform/foundation/serialization/PropertyListGraph.h"
#include "platform/foundation/serialization/PropertyListLimits.h"
#include "platform/foundation/serialization/XMLPropertyListReader.h"
#include "platform/foundation/serialization/XMLPropertyListWriter.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"

namespace fd {

namespace {

// The description depends only on the code: the read-corrupt code gets the read wording, and any
// other code gets the write wording.
Ref<Error> plistError(int64_t code, const String& debug) {
  String description = code == PropertyListReadCorruptError
                           ? String("The data couldn’t be read because it isn’t in the correct format.")
                           : String("The data couldn’t be written because it isn’t in the correct format.");
  return Error::create(NSCocoaErrorDomain, code,
                       Dictionary::withStrings({{NSLocalizedDescriptionKey, box(description)},
                                                {NSDebugDescriptionErrorKey, box(debug)}}));
}

// Null when the file cannot be opened or the stream goes bad; the parse itself is immutable and
// discards its error, so a malformed file also gives null with no reason.
Id readFile(const String& path) {
  std::ifstream in(path.utf8(), std::ios::binary);
  if (!in) return nullptr;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit is checked: reaching end of file sets failbit and eofbit, which is how a complete
  // read ends.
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
  // A length that does not fit in 32 bits, such as 4 GiB plus one byte, is refused before any
  // reader sees it.
  if (data->length() > std::numeric_limits<uint32_t>::max()) return refuse("Property list too large");
  // Only the exact eight-byte "bplist00" header selects binary; shorter or other data goes to the
  // XML reader, which reports its own problem.
  const bool binary = data->length() >= 8 && std::memcmp(data->bytes(), "bplist00", 8) == 0;
  std::string problem;
  Id result = binary ? readBinaryPropertyList(data->bytes(), data->length(), options, problem)
                     : readXMLPropertyList(data->bytes(), data->length(), options, problem);
  if (!result) return refuse(problem);
  // `format` is written only on success.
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
  // The OpenStep format and unknown values are refused before any graph is built.
  if (format != PropertyListXMLFormat && format != PropertyListBinaryFormat)
    return refuse(String::format("Property list format %u cannot be written", unsigned(format)));
  PropertyListGraph graph;
  if (!graph.build(plist, format)) return refuse(String(graph.problem()));
  // Binary writes each shared object once, so it needs no copying bound.
  if (format == PropertyListBinaryFormat) return Data::create(writeBinaryPropertyList(graph));

  // XML repeats what each reference reaches; a value sharing its objects so often that the
  // text would dwarf the value is refused rather than written.
  if (graph.treeNodes() > plist_limits::maxCopiedObjects(graph.graphSize()) ||
      graph.treeBytes() > plist_limits::maxCopiedBytes(graph.graphSize()))
    return refuse("Property list shares its objects so often that its XML form would repeat them past " +
                  std::to_string(plist_limits::maxCopiedObjects(graph.graphSize())) + " objects or " +
                  std::to_string(plist_limits::maxCopiedBytes(graph.graphSize())) + " bytes");
  // For example, a graph size of 1000 allows 65536 + 16 × 1000 = 81536 tree nodes and 16777216 +
  // 64 × 1000 = 16841216 bytes.
  return Data::create(writeXMLPropertyList(graph));
}

// Valid means only that build() succeeds, so the XML copying bound in dataWithPropertyList is not
// applied here.
bool PropertyListSerialization::propertyListIsValid(const Id& plist, PropertyListFormat format) {
  if (format != PropertyListXMLFormat && format != PropertyListBinaryFormat) return false;
  PropertyListGraph graph;
  return graph.build(plist, format);
}

// Null when the read fails or the top object is not a Dictionary.
Ref<Dictionary> dictionaryWithContentsOfFile(const String& path) { return rt::as<Dictionary>(readFile(path)); }

Ref<Array> arrayWithContentsOfFile(const String& path) { return rt::as<Array>(readFile(path)); }

}  // namespace fd
