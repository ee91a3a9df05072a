/*
 * Implements the runtime's boxed string objects: an immutable form whose copy is itself, and a
 * mutable subclass whose copy is a new immutable snapshot. The two compare equal whenever their
 * text matches. Every mutating method of the mutable form first checks its range, then edits the
 * text and bumps a change counter. The hash is computed through a remembering helper keyed on the
 * text length and that counter.
 */
#include "platform/foundation/text/StringObject.h"

#include "platform/foundation/values/Boxing.h"
#include "platform/foundation/values/ValueHashMemo.h"

namespace fd {

// Values of this class reach the runtime through the boxing hooks: make sure they are in.
[[maybe_unused]] static const bool kStringBoxingInstalled = (installBoxing(), true);

RT_IMPLEMENT_PLATFORM(StringObject) {
  c.protocol("NSCopying");
  c.protocol("NSMutableCopying");
  c.protocol("NSSecureCoding");
  c.property("length", &StringObject::length);
}

RT_IMPLEMENT_PLATFORM(MutableStringObject) {}

Ref<StringObject> StringObject::create(String s) { return rt::make<StringObject>(std::move(s)); }

// Valid indices are 0 to length−1, so for "abc" index 3 raises.
char16_t StringObject::characterAtIndex(size_t i) const {
  if (i >= string_.length()) {
    rt::raise(rt::RangeException, String::format("-[NSString characterAtIndex:]: Range or index out of bounds"));
  }
  return string_[i];
}

// Any StringObject, mutable ones included, matches on text, so an immutable "ab" equals a mutable
// "ab".
bool StringObject::isEqual(const Object* other) const {
  if (other == this) return true;
  auto* s = dynamic_cast<const StringObject*>(other);
  return s && s->string_ == string_;
}

// Shares this object instead of allocating, since its text cannot change.
Id StringObject::copy() const { return std::const_pointer_cast<Object>(self()); }

Id StringObject::mutableCopy() const { return MutableStringObject::create(string_); }

Ref<MutableStringObject> MutableStringObject::create(String s) {
  auto o = rt::make<MutableStringObject>();
  o->string_ = std::move(s);
  return o;
}

// The test subtracts rather than adding location and length, so a huge length cannot wrap around.
// With length 5, {3,2} and {5,0} pass but {3,3} raises.
void MutableStringObject::checkRange(Range r, const char* method) const {
  if (r.location > string_.length() || r.length > string_.length() - r.location) {
    rt::raise(rt::RangeException,
              String::format("-[NSMutableString %s]: Range {%llu, %llu} out of bounds; string length %llu", method,
                             r.location, r.length, static_cast<uint64_t>(string_.length())));
  }
}

// An index equal to the length passes the range check, so inserting there appends.
void MutableStringObject::insertString(const String& s, size_t at) {
  checkRange(Range{at, 0}, "insertString:atIndex:");
  string_.insert(s, at);
  ++changes_;
}

void MutableStringObject::deleteCharactersInRange(Range r) {
  checkRange(r, "deleteCharactersInRange:");
  string_.deleteCharactersInRange(r);
  ++changes_;
}

void MutableStringObject::replaceCharactersInRange(Range r, const String& s) {
  checkRange(r, "replaceCharactersInRange:withString:");
  string_.replaceCharactersInRange(r, s);
  ++changes_;
}

// Matches are counted before anything changes, so the counter stays put when nothing matched. An
// empty target replaces nothing and returns 0.
size_t MutableStringObject::replaceOccurrencesOfString(const String& target, const String& replacement,
                                                      uint32_t options, Range within) {
  checkRange(within, "replaceOccurrencesOfString:withString:options:range:");
  if (target.isEmpty()) return 0;
  const uint32_t forward = options & ~static_cast<uint32_t>(rt::BackwardsSearch);
  size_t count = 0;
  Range search = within;
  for (;;) {
    Range hit = string_.rangeOfString(target, forward, search);
    // A zero-length hit would never move the search forward, so it ends the loop.
    if (!hit.found() || hit.length == 0) break;
    ++count;
    // The next search starts after the hit, so matches never overlap: "aa" counts once in "aaa".
    search = Range{hit.end(), within.end() - hit.end()};
  }
  if (count) {
    string_ = string_.stringByReplacingOccurrencesOfString(target, replacement, options, within);
    ++changes_;
  }
  return count;
}

size_t MutableStringObject::hash() const {
  // The length and change count go to the helper, and the lambda reads the full text only when a
  // fresh hash is needed.
  return detail::rememberedHash(*this, string_.length(), changes_, [](const Object& o) {
    return static_cast<const MutableStringObject&>(o).string_.hash();
  });
}

Id MutableStringObject::copy() const { return StringObject::create(string_); }

Ref<StringObject> box(String s) { return StringObject::create(std::move(s)); }

// The cast also accepts mutable strings; a null id yields a null pointer and so nullopt.
std::optional<String> stringValue(const Id& o) {
  if (auto* s = dynamic_cast<const StringObject*>(o.get())) return s->string();
  return std::nullopt;
}

}  // namespace fd
