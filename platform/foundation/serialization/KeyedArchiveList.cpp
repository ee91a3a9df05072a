#include "platform/foundation/serialization/KeyedArchiveList.h"

namespace fd {

void KeyedArchiveList::layOut(const std::vector<Node>& head, uint64_t objects, std::vector<Node>& nodes,
                              std::vector<uint32_t>& children) {
  nodes.clear();
  children.clear();
  open_.clear();
  nodes.reserve(head.size() + laidOut_);
  auto place = [&](const Node& node) {
    const auto number = static_cast<uint32_t>(nodes.size());
    Node& placed = nodes.emplace_back(node);
    if (!open_.empty()) {
      Open& parent = open_.back();
      children[nodes[parent.node].first + parent.filled++] = number;
    }
    const bool container = node.kind == PropertyListGraph::ArrayKind || node.kind == PropertyListGraph::DictionaryKind;
    if (container) {
      placed.first = children.size();
      children.resize(children.size() + node.count);
      if (node.count) open_.push_back({number, 0});
    }
    while (!open_.empty() && open_.back().filled == nodes[open_.back().node].count) open_.pop_back();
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
