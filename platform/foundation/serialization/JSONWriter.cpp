/*
 * Turns a tree of strings, numbers, nulls, arrays and dictionaries into UTF-8 JSON bytes.
 * writeJSON first applies the top-level rule, then Writer::write recurses by each object's dynamic
 * type and stops at the first problem, whose text becomes the error's debug description. During
 * one write, a shared vector holds the entries of every open dictionary, innermost last, next to
 * the output text. isValidJSONValue applies the same type, depth and number rules without
 * producing any bytes.
 */
#include "platform/foundation/serialization/JSONWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/DecimalNumber.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/serialization/JSONSerialization.h"
#include "platform/foundation/serialization/ScratchPool.h"
#include "platform/foundation/serialization/WriterText.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/text/StringObject.h"

namespace fd {

namespace {

// Deeper nesting is refused: it is almost always a container that holds itself.
constexpr unsigned kMaxWriteDepth = 512;

// Why a number cannot be written, or null when it can.
const char* numberProblem(const Number& n) {
  // A DecimalNumber is refused only when it is NaN; it never reaches the floating-point checks
  // below. Integers and bools are always writable.
  if (auto d = dynamic_cast<const DecimalNumber*>(&n)) return d->isNaN() ? "Invalid number value (NaN) in JSON write" : nullptr;
  if (!n.isFloatingPoint()) return nullptr;
  double v = n.doubleValue();
  if (std::isnan(v)) return "Invalid number value (NaN) in JSON write";
  if (std::isinf(v)) return "Invalid number value (infinite) in JSON write";
  return nullptr;
}

// The text and the dictionaries' entries of one write, kept by the process (Scratch). The text
// keeps the bytes it made ready for the next write (WriterText).
struct WriterTables {
  explicit WriterTables(std::pmr::memory_resource* memory) : text(memory), named(memory) {}
  std::pmr::vector<uint8_t> text;
  // Each open dictionary's names and values, the innermost last.
  std::pmr::vector<std::pair<const StringObject*, const Object*>> named;
  // A text buffer grown past WriterText::kKept is swapped for an empty one with the same
  // allocator, so one very large write does not keep its memory afterwards.
  void empty() {
    if (text.capacity() > detail::WriterText::kKept) std::pmr::vector<uint8_t>(text.get_allocator()).swap(text);
    detail::emptyKeepingRoom(named);
  }
};

class Writer {
 public:
  explicit Writer(uint32_t options)
      : pretty_(options & JSONWritingPrettyPrinted),
        sorted_(options & JSONWritingSortedKeys),
        escapeSlash_(!(options & JSONWritingWithoutEscapingSlashes)) {}

  // Depth counts the containers entered, with the top at 0: the 513th nested level fails. A null
  // pointer, or any other class, falls through to the type error, which names the class or says
  // "nil".
  bool write(const Object* o, unsigned depth) {
    if (depth > kMaxWriteDepth) return fail("Too many nested arrays or dictionaries in JSON write");
    if (auto s = dynamic_cast<const StringObject*>(o)) {
      string(s->string());
      return true;
    }
    if (auto n = dynamic_cast<const Number*>(o)) return number(*n);
    if (dynamic_cast<const Null*>(o)) {
      put("null");
      return true;
    }
    if (auto a = dynamic_cast<const Array*>(o)) return array(*a, depth);
    if (auto d = dynamic_cast<const Dictionary*>(o)) return dictionary(*d, depth);
    return fail("Invalid type in JSON write (" + (o ? o->className().utf8() : std::string("nil")) + ")");
  }

  /// What was written: copied out exactly from a kept text, or handed over when it is the
  /// writer's own or grew past what a set keeps.
  std::vector<uint8_t> bytes() { return out_.finish(); }
  const std::string& problem() const { return problem_; }

 private:
  bool fail(std::string why) {
    problem_ = std::move(why);
    return false;
  }
  void put(char c) { out_.put(c); }
  void put(std::string_view s) { out_ += s; }
  // Indents two spaces per level: at depth 3 it writes a newline and six spaces. In compact mode
  // it writes nothing.
  void newline(unsigned depth) {
    if (!pretty_) return;
    put('\n');
    out_.append(static_cast<size_t>(depth) * 2, ' ');
  }

