/*
 * Reads an XML property list with expat into values. The parser calls XMLPlistBuilder's static
 * handlers, which forward to start, characters and end. Open arrays and dictionaries are Frames on
 * an explicit stack, and a scalar's text gathers in one buffer until its element ends, when it is
 * turned into a value and added to the frame above it. A dictionary's KeyPositions finds a
 * repeated key, so its new value replaces the old one in place. The first problem found is
 * recorded and stops the parser, and readXMLPropertyList then chooses which message to report.
 */
#include "platform/foundation/serialization/XMLPropertyListReader.h"

// The system library is built with DTD support; the header shows its guards only then.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/serialization/PropertyListLimits.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/XMLPropertyListValues.h"
#include "platform/foundation/serialization/XMLSingleByteEncodings.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"

namespace fd {

namespace {

enum class PlistElement : uint8_t { Plist, Array, Dict, Key, String, Integer, Real, Date, Data, True, False, Unknown };

// Names are matched exactly, case included; any other name gives Unknown, which start refuses.
PlistElement elementNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, PlistElement> kNames[] = {
      {"plist", PlistElement::Plist},     {"array", PlistElement::Array}, {"dict", PlistElement::Dict},
      {"key", PlistElement::Key},         {"string", PlistElement::String}, {"integer", PlistElement::Integer},
      {"real", PlistElement::Real},       {"date", PlistElement::Date},   {"data", PlistElement::Data},
      {"true", PlistElement::True},       {"false", PlistElement::False}};
  for (const auto& [text, element] : kNames)
    if (text == name) return element;
  return PlistElement::Unknown;
}

// Empty text counts as space, so "<true></true>" and "<true/>" both pass.
bool onlySpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Where each key of a dictionary being read sits among its entries, so that a repeated key
// replaces the value it already has as it comes, rather than every repeat being held until
// the dictionary closes. Each key's hash is kept, so a key is compared (and read again) only
// when a hash matches: searched in order while few, through an open-addressed table above that.
class KeyPositions {
 public:
  // Also marks a Frame that is not waiting for a value.
  static constexpr size_t kNone = SIZE_MAX;

  /// The position of the key equal to `key` (whose text hashes to `hash`) among `keys`, or kNone.
  size_t find(const std::vector<Id>& keys, const String& key, uint64_t hash) const {
    // Up to kScanned keys, slots_ stays empty and the stored hashes are searched in order.
    if (slots_.empty()) {
      for (size_t i = 0; i < hashes_.size(); ++i)
        if (hashes_[i] == hash && textOf(keys[i]) == key) return i;
      return kNone;
    }
    const size_t mask = slots_.size() - 1;
    // Linear probing stops at the first empty slot. The half-full rule in added keeps at least one
    // slot empty, so the loop ends.
    for (size_t at = hash & mask; slots_[at].position; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      // The slot index comes from the hash's low bits, and the tag holds its high 32 bits, so most
      // keys that merely share a slot are passed over without comparing their text.
      if (slot.tag == tagOf(hash) && textOf(keys[slot.position - 1]) == key) return slot.position - 1;
    }
    return kNone;
  }
  /// Records that the key hashing to `hash` was added at the end.
  void added(uint64_t hash) {
    hashes_.push_back(hash);
    // Example: the ninth key gives 9 * 2 > 0, so 64 slots are made and all nine keys placed. At
    // the 33rd key, 66 > 64, so the table doubles to 128 and every key is placed again.
    if (hashes_.size() <= kScanned) return;
    if (hashes_.size() * 2 > slots_.size()) {
      slots_.assign(std::max<size_t>(64, slots_.size() * 2), Slot{});
      for (size_t i = 0; i < hashes_.size(); ++i) place(i);
      return;
    }
    place(hashes_.size() - 1);
  }

 private:
  struct Slot {
    // Stored plus one, so a value-initialized Slot reads as empty.
    uint32_t position = 0;  // plus one; 0 is empty
    uint32_t tag = 0;
  };
  static constexpr size_t kScanned = 8;

  // Every key comes from scalar's Key case, so it is a StringObject.
  static const String& textOf(const Id& key) { return static_cast<const StringObject*>(key.get())->string(); }
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

