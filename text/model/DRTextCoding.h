#pragma once
// Boxed numbers under keys, as the attribute classes archive them, and the classes of plain
// values. A missing key leaves the value alone; a value of another class fails the decoding
// through the coder.
#include <vector>

#include "platform/foundation/net/URL.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/serialization/KeyedUnarchiver.h"
#include "platform/foundation/values/Null.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "platform/foundation/values/ValueBox.h"

namespace text::coding {

inline void encodeDouble(fd::KeyedArchiver& c, double v, const char* key) {
  c.encodeObject(fd::Number::numberWithDouble(v), key);
}
inline void encodeInteger(fd::KeyedArchiver& c, int64_t v, const char* key) {
  c.encodeObject(fd::Number::numberWithLongLong(v), key);
}

inline void decodeDouble(fd::KeyedUnarchiver& c, const char* key, double& out) {
  if (auto n = c.decodeObjectOfClass<fd::Number>(key)) out = n->doubleValue();
}
template <class T> void decodeInteger(fd::KeyedUnarchiver& c, const char* key, T& out) {
  if (auto n = c.decodeObjectOfClass<fd::Number>(key)) out = static_cast<T>(n->longLongValue());
}

/// Plain values: the property-list classes with sets, URLs, null and boxed values. What a user
/// info holds (a highlight's link, say), and what the rich-text reader takes besides its own
/// classes.
inline const std::vector<const rt::Class*>& plainValueClasses() {
  static const std::vector<const rt::Class*> classes = [] {
    std::vector<const rt::Class*> c = fd::KeyedUnarchiver::propertyListClasses();
    c.insert(c.end(), {fd::Set::classObject(), fd::URL::classObject(), fd::Null::classObject(),
                       fd::ValueBox::classObject()});
    return c;
  }();
  return classes;
}

}  // namespace text::coding
