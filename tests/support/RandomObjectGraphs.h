#pragma once
// Small random object graphs for archive round trips: mutable containers (and a test's own
// objects) made first, so that anything may hold them, immutable containers made from what
// exists by then, then the mutable ones filled and the test's own objects given what they hold.
#include <functional>
#include <random>
#include <vector>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"

namespace testsupport {

struct RandomGraphShape {
  int most = 9;      // objects at most
  int wordOdds = 3;  // one pick in this many is a word rather than an object made
  /// Kinds of the test's own objects, besides the six kinds of containers.
  int ownKinds = 0;
  /// Makes an own object of kind 0 to ownKinds - 1.
  std::function<fd::Id(int kind)> makeOwn;
  /// Gives an own object what it holds, picked by `anything`.
  std::function<void(const fd::Id& own, const std::function<fd::Id()>& anything)> fillOwn;
};

/// A random graph: its first object is the root, and every mutable container and own object
/// made goes into `loose` too (they may form loops the caller breaks).
inline fd::Id randomGraph(std::mt19937& rng, std::vector<fd::Id>& loose, const RandomGraphShape& shape) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int count = 1 + pick(shape.most);
  std::vector<int> kinds;  // 0..2 mutable array, set, dictionary; 3..5 immutable; then own kinds
  std::vector<fd::Id> made;
  for (int i = 0; i < count; ++i) kinds.push_back(pick(6 + shape.ownKinds));
  for (int kind : kinds) {
    fd::Id o;
    if (kind == 0) o = fd::MutableArray::create();
    else if (kind == 1) o = fd::MutableSet::create();
    else if (kind == 2) o = fd::MutableDictionary::create();
    else if (kind >= 6) o = shape.makeOwn(kind - 6);
    made.push_back(o);
    if (o) loose.push_back(o);
  }
  const char* words[] = {"a", "b"};
  auto anything = [&](int below) -> fd::Id {
    std::vector<fd::Id> choices;
    for (int i = 0; i < below; ++i)
      if (made[static_cast<size_t>(i)]) choices.push_back(made[static_cast<size_t>(i)]);
    for (const fd::Id& m : loose) choices.push_back(m);
    if (choices.empty() || pick(shape.wordOdds) == 0) return fd::box(rt::String(words[pick(2)]));
    return choices[static_cast<size_t>(pick(static_cast<int>(choices.size())))];
  };
  for (int i = 0; i < count; ++i) {
    const int kind = kinds[static_cast<size_t>(i)];
    if (kind < 3 || kind > 5) continue;
    std::vector<fd::Id> parts;
    for (int n = pick(4); n-- > 0;) parts.push_back(anything(i));
    if (kind == 3) {
      made[static_cast<size_t>(i)] = fd::Array::create(parts);
    } else if (kind == 4) {
      made[static_cast<size_t>(i)] = fd::Set::create(parts);
    } else {
      std::vector<fd::Dictionary::Entry> entries;
      for (const fd::Id& p : parts) entries.emplace_back(p, anything(i));
      made[static_cast<size_t>(i)] = fd::Dictionary::create(std::move(entries));
    }
  }
  for (int i = 0; i < count; ++i) {
    const fd::Id& m = made[static_cast<size_t>(i)];
    if (kinds[static_cast<size_t>(i)] >= 6) {
      shape.fillOwn(m, [&] { return anything(count); });
      continue;
    }
    for (int n = pick(4); n-- > 0;) {
      if (auto a = rt::as<fd::MutableArray>(m)) a->addObject(anything(count));
      else if (auto s = rt::as<fd::MutableSet>(m)) s->addObject(anything(count));
      else if (auto d = rt::as<fd::MutableDictionary>(m)) d->setObjectForKey(anything(count), anything(count));
    }
  }
  return made[0];
}

}  // namespace testsupport