  void place(size_t i) {
    const size_t mask = slots_.size() - 1;
    size_t at = hashes_[i] & mask;
    while (slots_[at].position) at = (at + 1) & mask;
    slots_[at] = {static_cast<uint32_t>(i + 1), tagOf(hashes_[i])};
  }

  std::vector<uint64_t> hashes_;  // each key's, in order
  std::vector<Slot> slots_;
};

// What expat reports, turned into values as each element ends. Containers being read are
// frames on an explicit stack; a scalar's text gathers in one buffer.
class XMLPlistBuilder {
 public:
  // Containers are mutable for any option other than PropertyListImmutable. Strings and data are
  // mutable only under PropertyListMutableContainersAndLeaves.
  XMLPlistBuilder(XML_Parser parser, uint32_t options)
      : parser_(parser),
        mutableContainers_(options != PropertyListImmutable),
        mutableLeaves_(options == PropertyListMutableContainersAndLeaves) {}

  static void onStart(void* user, const XML_Char* name, const XML_Char**) {
    static_cast<XMLPlistBuilder*>(user)->start(name);
  }
  static void onEnd(void* user, const XML_Char*) { static_cast<XMLPlistBuilder*>(user)->end(); }
  static void onCharacters(void* user, const XML_Char* text, int length) {
    static_cast<XMLPlistBuilder*>(user)->characters(std::string_view(text, static_cast<size_t>(length)));
  }
  static void onEntityDeclaration(void* user, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<XMLPlistBuilder*>(user)->fail(std::string("Entity declarations are not allowed (") + name + ")");
  }
  static void onSkippedEntity(void* user, const XML_Char* name, int) {
    static_cast<XMLPlistBuilder*>(user)->fail(std::string("Undefined entity &") + name + ";");
  }

  const Id& result() const { return result_; }
  const std::string& problem() const { return problem_; }

 private:
  struct Frame {
    explicit Frame(PlistElement e) : element(e) {}
    PlistElement element;
    std::vector<Id> values;
    std::vector<Id> keys;  // a dictionary's, each once, in the order first met
    KeyPositions positions;
    size_t slot = KeyPositions::kNone;  // where the value awaited for the last key goes
  };

  void fail(std::string why) {
    // Only the first problem is kept. Stopping the parser makes XML_Parse report failure, and
    // readXMLPropertyList reports this message ahead of expat's.
    if (!problem_.empty()) return;
    problem_ = std::move(why) + " at line " + std::to_string(XML_GetCurrentLineNumber(parser_));
    XML_StopParser(parser_, XML_FALSE);
  }

  bool awaitingValue(const Frame& f) const { return f.slot != KeyPositions::kNone; }

  // Arrays and dictionaries open around the value about to start; the top one is at 0.
  size_t depth() const {
    // Example: with <plist><array><dict> open, the stack holds 3 frames and depth is 2.
    return stack_.empty() ? 0 : stack_.size() - (stack_.front().element == PlistElement::Plist ? 1 : 0);
  }

  void start(std::string_view name) {
    if (!problem_.empty()) return;
    // While leaf_ is set a scalar is open, and no element may start inside it.
    if (leaf_) return fail("<" + std::string(name) + "> inside a scalar element");
    const PlistElement element = elementNamed(name);
    if (element == PlistElement::Unknown) return fail("Unknown element <" + std::string(name).substr(0, 64) + ">");
    if (element == PlistElement::Plist) {
      if (!stack_.empty()) return fail("<plist> inside a value");
      stack_.emplace_back(element);
      return;
    }
    if (!stack_.empty()) {
      const Frame& parent = stack_.back();
      const bool key = element == PlistElement::Key;
      if (parent.element == PlistElement::Dict) {
        // A dictionary's slot is set by a key and cleared by that key's value, so keys and values
        // alternate.
        if (key && awaitingValue(parent)) return fail("Dictionary key without a value");
        if (!key && !awaitingValue(parent)) return fail("Dictionary value without a key");
      } else if (key) {
        return fail("<key> outside a dictionary");
      } else if (parent.element == PlistElement::Plist && !parent.values.empty()) {
        return fail("More than one value in <plist>");
      }
    } else if (element == PlistElement::Key) {
      return fail("<key> outside a dictionary");
    }
    // This is checked before a frame is pushed, so the limit applies to the containers around each
    // new value, scalars included.
    if (depth() > plist_limits::kMaxDepth) return fail("Too many nested arrays or dictionaries");
    if (element == PlistElement::Array || element == PlistElement::Dict) {
      stack_.emplace_back(element);
      return;
    }
    leaf_ = element;
    text_.clear();
  }

