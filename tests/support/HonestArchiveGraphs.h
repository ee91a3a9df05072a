#pragma once
// Ordinary data that links its objects every which way, as a program keeps it: people who
// each know others, lists linked one way and both ways, trees whose children know their
// parent. How deep a walk through one goes depends on where it starts, not on the data.
// Graphs that hold themselves are let go with emptyMutableContainers (EmptyContainers.h).
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"

namespace testsupport {

/// `n` people (mutable dictionaries with a name), each knowing `knows` others picked at random
/// through a mutable array, in one mutable array.
inline Ref<fd::MutableArray> peopleWhoKnowOthers(int n, int knows, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::vector<fd::Id> people;
  people.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    people.push_back(fd::MutableDictionary::create({{fd::box(rt::String("name")), fd::box(rt::String::format("p%d", i))}}));
  for (const fd::Id& p : people) {
    auto known = fd::MutableArray::create();
    for (int k = 0; k < knows; ++k) known->addObject(people[rng() % people.size()]);
    rt::as<fd::MutableDictionary>(p)->setObjectForKey(known, fd::box(rt::String("knows")));
  }
  return fd::MutableArray::create(std::move(people));
}

/// A list of `n` mutable dictionaries, each holding its number and the next (and, linked both
/// ways, the one before); the first is answered.
inline Ref<fd::MutableDictionary> linkedList(int n, bool bothWays) {
  std::vector<Ref<fd::MutableDictionary>> nodes;
  nodes.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    nodes.push_back(fd::MutableDictionary::create({{fd::box(rt::String("n")), fd::Number::numberWithInt(i)}}));
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    nodes[i]->setObjectForKey(nodes[i + 1], fd::box(rt::String("next")));
    if (bothWays) nodes[i + 1]->setObjectForKey(nodes[i], fd::box(rt::String("previous")));
  }
  return nodes.empty() ? nullptr : nodes.front();
}

/// A tree of mutable dictionaries `levels` deep, `fanOut` children a node in a mutable array,
/// each child holding its parent; `nodes` counts them.
inline Ref<fd::MutableDictionary> treeWithParents(int levels, int fanOut, int& nodes, const fd::Id& parent = nullptr) {
  auto node = fd::MutableDictionary::create();
  node->setObjectForKey(fd::Number::numberWithInt(nodes++), fd::box(rt::String("id")));
  if (parent) node->setObjectForKey(parent, fd::box(rt::String("parent")));
  auto children = fd::MutableArray::create();
  if (levels > 1)
    for (int i = 0; i < fanOut; ++i) children->addObject(treeWithParents(levels - 1, fanOut, nodes, node));
  node->setObjectForKey(children, fd::box(rt::String("children")));
  return node;
}

}  // namespace testsupport
