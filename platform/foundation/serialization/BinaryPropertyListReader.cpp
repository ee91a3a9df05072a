#include "platform/foundation/serialization/BinaryPropertyListReader.h"

#include <limits>
#include <vector>

#include "platform/foundation/serialization/BinaryPropertyListLayout.h"
#include "platform/foundation/serialization/BinaryPropertyListShape.h"
#include "platform/foundation/serialization/PropertyListLimits.h"
#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/time/Date.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/DictionaryShapes.h"
#include "platform/foundation/values/Number.h"

namespace fd {

namespace {

class Converter {
 public:
  Converter(BinaryPlistLayout& layout, uint32_t options, bool uidObjects)
      : layout_(layout),
        uidObjects_(uidObjects),
        mutableContainers_(options != PropertyListImmutable),
        mutableLeaves_(options == PropertyListMutableContainersAndLeaves),
        shared_(layout.objectCount()) {}

  // The list passed checkBinaryPlistShape: every reachable object is well formed, acyclic
  // and within the depth, so the walk below cannot fail.
  Id run() {
    const uint64_t top = layout_.topObject();
    BinaryPlistObject object = at(top);
    if (!object.isContainer()) return leaf(top, object);
    stack_.push_back({top, object, {}});
    for (;;) {
      Frame& f = stack_.back();
      if (f.items.size() < f.object.count) {
        const uint64_t i = f.items.size();
        const uint64_t index =
            layout_.ref(f.object, f.object.kind == BinaryPlistObject::Dictionary ? f.object.count + i : i);
        BinaryPlistObject child = at(index);
        if (!child.isContainer()) f.items.push_back(leaf(index, child));
        else if (shared_[index]) f.items.push_back(shared_[index]);
        else stack_.push_back({index, child, {}});  // `f` is not used past this point
        continue;
      }
      Id made = container(f);
      if (!mutableContainers_) shared_[f.index] = made;
      stack_.pop_back();
      if (stack_.empty()) return made;
      stack_.back().items.push_back(std::move(made));
    }
  }

 private:
  struct Frame {
    uint64_t index;
    BinaryPlistObject object;
    std::vector<Id> items;  // elements, or a dictionary's values
  };

  BinaryPlistObject at(uint64_t index) {
    BinaryPlistObject object;
    layout_.object(index, object);
    return object;
  }

  Id container(Frame& f) {
    if (f.object.kind == BinaryPlistObject::Array) {
      if (mutableContainers_) return MutableArray::create(std::move(f.items));
      return Array::create(std::move(f.items));
    }
    // Keys are made once each, so that dictionaries listing the same keys (a writer's records
    // of one kind) share one key table.
    keys_.clear();
    for (uint64_t i = 0; i < f.items.size(); ++i) {
      const uint64_t key = layout_.ref(f.object, i);
      keys_.push_back(immutableLeaf(key, at(key)));
    }
    return shapes_.make(keys_, std::move(f.items), mutableContainers_);
  }

  Id leaf(uint64_t index, const BinaryPlistObject& o) {
    if (mutableLeaves_ && o.isString()) return MutableStringObject::create(text(index, o));
    if (mutableLeaves_ && o.kind == BinaryPlistObject::Data)
      return MutableData::create(layout_.bytesAt(o.body), o.count);
    return immutableLeaf(index, o);
  }

  const Id& immutableLeaf(uint64_t index, const BinaryPlistObject& o) {
    Id& made = shared_[index];
    if (!made) made = makeLeaf(o);
    return made;
  }

  String text(uint64_t index, const BinaryPlistObject& o) {
    return static_cast<const StringObject*>(immutableLeaf(index, o).get())->string();
  }

  Id makeLeaf(const BinaryPlistObject& o) {
    switch (o.kind) {
      case BinaryPlistObject::Bool: return Number::numberWithBool(o.size != 0);
      case BinaryPlistObject::Integer: return integer(o);
      case BinaryPlistObject::Real: return Number::numberWithDouble(layout_.realAt(o));
      case BinaryPlistObject::Date: return Date::dateWithTimeIntervalSinceReferenceDate(layout_.realAt(o));
      case BinaryPlistObject::Data: return Data::create(layout_.bytesAt(o.body), o.count);
      case BinaryPlistObject::AsciiString:
        return StringObject::create(
            String(std::string_view(reinterpret_cast<const char*>(layout_.bytesAt(o.body)), o.count)));
      case BinaryPlistObject::Utf16String: {
        std::u16string units(o.count, u'\0');
        const uint8_t* p = layout_.bytesAt(o.body);
        for (uint64_t u = 0; u < o.count; ++u) units[u] = static_cast<char16_t>((p[2 * u] << 8) | p[2 * u + 1]);
        return StringObject::create(String(std::u16string_view(units)));
      }
      case BinaryPlistObject::Uid: {
        const uint64_t uid = layout_.unsignedAt(o.body, o.size);
        if (uidObjects_) return PropertyListUID::create(uid);
        // Archives reference objects by UID; shown the way their XML form spells them.
        return Dictionary::withStrings({{"CF$UID", Number::numberWithUnsignedLongLong(uid)}});
      }
      case BinaryPlistObject::Array:
      case BinaryPlistObject::Dictionary: break;
    }
    return nullptr;
  }

  // Integers of up to eight bytes are signed; sixteen bytes hold the unsigned ones above
  // INT64_MAX, or a sign-extended negative number.
  Id integer(const BinaryPlistObject& o) {
    if (o.size < 16) {
      const uint64_t v = layout_.unsignedAt(o.body, o.size);
      return Number::numberWithLongLong(static_cast<int64_t>(v));
    }
    const uint64_t high = layout_.unsignedAt(o.body, 8), low = layout_.unsignedAt(o.body + 8, 8);
    if (high == 0 && low > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return Number::numberWithUnsignedLongLong(low);
    return Number::numberWithLongLong(static_cast<int64_t>(low));
  }

  BinaryPlistLayout& layout_;
  bool uidObjects_;
  bool mutableContainers_;
  bool mutableLeaves_;
  std::vector<Id> shared_;  // immutable objects by number, each made once
  std::vector<Frame> stack_;
  std::vector<Id> keys_;
  detail::DictionaryShapes shapes_;
};

}  // namespace

Id readBinaryPropertyList(const uint8_t* bytes, size_t length, uint32_t options, std::string& problem,
                          bool uidObjects) {
  BinaryPlistLayout layout;
  if (!layout.open(bytes, length)) {
    problem = layout.problem();
    return nullptr;
  }
  // Immutable objects are shared, so only mutable copies can outgrow the list: containers,
  // and with mutable leaves strings (which share their characters until changed) and data.
  // Numbers, dates and booleans stay shared.
  BinaryPlistShapeBounds bounds{plist_limits::kMaxDepth};
  if (options != PropertyListImmutable) bounds.maxNodes = plist_limits::maxCopiedObjects(length);
  if (options == PropertyListMutableContainersAndLeaves) {
    bounds.maxCopiedBytes = plist_limits::maxCopiedBytes(length);
    bounds.copiesData = true;
    bounds.copiedLeaves = BinaryPlistShapeBounds::StringsAndData;
  }
  problem = checkBinaryPlistShape(layout, bounds);
  if (!problem.empty()) return nullptr;
  return Converter(layout, options, uidObjects).run();
}

}  // namespace fd