  void end() {
    if (!problem_.empty()) return;
    if (leaf_) {
      const PlistElement element = *leaf_;
      leaf_.reset();
      Id value = scalar(element);
      // scalar gives null only after fail has been called, so a value that could not be read is
      // never added.
      if (value) add(std::move(value), element == PlistElement::Key);
      return;
    }
    // Every end matches a start that either set leaf_ or pushed a frame, so a frame is on the
    // stack here.
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    switch (f.element) {
      case PlistElement::Plist:
        if (f.values.empty()) return fail("Empty <plist>");
        result_ = std::move(f.values.front());
        return;
      case PlistElement::Array:
        if (mutableContainers_) return add(MutableArray::create(std::move(f.values)), false);
        return add(Array::create(std::move(f.values)), false);
      case PlistElement::Dict: {
        // A dictionary that closes after a key with no value is refused. Without this check, keys
        // would outnumber values in the loop below.
        if (awaitingValue(f)) return fail("Dictionary key without a value");
        std::vector<Dictionary::Entry> entries;
        entries.reserve(f.values.size());
        // Keys and values share indices, because each key's first value is pushed at the position
        // where its key was stored.
        for (size_t i = 0; i < f.values.size(); ++i) entries.emplace_back(std::move(f.keys[i]), std::move(f.values[i]));
        if (mutableContainers_) return add(MutableDictionary::create(std::move(entries)), false);
        return add(Dictionary::create(std::move(entries)), false);
      }
      default: return;
    }
  }

  void characters(std::string_view text) {
    if (!problem_.empty()) return;
    // expat can deliver one element's text in several calls, so the pieces are appended.
    if (leaf_) text_.append(text);
    else if (!onlySpace(text)) fail("Text outside a value");
  }

  void add(Id value, bool key) {
    // A value with no frame around it, such as a root element that is not inside <plist>, becomes
    // the result directly.
    if (stack_.empty()) {
      result_ = std::move(value);
      return;
    }
    Frame& parent = stack_.back();
    if (key) {
      // The key's text is still in `text_`: hashed there, as UTF-8.
      const uint64_t hash = std::hash<std::string_view>()(text_);
      parent.slot = parent.positions.find(parent.keys, static_cast<const StringObject*>(value.get())->string(), hash);
      // For a repeated key, slot points at the earlier entry and the new key object is dropped, so
      // the order in which keys were first met is kept.
      if (parent.slot != KeyPositions::kNone) return;
      parent.slot = parent.keys.size();
      parent.keys.push_back(std::move(value));
      parent.positions.added(hash);
      return;
    }
    if (parent.element != PlistElement::Dict) {
      parent.values.push_back(std::move(value));
      return;
    }
    // The first value of a key, or the one replacing an earlier key's.
    if (parent.slot == parent.values.size()) parent.values.push_back(std::move(value));
    else parent.values[parent.slot] = std::move(value);
    parent.slot = KeyPositions::kNone;
  }

  Id badText(const char* element) {
    // Only the first 40 bytes of the text go into the message, followed by "..." when it was
    // longer.
    const bool longText = text_.size() > 40;
    fail(std::string("Malformed <") + element + "> \"" + text_.substr(0, 40) + (longText ? "...\"" : "\""));
    return nullptr;
  }

