#include "platform/foundation/serialization/ArchiveGraphDepth.h"

#include <algorithm>
#include <limits>

namespace fd::detail {

uint64_t loopedContainerDepth(const std::vector<bool>& container, const std::vector<std::pair<uint32_t, uint32_t>>& edges) {
  const size_t n = container.size();
  // Adjacency of the containers, as offsets into one list.
  std::vector<uint32_t> start(n + 1, 0), next;
  for (const auto& [from, to] : edges)
    if (from < n && to < n && container[from] && container[to]) ++start[from + 1];
  for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  next.resize(start[n]);
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [from, to] : edges)
      if (from < n && to < n && container[from] && container[to]) next[fill[from]++] = to;
  }

  // Strongly connected components (Tarjan, with an explicit stack), found in reverse
  // topological order: every component a component reaches is finished before it.
  constexpr uint32_t kUnseen = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> index(n, kUnseen), low(n, 0), component(n, kUnseen);
  std::vector<uint32_t> members;  // the Tarjan stack
  std::vector<uint64_t> longest;  // by component: the longest path starting in it
  struct Frame {
    uint32_t node;
    uint32_t edge;
  };
  std::vector<Frame> walk;
  uint32_t counter = 0;
  for (uint32_t root = 0; root < n; ++root) {
    if (!container[root] || index[root] != kUnseen) continue;
    walk.push_back({root, start[root]});
    index[root] = low[root] = counter++;
    members.push_back(root);
    while (!walk.empty()) {
      Frame& f = walk.back();
      if (f.edge < start[f.node + 1]) {
        const uint32_t to = next[f.edge++];
        if (index[to] == kUnseen) {
          index[to] = low[to] = counter++;
          members.push_back(to);
          walk.push_back({to, start[to]});
        } else if (component[to] == kUnseen) {
          low[f.node] = std::min(low[f.node], index[to]);
        }
        continue;
      }
      const uint32_t node = f.node;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().node] = std::min(low[walk.back().node], low[node]);
      if (low[node] != index[node]) continue;
      // `node` roots a component: its members are on the stack above it.
      const auto id = static_cast<uint32_t>(longest.size());
      size_t size = 0;
      auto first = members.end();
      do {
        --first;
        component[*first] = id;
        ++size;
      } while (*first != node);
      uint64_t below = 0;
      for (auto it = first; it != members.end(); ++it)
        for (uint32_t e = start[*it]; e < start[*it + 1]; ++e)
          if (component[next[e]] != id) below = std::max(below, longest[component[next[e]]]);
      members.erase(first, members.end());
      // A path through the component meets each of its members at most once.
      longest.push_back(below + size);
    }
  }
  uint64_t deepest = 0;
  for (uint64_t l : longest) deepest = std::max(deepest, l);
  return deepest;
}

}  // namespace fd::detail
