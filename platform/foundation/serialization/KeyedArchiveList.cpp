#include "platform/foundation/serialization/KeyedArchiveList.h"

#include <array>

namespace fd {

void KeyedArchiveList::layOut(const std::vector<Node>& head, uint64_t objects, std::pmr::vector<Node>& nodes,
                              std::pmr::vector<uint32_t>& children) {
  nodes.clear();
  children.clear();
  open_.clear();
  // Room for every node kept, though a leaf met again is placed once: grown as it fills, the
  // table would take and let go of each size on the way, and end larger than all of them.
  nodes.reserve(head.size() + laidOut_);
  // Every node but the top is one container's child.
  children.reserve(head.size() + laidOut_ - 1);
  // Leaves met again (a UID, a key every object of a class names) are placed once and named by
  // their first node: the writer would merge their equal bytes into one object anyway, so the
  // archive is the same, and its tables hold the distinct leaves rather than every reference.
  // Keys and class names are told apart by a small table of the leaves seen last; a leaf it
  // has forgotten is only placed again.
  placedUIDs_.assign(objects, 0);
  struct Seen {
    const Object* object = nullptr;
    uint32_t node = 0;
    Kind kind = PropertyListGraph::StringKind;
  };
  std::array<Seen, 512> seen{};
  auto attach = [&](uint32_t number) {
    if (open_.empty()) return;
    Open& parent = open_.back();
    children[nodes[parent.node].first + parent.filled++] = number;
  };
  auto closeFilled = [&] {
    while (!open_.empty() && open_.back().filled == nodes[open_.back().node].count) open_.pop_back();
  };
  auto place = [&](const Node& node) {
    const auto number = static_cast<uint32_t>(nodes.size());
    const bool container = node.kind == PropertyListGraph::ArrayKind || node.kind == PropertyListGraph::DictionaryKind;
    if (!container && !node.apart) {
      uint32_t* placed = nullptr;
      if (node.object) {
        const auto address = reinterpret_cast<uintptr_t>(node.object);
        Seen& s = seen[((address >> 4) ^ (address >> 13)) % seen.size()];
        if (s.object == node.object && s.kind == node.kind) placed = &s.node;
        else s = {node.object, number, node.kind};
      } else if (node.kind == PropertyListGraph::UIDKind && node.first < placedUIDs_.size()) {
        uint32_t& p = placedUIDs_[node.first];
        if (p) placed = &p;
        else p = number + 1;
      }
      if (placed) {
        attach(node.object ? *placed : *placed - 1);
        closeFilled();
        return;
      }
    }
    nodes.push_back(node);
    attach(number);
    if (container) {
      nodes.back().first = children.size();
      children.resize(children.size() + node.count);
      if (node.count) open_.push_back({number, 0});
    }
    closeFilled();
  };
  for (const Node& node : head) place(node);
  for (uint64_t object = 0; object < objects; ++object) {
    const Node* from = nodes_.data() + from_[object];
    for (const Node* node = from; node != from + count_[object]; ++node) {
      if (node->kind != PropertyListGraph::ArrayKind || !node->apart) {
        place(*node);
        continue;
      }
      place({nullptr, 0, node->count, PropertyListGraph::ArrayKind});
      for (uint64_t i = node->first; i < node->first + node->count; ++i) place(uid(uids_[i]));
    }
  }
}

}  // namespace fd