  Id scalar(PlistElement element) {
    switch (element) {
      case PlistElement::Key: return StringObject::create(String(std::string_view(text_)));
      case PlistElement::String:
        if (mutableLeaves_) return MutableStringObject::create(String(std::string_view(text_)));
        return StringObject::create(String(std::string_view(text_)));
      case PlistElement::True:
      case PlistElement::False:
        if (!onlySpace(text_)) return badText(element == PlistElement::True ? "true" : "false");
        return Number::numberWithBool(element == PlistElement::True);
      case PlistElement::Integer: {
        const auto parsed = xml_plist::parseInteger(text_);
        if (!parsed) return badText("integer");
        constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        if (parsed->negative) {
          // A negative magnitude may reach 2^63, one more than the largest positive int64.
          if (parsed->magnitude > kMax + 1) {
            fail("Integer below -9223372036854775808");
            return nullptr;
          }
          // The subtraction wraps in unsigned arithmetic. For -5 it gives 2^64 - 5, which converts
          // to -5, and 2^63 converts to the smallest int64.
          return Number::numberWithLongLong(static_cast<int64_t>(0 - parsed->magnitude));
        }
        // Positive values above the int64 range stay unsigned rather than being refused.
        if (parsed->magnitude > kMax) return Number::numberWithUnsignedLongLong(parsed->magnitude);
        return Number::numberWithLongLong(static_cast<int64_t>(parsed->magnitude));
      }
      case PlistElement::Real: {
        const auto parsed = xml_plist::parseReal(text_);
        if (!parsed) return badText("real");
        return Number::numberWithDouble(*parsed);
      }
      case PlistElement::Date: {
        const auto parsed = xml_plist::parseDate(text_);
        if (!parsed) return badText("date");
        return Date::dateWithTimeIntervalSinceReferenceDate(*parsed);
      }
      case PlistElement::Data: {
        auto parsed = xml_plist::parseBase64(text_);
        if (!parsed) return badText("data");
        if (mutableLeaves_) return MutableData::create(std::move(*parsed));
        return Data::create(std::move(*parsed));
      }
      // Containers and Unknown never become leaf_, so this case is not reached from end.
      default: return nullptr;
    }
  }

  XML_Parser parser_;
  bool mutableContainers_;
  bool mutableLeaves_;
  std::vector<Frame> stack_;
  std::optional<PlistElement> leaf_;  // the scalar element being read
  std::string text_;
  Id result_;
  std::string problem_;
};

}  // namespace

Id readXMLPropertyList(const uint8_t* bytes, size_t length, uint32_t options, std::string& problem) {
  // With a null encoding, expat takes the encoding from the document itself.
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    problem = "Out of memory";
    return nullptr;
  }
  XMLPlistBuilder builder(parser, options);
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, &XMLPlistBuilder::onStart, &XMLPlistBuilder::onEnd);
  XML_SetCharacterDataHandler(parser, &XMLPlistBuilder::onCharacters);
  // Entities could only repeat text; a list never needs one, so none is defined, and
  // nothing outside the document is read.
  XML_SetEntityDeclHandler(parser, &XMLPlistBuilder::onEntityDeclaration);
  XML_SetSkippedEntityHandler(parser, &XMLPlistBuilder::onSkippedEntity);
  // Parameter entities, and with them any external DTD subset, are never parsed.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  std::string encodingProblem;
  // Any message the single-byte decoders leave in encodingProblem is reported only when the parse
  // fails and the builder has no problem of its own.
  readSingleByteEncodings(parser, &encodingProblem);

  const char* at = reinterpret_cast<const char*>(bytes);
  size_t remaining = length;
  XML_Status status = XML_STATUS_OK;
  // The parser copies what it is given into a buffer of its own: fed in pieces, that copy
  // stays the size of a piece rather than of the list.
  constexpr size_t kPiece = size_t(1) << 20;
  do {
    // A piece is at most 1 MiB, so it fits in an int. The last piece is marked final. Empty input
    // still makes one final call with zero bytes, so expat reports the missing root element.
    const int chunk = static_cast<int>(std::min(remaining, kPiece));
    remaining -= static_cast<size_t>(chunk);
    status = XML_Parse(parser, at, chunk, remaining == 0);
    at += chunk;
  } while (status == XML_STATUS_OK && remaining > 0);

  Id result;
  // The builder's problem comes first, because its fail stopped the parser and the error expat
  // reports after that is less specific.
  if (!builder.problem().empty()) {
    problem = builder.problem();
  } else if (status != XML_STATUS_OK && !encodingProblem.empty()) {
    problem = "Malformed XML property list: " + encodingProblem;
  } else if (status != XML_STATUS_OK) {
    problem = std::string("Malformed XML property list: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
              " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
              std::to_string(XML_GetCurrentColumnNumber(parser));
  } else if (!builder.result()) {
    problem = "Malformed XML property list: no value";
  } else {
    result = builder.result();
  }
  // The parser is freed only after the error text and the line and column have been read from it.
  XML_ParserFree(parser);
  return result;
}

}  // namespace fd
