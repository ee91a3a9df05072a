/*
 * Finds which archived objects can reach themselves through their references. referenceGraph
 * builds a compact graph with one vertex per object, then one per distinct dictionary or array
 * reached through them, each vertex's edges stored in one slice of a shared array. numberLoops
 * runs Tarjan's strongly connected parts algorithm over that graph with an explicit stack instead
 * of recursion. It gives each object in a part of more than one vertex that part's number.
 * reversed flips every edge of a finished graph.
 */
#include "platform/foundation/serialization/KeyedArchiveLoops.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/foundation/serialization/PropertyListUID.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"

namespace fd::archive {

ReferenceGraph ReferenceGraph::reversed() const {
  const size_t vertices = starts.size() - 1;
  ReferenceGraph r;
  r.starts.assign(vertices + 1, 0);
  // Counts the edges into each vertex, then turns the counts into start offsets; edges 0→1, 0→2,
  // 1→2 give starts [0,0,1,3].
  for (uint32_t to : edges) ++r.starts[to + 1];
  for (size_t v = 0; v < vertices; ++v) r.starts[v + 1] += r.starts[v];
  r.edges.resize(edges.size());
  // `at` holds each vertex's next free slot; sources are visited in ascending order, so each
  // reversed list stays sorted by source.
  std::vector<uint64_t> at(r.starts.begin(), r.starts.end() - 1);
  for (size_t v = 0; v < vertices; ++v)
    for (uint64_t e = starts[v]; e < starts[v + 1]; ++e) r.edges[at[edges[e]]++] = static_cast<uint32_t>(v);
  return r;
}

ReferenceGraph referenceGraph(const std::vector<const Object*>& objects) {
  const size_t n = objects.size();
  ReferenceGraph g;
  g.starts.reserve(n + 1);
  std::unordered_map<const Object*, uint32_t> vertexOf;
  std::vector<const Object*> nodes;  // the property-list node of each vertex past the objects
  auto vertex = [&](const Object* node) {
    // Keyed by address, so a dictionary or array shared by many objects becomes one vertex,
    // numbered after the n objects.
    auto [at, added] = vertexOf.try_emplace(node, static_cast<uint32_t>(n + nodes.size()));
    if (added) nodes.push_back(node);
    return at->second;
  };
  auto object = [&](const Object* item) {
    auto uid = dynamic_cast<const PropertyListUID*>(item);
    // UID 0 means nil and values at or past n name no object; neither becomes an edge.
    if (uid && uid->value() != 0 && uid->value() < n) g.edges.push_back(static_cast<uint32_t>(uid->value()));
  };
  for (const Object* o : objects) {
    g.starts.push_back(g.edges.size());
    // An object that is not a dictionary gets an empty edge slice.
    if (dynamic_cast<const Dictionary*>(o)) g.edges.push_back(vertex(o));
  }
  // The list of nodes grows while it is walked: a dictionary leads to the lists it holds.
  for (size_t i = 0; i < nodes.size(); ++i) {
    g.starts.push_back(g.edges.size());
    if (auto d = dynamic_cast<const Dictionary*>(nodes[i])) {
      for (const Id& value : d->values()) {
        if (dynamic_cast<const Array*>(value.get())) g.edges.push_back(vertex(value.get()));
        else object(value.get());
      }
    } else {
      // Vertices come only from object dictionaries and array values, so anything not a dictionary
      // here is an array.
      for (const Id& item : static_cast<const Array*>(nodes[i])->objects()) object(item.get());
    }
  }
  // The closing offset makes starts one longer than the vertex count.
  g.starts.push_back(g.edges.size());
  return g;
}

std::vector<uint32_t> numberLoops(const std::vector<const Object*>& objects, uint32_t& loops) {
  const ReferenceGraph g = referenceGraph(objects);
  const size_t vertices = g.starts.size() - 1;
  constexpr uint32_t kUnseen = UINT32_MAX;
  std::vector<uint32_t> index(vertices, kUnseen), low(vertices, 0);
  std::vector<uint32_t> open;  // vertices whose part is not yet known, in the order first seen
  std::vector<bool> isOpen(vertices, false);
  std::vector<std::pair<uint32_t, uint64_t>> walk;  // vertex, next edge
  uint32_t next = 0;
  loops = 0;
  std::vector<uint32_t> loop(objects.size(), kNoLoop);
  for (uint32_t start = 0; start < vertices; ++start) {
    if (index[start] != kUnseen) continue;
    walk.push_back({start, g.starts[start]});
    index[start] = low[start] = next++;
    open.push_back(start);
    isOpen[start] = true;
    while (!walk.empty()) {
      // `e` is a reference, so advancing it saves where this vertex resumes.
      auto& [v, e] = walk.back();
      if (e < g.starts[v + 1]) {
        const uint32_t w = g.edges[e++];
        if (index[w] == kUnseen) {
          index[w] = low[w] = next++;
          open.push_back(w);
          isOpen[w] = true;
          walk.push_back({w, g.starts[w]});
        } else if (isOpen[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const uint32_t done = v;
      walk.pop_back();
      // A finished child passes its low value to its parent before its own part is checked.
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      // A vertex whose low still equals its index is the root of a part made of itself and
      // everything above it on `open`.
      if (low[done] != index[done]) continue;
      // A part of one vertex holds no loop: no vertex leads straight back to itself (an object
      // leads to its dictionary, a dictionary to lists and objects, a list to objects).
      const bool isLoop = open.back() != done;
      for (uint32_t w = kUnseen; w != done;) {
        w = open.back();
        open.pop_back();
        isOpen[w] = false;
        // Array and dictionary vertices leave the stack too, but only objects get loop numbers.
        if (isLoop && w < objects.size()) loop[w] = loops;
      }
      if (isLoop) ++loops;
    }
  }
  return loop;
}

}  // namespace fd::archive