  // Bools are tested before the integer path, so they print as true and false rather than 1 and 0.
  // 24 bytes fit the longest 64-bit forms: 20 digits for the unsigned maximum, or a sign and 19
  // digits.
  bool number(const Number& n) {
    if (const char* why = numberProblem(n)) return fail(why);
    if (n.isBool()) {
      put(n.boolValue() ? "true" : "false");
      return true;
    }
    if (dynamic_cast<const DecimalNumber*>(&n) || n.isFloatingPoint()) {
      put(n.stringValue().utf8());
      return true;
    }
    char buf[24];
    auto r = n.isUnsigned() ? std::to_chars(buf, buf + sizeof buf, n.unsignedLongLongValue())
                            : std::to_chars(buf, buf + sizeof buf, n.integerValue());
    put(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    return true;
  }

  void string(const String& s) {
    static const char hex[] = "0123456789abcdef";
    auto escapeUnit = [&](char16_t u) {
      char buf[6] = {'\\', 'u', hex[(u >> 12) & 15], hex[(u >> 8) & 15], hex[(u >> 4) & 15], hex[u & 15]};
      put(std::string_view(buf, 6));
    };
    put('"');
    const char16_t* p = s.data();
    size_t n = s.length();
    for (size_t i = 0; i < n; ++i) {
      char16_t u = p[i];
      if (u < 0x80) {
        switch (u) {
          case '"': put("\\\""); break;
          case '\\': put("\\\\"); break;
          case '/': put(escapeSlash_ ? "\\/" : "/"); break;
          case '\b': put("\\b"); break;
          case '\f': put("\\f"); break;
          case '\n': put("\\n"); break;
          case '\r': put("\\r"); break;
          case '\t': put("\\t"); break;
          default:
            if (u < 0x20) escapeUnit(u);
            else put(static_cast<char>(u));
        }
        continue;
      }
      char32_t cp = u;
      // A high surrogate followed by a low one is joined into one code point: D83D DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        escapeUnit(u);  // a lone surrogate has no UTF-8 form; the escape keeps the text valid
        continue;
      }
      // cp is at least 0x80 here, so the shortest form is two bytes.
      if (cp < 0x800) {
        put(static_cast<char>(0xC0 | (cp >> 6)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        put(static_cast<char>(0xE0 | (cp >> 12)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        put(static_cast<char>(0xF0 | (cp >> 18)));
        put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
    put('"');
  }

  // Each element after the first is preceded by a comma, and each element starts on its own line
  // one level deeper. The closing line is added only when there were elements, so an empty array
  // stays "[]" even in pretty mode. A failing element stops the write with partial output, which
  // writeJSON never returns.
  bool array(const Array& a, unsigned depth) {
    put('[');
    bool first = true;
    for (const Id& element : a.objects()) {
      if (!first) put(',');
      first = false;
      newline(depth + 1);
      if (!write(element.get(), depth + 1)) return false;
    }
    if (!first) newline(depth);
    put(']');
    return true;
  }

  bool dictionary(const Dictionary& d, unsigned depth) {
    const Dictionary::KeysAndValues entries = d.keysAndValues();
    // Each entry's name and value, in order: written in that order, or sorted by name. They
    // follow those of the dictionaries this one is in, and go once it is written.
    auto& named = tables_->named;
    // Entries are appended from `from`. Nested dictionaries push theirs past `to` and shrink the
    // vector back to their own start, so [from, to) stays intact while the values are written.
    const size_t from = named.size();
    for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key) {
      auto* name = dynamic_cast<const StringObject*>(key->get());
      if (!name) return fail("Invalid (non-string) key in JSON dictionary");
      named.emplace_back(name, entries.valueAt(key).get());
    }
    // The stable sort keeps entries with equal names in the dictionary's own order.
    if (sorted_)
      std::stable_sort(named.begin() + static_cast<ptrdiff_t>(from), named.end(),
                       [](const auto& a, const auto& b) { return a.first->string() < b.first->string(); });
    put('{');
    const size_t to = named.size();
    for (size_t i = from; i < to; ++i) {
      const auto [name, value] = named[i];  // a value's own entries may move the vector
      if (i > from) put(',');
      newline(depth + 1);
      string(name->string());
      // Pretty output puts a space on each side of the colon.
      put(pretty_ ? " : " : ":");
      if (!write(value, depth + 1)) return false;
    }
    named.resize(from);
    if (to > from) newline(depth);
    put('}');
    return true;
  }

  bool pretty_, sorted_, escapeSlash_;
  detail::Scratch<WriterTables> tables_;
  // The scratch text buffer is passed to WriterText only when the tables were kept.
  detail::WriterText out_{tables_.kept() ? &tables_->text : nullptr, 0};
  std::string problem_;
};

// Applies the same depth limit and type order as Writer::write and reports only whether every node
// passes, with no message.
bool valid(const Object* o, unsigned depth) {
  if (depth > kMaxWriteDepth) return false;
  if (dynamic_cast<const StringObject*>(o) || dynamic_cast<const Null*>(o)) return true;
  if (auto n = dynamic_cast<const Number*>(o)) return numberProblem(*n) == nullptr;
  if (auto a = dynamic_cast<const Array*>(o)) {
    const Contents elements = a->objects();
    return std::all_of(elements.begin(), elements.end(), [&](const Id& e) { return valid(e.get(), depth + 1); });
  }
  if (auto d = dynamic_cast<const Dictionary*>(o)) {
    const Dictionary::KeysAndValues entries = d->keysAndValues();
    for (auto key = entries.keys.begin(); key != entries.keys.end(); ++key)
      if (!dynamic_cast<const StringObject*>(key->get()) || !valid(entries.valueAt(key).get(), depth + 1)) return false;
    return true;
  }
  return false;
}

bool isContainer(const Object* o) {
  return dynamic_cast<const Array*>(o) || dynamic_cast<const Dictionary*>(o);
}

}  // namespace

Ref<Data> writeJSON(const Id& object, uint32_t options, Ref<Error>* error) {
  Writer writer(options);
  std::string problem;
  // Without the fragments option, a top-level string, number or null is refused before anything is
  // written.
  if (!(options & JSONWritingFragmentsAllowed) && !isContainer(object.get())) problem = "Invalid top-level type in JSON write";
  else if (!writer.write(object.get(), 0)) problem = writer.problem();
  if (!problem.empty()) {
    setError(error, Error::create(NSCocoaErrorDomain, JSONWriteInvalidError,
                                  Dictionary::withStrings({
                                      {NSLocalizedDescriptionKey,
                                       box(String("The data couldn’t be written because it isn’t in the correct format."))},
                                      {NSDebugDescriptionErrorKey, box(String(problem))},
                                  })));
    return nullptr;
  }
  return Data::create(writer.bytes());
}

// Unlike writeJSON, this takes no options: the top must always be an array or a dictionary.
bool isValidJSONValue(const Id& object) { return isContainer(object.get()) && valid(object.get(), 0); }

}  // namespace fd
