#pragma once
// A reference to an object of a keyed archive, as a binary property list stores it. Only the
// archive's own reading and writing see these; other readers show one as the dictionary
// {"CF$UID": number}.
#include <cstdint>

#include "platform/foundation/Types.h"

namespace fd {

class PropertyListUID : public Object {
  RT_CLASS(PropertyListUID, Object)
 public:
  void init(uint64_t value) { value_ = value; }
  static Ref<PropertyListUID> create(uint64_t value) { return rt::make<PropertyListUID>(value); }
  uint64_t value() const { return value_; }

  using Object::isEqual;
  bool isEqual(const Object* other) const override {
    auto uid = dynamic_cast<const PropertyListUID*>(other);
    return uid && uid->value_ == value_;
  }
  size_t hash() const override { return static_cast<size_t>(value_); }

 private:
  uint64_t value_ = 0;
};

}  // namespace fd
