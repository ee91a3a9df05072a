#pragma once
// Bisimilarity of object graphs, the reference archive round trips are checked against: the
// largest relation on the objects reachable from some roots in which related arrays relate
// element by element, related sets (dictionaries) relate each member (entry) of either to one
// of the other, strings relate when equal, and a test's own objects relate as the test says
// (alike to begin with, and what they hold related part by part).
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Set.h"
#include "tests/support/ObjectGraphWalk.h"

namespace testsupport {

class GraphBisimulation {
 public:
  /// What a test says of its own objects; with none, only containers and strings relate.
  struct Objects {
    /// Whether `object` is one of the test's; if so, adds what it holds (in order) to `parts`,
    /// which relate part by part, and what else it reaches to `reached`.
    std::function<bool(const fd::Id& object, std::vector<fd::Id>& parts, std::vector<fd::Id>& reached)> held;
    /// Whether two of the test's objects may relate at all.
    std::function<bool(const fd::Id& a, const fd::Id& b)> alike;
    /// Whether two of them that relate so far still agree, given the relation as it stands.
    std::function<bool(const fd::Id& a, const fd::Id& b, const GraphBisimulation& relation)> agree;
  };

  explicit GraphBisimulation(const std::vector<fd::Id>& roots, Objects objects = {}) : objects_(std::move(objects)) {
    auto more = [this](const fd::Id& o, std::vector<fd::Id>& next) {
      std::vector<fd::Id> parts;
      if (!objects_.held || !objects_.held(o, parts, next)) return false;
      next.insert(next.end(), parts.begin(), parts.end());
      return true;
    };
    for (const fd::Id& root : roots)
      for (const fd::Id& o : reachableObjects(root, more)) add(o);
    const size_t n = nodes_.size();
    same_.assign(n * n, false);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) same_[i * n + j] = alike(i, j);
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
          if (same_[i * n + j] && !holds(i, j)) same_[i * n + j] = false, changed = true;
    }
  }

  bool same(const fd::Id& a, const fd::Id& b) const {
    if (!a || !b) return !a && !b;
    auto ia = index_.find(a.get()), ib = index_.find(b.get());
    if (ia == index_.end() || ib == index_.end()) {
      auto sa = rt::as<fd::StringObject>(a), sb = rt::as<fd::StringObject>(b);
      return sa && sb && sa->string() == sb->string();
    }
    return same_[ia->second * nodes_.size() + ib->second];
  }
  /// Whether some set or dictionary holds two related members or keys: made apart, they came
  /// to be alike afterwards, which equality (deciding by what is held now) cannot tell.
  bool anyTwins() const {
    for (const Node& node : nodes_) {
      if (node.kind != kSet && node.kind != kDictionary) continue;
      for (size_t p = 0; p < node.parts.size(); ++p)
        for (size_t q = p + 1; q < node.parts.size(); ++q)
          if (same(node.parts[p].first, node.parts[q].first)) return true;
    }
    return false;
  }
  bool isContainer(const fd::Id& o) const {
    auto at = index_.find(o.get());
    return at != index_.end() && nodes_[at->second].kind != kOwn;
  }

 private:
  enum Kind { kArray, kSet, kDictionary, kOwn };
  struct Node {
    Kind kind;
    fd::Id object;
    std::vector<std::pair<fd::Id, fd::Id>> parts;  // elements, members, entries; what an own object holds
  };
  void add(const fd::Id& o) {
    if (index_.count(o.get())) return;
    Node node{kArray, o, {}};
    if (auto a = rt::as<fd::Array>(o)) {
      for (const fd::Id& e : a->objects()) node.parts.push_back({e, nullptr});
    } else if (auto s = rt::as<fd::Set>(o)) {
      node.kind = kSet;
      for (const fd::Id& e : s->objects()) node.parts.push_back({e, nullptr});
    } else if (auto d = rt::as<fd::Dictionary>(o)) {
      node.kind = kDictionary;
      for (const fd::Id& k : d->keys()) node.parts.push_back({k, d->objectForKey(k)});
    } else {
      std::vector<fd::Id> held, reached;
      if (!objects_.held || !objects_.held(o, held, reached)) return;
      node.kind = kOwn;
      for (fd::Id& h : held) node.parts.push_back({std::move(h), nullptr});
    }
    index_[o.get()] = nodes_.size();
    nodes_.push_back(std::move(node));
  }
  bool alike(size_t i, size_t j) const {
    const Node &a = nodes_[i], &b = nodes_[j];
    if (a.kind != b.kind || a.parts.size() != b.parts.size()) return false;
    return a.kind != kOwn || !objects_.alike || objects_.alike(a.object, b.object);
  }
  bool partSame(const std::pair<fd::Id, fd::Id>& p, const std::pair<fd::Id, fd::Id>& q) const {
    return same(p.first, q.first) && (!p.second || same(p.second, q.second));
  }
  bool holds(size_t i, size_t j) const {
    const Node &a = nodes_[i], &b = nodes_[j];
    if (a.kind == kArray || a.kind == kOwn) {
      for (size_t k = 0; k < a.parts.size(); ++k)
        if (!partSame(a.parts[k], b.parts[k])) return false;
      return a.kind != kOwn || !objects_.agree || objects_.agree(a.object, b.object, *this);
    }
    auto covered = [&](const Node& x, const Node& y) {
      for (const auto& p : x.parts) {
        bool found = false;
        for (const auto& q : y.parts) found = found || partSame(p, q);
        if (!found) return false;
      }
      return true;
    };
    return covered(a, b) && covered(b, a);
  }

  Objects objects_;
  std::vector<Node> nodes_;
  std::unordered_map<const rt::Object*, size_t> index_;
  std::vector<bool> same_;
};

}  // namespace testsupport
