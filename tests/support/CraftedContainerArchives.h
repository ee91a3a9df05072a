#pragma once
// Archives whose sets and dictionaries hold containers that a reader has to hash and compare:
// two separate but equal chains of arrays, each level holding the next one twice, and many
// distinct small arrays. The chains are unequal while the set or dictionary is made (so that
// making it compares nothing) and equal by the time it is archived.
#include <string>
#include <vector>

#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"

namespace testsupport {

enum class HeldIn { Set, MutableSet, Dictionary, MutableDictionary };
inline constexpr HeldIn kEveryHolder[] = {HeldIn::Set, HeldIn::MutableSet, HeldIn::Dictionary,
                                          HeldIn::MutableDictionary};

inline std::string nameOf(HeldIn holder) {
  switch (holder) {
    case HeldIn::Set: return "set";
    case HeldIn::MutableSet: return "mutable set";
    case HeldIn::Dictionary: return "dictionary keys";
    case HeldIn::MutableDictionary: return "mutable dictionary keys";
  }
  return "";
}

/// `members` as a set's members or a dictionary's keys (each key's value a string).
inline fd::Id holding(HeldIn holder, const std::vector<fd::Id>& members) {
  if (holder == HeldIn::Set) return fd::Set::create(members);
  if (holder == HeldIn::MutableSet) return fd::MutableSet::create(members);
  std::vector<fd::Dictionary::Entry> entries;
  for (const fd::Id& m : members) entries.emplace_back(m, fd::box(rt::String("v")));
  if (holder == HeldIn::Dictionary) return fd::Dictionary::create(std::move(entries));
  return fd::MutableDictionary::create(std::move(entries));
}

/// How many members or keys `object` holds; 0 when it is not a set or dictionary.
inline size_t heldCount(const fd::Id& object) {
  if (auto set = rt::as<fd::Set>(object)) return set->count();
  if (auto dictionary = rt::as<fd::Dictionary>(object)) return dictionary->count();
  return 0;
}

/// Whether `object`, a set or dictionary, holds `member` (by value).
inline bool holds(const fd::Id& object, const fd::Id& member) {
  if (auto set = rt::as<fd::Set>(object)) return set->containsObject(member);
  if (auto dictionary = rt::as<fd::Dictionary>(object)) return dictionary->objectForKey(member) != nullptr;
  return false;
}

inline Ref<fd::Data> archived(const fd::Id& root) { return fd::KeyedArchiver::archivedDataWithRootObject(root, true, nullptr); }

/// Two separate chains of `depth` arrays, each level holding the next one twice, held together.
inline Ref<fd::Data> equalChainsArchive(HeldIn holder, int depth) {
  fd::Id first = fd::box(rt::String("end")), second = fd::box(rt::String("end"));
  for (int i = 1; i < depth; ++i) {
    first = fd::Array::create({first, first});
    second = fd::Array::create({second, second});
  }
  auto top = fd::MutableArray::create({first, first, fd::box(rt::String("apart"))});
  fd::Id root = holding(holder, {top, fd::Array::create({second, second})});
  top->removeLastObject();
  return archived(root);
}

enum class ArrayShape { OneElement, Nested, MiddleOfFive, SixDeep };
inline constexpr ArrayShape kEveryArrayShape[] = {ArrayShape::OneElement, ArrayShape::Nested, ArrayShape::MiddleOfFive,
                                                  ArrayShape::SixDeep};

inline std::string nameOf(ArrayShape shape) {
  switch (shape) {
    case ArrayShape::OneElement: return "[i]";
    case ArrayShape::Nested: return "[[i]]";
    case ArrayShape::MiddleOfFive: return "[a, b, i, d, e]";
    case ArrayShape::SixDeep: return "[[[[[[i]]]]]]";
  }
  return "";
}

/// The `i`th array of `shape`: arrays of one shape differ only where the shape puts i.
inline fd::Id distinctArray(ArrayShape shape, int i) {
  fd::Id n = fd::Number::numberWithInt(i);
  switch (shape) {
    case ArrayShape::OneElement: return fd::Array::create({n});
    case ArrayShape::Nested: return fd::Array::create({fd::Array::create({n})});
    case ArrayShape::MiddleOfFive:
      return fd::Array::create({fd::box(rt::String("a")), fd::box(rt::String("b")), n, fd::box(rt::String("d")),
                                fd::box(rt::String("e"))});
    case ArrayShape::SixDeep:
      for (int level = 0; level < 6; ++level) n = fd::Array::create({n});
      return n;
  }
  return nullptr;
}

inline Ref<fd::Data> distinctArraysArchive(HeldIn holder, ArrayShape shape, int count) {
  std::vector<fd::Id> members;
  members.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) members.push_back(distinctArray(shape, i));
  return archived(holding(holder, members));
}

}  // namespace testsupport
