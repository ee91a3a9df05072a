#include "app/service/LogDescription.h"

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"

namespace app {

namespace {

/// Takes from `left` about what the object's description holds; false once it runs out, which
/// ends the walk there.
bool fits(const rt::Id& object, size_t& left, unsigned depth) {
  // What a number, a null or the punctuation around an element comes to.
  constexpr size_t kElement = 8;
  // Deeper than a description would be read, and than the stack should go.
  constexpr unsigned kDeepest = 64;
  if (left < kElement || depth > kDeepest) return false;
  left -= kElement;
  if (!object) return true;
  if (auto text = fd::stringValue(object)) {
    if (text->length() > left) return false;
    left -= text->length();
    return true;
  }
  if (auto array = rt::as<fd::Array>(object)) {
    if (array->count() > left) return false;
    auto elements = array->objects();
    for (const auto& element : elements.vector())
      if (!fits(element, left, depth + 1)) return false;
    return true;
  }
  if (auto dictionary = rt::as<fd::Dictionary>(object)) {
    if (dictionary->count() > left) return false;
    auto entries = dictionary->keysAndValues();
    for (auto entry = entries.keys.begin(); entry != entries.keys.end(); ++entry)
      if (!fits(*entry, left, depth + 1) || !fits(entries.valueAt(entry), left, depth + 1))
        return false;
    return true;
  }
  return true;
}

}  // namespace

fd::String describeForLog(const rt::Id& object, size_t budget) {
  if (!object) return fd::String("(null)");
  size_t left = budget;
  if (fits(object, left, 0)) return object->description();
  return fd::String::format("(%@ larger than %llu characters, not written out)", object->className(),
                            static_cast<unsigned long long>(budget));
}

}  // namespace app
