#pragma once
// The documents the writer benchmarks write, and each writer:
//   nested:  "item i" -> {title: "Entry number i", count: 7i, score: 0.25i, tags: ["news", "local"]}
//   flat:    "key i" -> "value i" (even i) or 3i (odd i)
//   text:    "item i" -> {title: "Article i", body: 1 to 3 KB of mixed Chinese and Latin news text}
//   boxes:   an array of small dictionaries {title: "Box i", count: i, score: 0.5i}
// Only what every tree since the writers were first measured offers is called, so that the
// beside scripts can build these on an older one.
#include <cstdint>
#include <string>

#include "NewsSentences.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"

namespace bench {

enum NestedWriter : int { NestedXML, NestedBinary, NestedJSON, NestedArchive, NestedSecureArchive, NestedJSONSorted,
                          NestedJSONPretty };
inline constexpr const char* kNestedWriterNames[] = {"xml",     "binary",      "json",       "archive",
                                                     "secure",  "json-sorted", "json-pretty"};

enum DocumentShape : int { NestedDocument, FlatDocument, TextDocument, BoxesDocument };
inline constexpr const char* kDocumentShapeNames[] = {"nested", "flat", "text", "boxes"};

inline rt::Id nestedEntries(int n) {
  auto entries = fd::MutableDictionary::create();
  for (int i = 0; i < n; ++i)
    entries->setObjectForKey(
        fd::Dictionary::withStrings(
            {{"title", fd::box(rt::String("Entry number " + std::to_string(i)))},
             {"count", fd::box(static_cast<int64_t>(7 * i))},
             {"score", fd::box(0.25 * i)},
             {"tags", fd::Array::create({fd::box(rt::String("news")), fd::box(rt::String("local"))})}}),
        rt::String("item " + std::to_string(i)));
  return entries->copy();
}

inline rt::Id flatEntries(int n) {
  auto entries = fd::MutableDictionary::create();
  for (int i = 0; i < n; ++i) {
    rt::Id value = i % 2 == 0 ? rt::Id(fd::box(rt::String("value " + std::to_string(i))))
                              : rt::Id(fd::box(static_cast<int64_t>(3 * i)));
    entries->setObjectForKey(value, rt::String("key " + std::to_string(i)));
  }
  return entries->copy();
}

/// Between 1,000 and 3,000 bytes of UTF-8 for entry `i`, the sentences taken in turn from the i-th.
inline rt::String newsText(int i) {
  constexpr size_t kSentences = sizeof kNewsSentences / sizeof kNewsSentences[0];
  const size_t want = 1000 + static_cast<size_t>(i) * 7919 % 2001;
  std::u16string text;
  size_t bytes = 0;
  for (size_t s = static_cast<size_t>(i);; ++s) {
    for (const char16_t* c = kNewsSentences[s % kSentences]; *c; ++c) {
      const size_t width = *c < 0x80 ? 1 : *c < 0x800 ? 2 : 3;
      if (bytes + width > want) return rt::String(text);
      text.push_back(*c);
      bytes += width;
    }
  }
}

inline rt::Id longTexts(int n) {
  auto entries = fd::MutableDictionary::create();
  for (int i = 0; i < n; ++i)
    entries->setObjectForKey(fd::Dictionary::withStrings({{"title", fd::box(rt::String("Article " + std::to_string(i)))},
                                                          {"body", fd::box(newsText(i))}}),
                             rt::String("item " + std::to_string(i)));
  return entries->copy();
}

inline rt::Id smallBoxes(int n) {
  std::vector<rt::Id> boxes;
  boxes.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    boxes.push_back(fd::Dictionary::withStrings({{"title", fd::box(rt::String("Box " + std::to_string(i)))},
                                                 {"count", fd::box(static_cast<int64_t>(i))},
                                                 {"score", fd::box(0.5 * i)}}));
  return fd::Array::create(std::move(boxes));
}

inline rt::Id documentOf(DocumentShape shape, int n) {
  switch (shape) {
    case NestedDocument: return nestedEntries(n);
    case FlatDocument: return flatEntries(n);
    case TextDocument: return longTexts(n);
    case BoxesDocument: return smallBoxes(n);
  }
  return nullptr;
}

inline Ref<fd::Data> writeNested(NestedWriter writer, const rt::Id& document) {
  switch (writer) {
    case NestedXML:
      return fd::PropertyListSerialization::dataWithPropertyList(document, fd::PropertyListXMLFormat, 0, nullptr);
    case NestedBinary:
      return fd::PropertyListSerialization::dataWithPropertyList(document, fd::PropertyListBinaryFormat, 0, nullptr);
    case NestedJSON: return fd::JSONSerialization::dataWithJSONObject(document, 0, nullptr);
    case NestedJSONSorted: return fd::JSONSerialization::dataWithJSONObject(document, fd::JSONWritingSortedKeys, nullptr);
    case NestedJSONPretty:
      return fd::JSONSerialization::dataWithJSONObject(document, fd::JSONWritingPrettyPrinted, nullptr);
    case NestedArchive: return fd::KeyedArchiver::archivedDataWithRootObject(document);
    case NestedSecureArchive: return fd::KeyedArchiver::archivedDataWithRootObject(document, true, nullptr);
  }
  return nullptr;
}

}  // namespace bench
