#pragma once
// Archives that list every level of a chain of arrays, innermost first, in one flat list, so
// that each level is read one step below the top however deep the graph it makes; and sets of
// members that reach loops of mutable containers and differ only deep inside them.
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/CraftedContainerArchives.h"

namespace testsupport {

/// The archive of `root` from an archiver without a limit on how deeply classes nest.
inline Ref<fd::Data> archivedPastTheBudget(const fd::Id& root) {
  auto archiver = rt::make<fd::KeyedArchiver>(true);
  archiver->setMaximumDepth(std::numeric_limits<unsigned>::max());
  archiver->encodeObject(root, "root");
  archiver->finishEncoding();
  return archiver->encodedData();
}

/// Lets go of chain levels from the top down, so that no release runs down the whole chain.
inline void releaseTopDown(std::vector<fd::Id>& levels) {
  while (!levels.empty()) levels.pop_back();
}

/// `count` arrays, the first holding `bottom` and each next one the one before.
inline std::vector<fd::Id> chainLevels(int count, fd::Id bottom) {
  std::vector<fd::Id> levels;
  levels.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) levels.push_back(fd::Array::create({i ? levels.back() : bottom}));
  return levels;
}

/// A mutable array listing a chain of `levels` arrays innermost first: read back, a graph
/// `levels` + 2 deep (the list, the levels, the string at the bottom).
inline Ref<fd::Data> flatChainArchive(int levels) {
  std::vector<fd::Id> chain = chainLevels(levels, fd::box(rt::String("end")));
  auto list = fd::MutableArray::create(chain);
  Ref<fd::Data> data = archivedPastTheBudget(list);
  list->removeAllObjects();
  releaseTopDown(chain);
  return data;
}

/// Two equal chains of `levels` arrays over a mutable bottom, unequal while `make` puts them
/// in a set (their bottoms differ then) and equal once it has.
template <class Make> Ref<fd::Data> twinChainsArchive(int levels, Make make) {
  auto bottomA = fd::MutableArray::create({fd::box(rt::String("end")), fd::box(rt::String("apart"))});
  auto bottomB = fd::MutableArray::create({fd::box(rt::String("end"))});
  std::vector<fd::Id> a = chainLevels(levels - 1, bottomA), b = chainLevels(levels - 1, bottomB);
  a.insert(a.begin(), bottomA);
  b.insert(b.begin(), bottomB);
  fd::Id root = make(a, b);
  bottomA->removeLastObject();
  Ref<fd::Data> data = archivedPastTheBudget(root);
  root = nullptr;
  releaseTopDown(a);
  releaseTopDown(b);
  return data;
}

/// The tops of two equal chains as the members of one set, every level listed before it in
/// a flat list: read back, two chains `levels` + 1 deep compared in one set.
inline Ref<fd::Data> twinChainsInOneSetArchive(int levels) {
  return twinChainsArchive(levels, [](const std::vector<fd::Id>& a, const std::vector<fd::Id>& b) {
    std::vector<fd::Id> listed(a);
    listed.insert(listed.end(), b.begin(), b.end());
    listed.push_back(fd::Set::create({a.back(), b.back()}));
    return fd::Id(fd::MutableArray::create(std::move(listed)));
  });
}

/// Every level of two equal chains as members of one set, innermost first: read back, a set
/// of `levels` distinct members (each level equal to its twin), `levels` + 2 deep.
inline Ref<fd::Data> everyLevelInOneSetArchive(int levels) {
  return twinChainsArchive(levels, [](const std::vector<fd::Id>& a, const std::vector<fd::Id>& b) {
    std::vector<fd::Id> members;
    for (size_t i = 0; i < a.size(); ++i) members.push_back(a[i]), members.push_back(b[i]);
    return fd::Id(fd::Set::create(std::move(members)));
  });
}

enum class LoopOf { Arrays, Sets, Dictionaries };

/// How the members of `loopMembersArchive` reach their loops.
struct LoopShape {
  LoopOf kind = LoopOf::Arrays;
  int length = 8;
  /// Each member's loop also holds the member before.
  bool chained = false;
  /// Above 0: one loop of arrays shared by every member, reached through this many arrays of
  /// the member's own, the last of which holds the member's string.
  int ownArrays = 0;
};

/// `count` members, each a loop of `shape.length` mutable containers (each holding the next)
/// whose last also holds the member's own string: members that differ only that many levels
/// down, held as `holder` says. Apart at the top while the holder is made, so that making it
/// compares nothing.
inline Ref<fd::Data> loopMembersArchive(HeldIn holder, int count, const LoopShape& shape) {
  auto make = [&]() -> fd::Id {
    if (shape.kind == LoopOf::Sets) return fd::MutableSet::create();
    if (shape.kind == LoopOf::Dictionaries) return fd::MutableDictionary::create();
    return fd::MutableArray::create();
  };
  auto add = [](const fd::Id& container, const fd::Id& value, const char* role) {
    if (auto array = rt::as<fd::MutableArray>(container)) array->addObject(value);
    else if (auto set = rt::as<fd::MutableSet>(container)) set->addObject(value);
    else rt::as<fd::MutableDictionary>(container)->setObjectForKey(value, fd::box(rt::String(role)));
  };
  auto removeApart = [](const fd::Id& container, const fd::Id& apart) {
    if (auto array = rt::as<fd::MutableArray>(container)) array->removeObjectIdenticalTo(apart);
    else if (auto set = rt::as<fd::MutableSet>(container)) set->removeObject(apart);
    else rt::as<fd::MutableDictionary>(container)->removeObjectForKey(fd::box(rt::String("apart")));
  };
  std::vector<fd::Id> containers, members, apart;
  auto loop = [&]() {
    const size_t first = containers.size();
    for (int i = 0; i < shape.length; ++i) containers.push_back(make());
    for (int i = 0; i < shape.length; ++i) add(containers[first + i], containers[first + (i + 1) % shape.length], "next");
    return first;
  };
  const size_t shared = shape.ownArrays > 0 ? loop() : 0;
  for (int m = 0; m < count; ++m) {
    fd::Id own = fd::box(rt::String::format("member %d", m));
    fd::Id top;
    if (shape.ownArrays > 0) {
      fd::Id below = containers[shared];
      for (int i = 0; i < shape.ownArrays; ++i) {
        auto level = fd::MutableArray::create({below});
        if (i == 0) level->addObject(own);
        containers.push_back(level);
        below = level;
      }
      top = below;
    } else {
      const size_t first = loop();
      add(containers.back(), own, "own");
      if (shape.chained && m) add(containers.back(), members.back(), "before");
      top = containers[first];
    }
    apart.push_back(fd::Number::numberWithInt(m));
    add(top, apart.back(), "apart");
    members.push_back(top);
  }
  fd::Id held = holding(holder, members);
  for (size_t m = 0; m < members.size(); ++m) removeApart(members[m], apart[m]);
  Ref<fd::Data> data = archivedPastTheBudget(held);
  for (const fd::Id& c : containers) {
    if (auto array = rt::as<fd::MutableArray>(c)) array->removeAllObjects();
    else if (auto set = rt::as<fd::MutableSet>(c)) set->removeAllObjects();
    else rt::as<fd::MutableDictionary>(c)->removeAllObjects();
  }
  return data;
}

}  // namespace testsupport
