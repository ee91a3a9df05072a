#pragma once
// The list of a keyed archive as the archiver lays it out for the binary writer, without making
// the dictionaries, arrays and UIDs the list holds: each object's node is kept as the nodes a
// walk from the top meets in it (a container, then its keys and its values, each container's
// own right after it), and the whole list is laid out in node numbers once it is finished.
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "platform/foundation/serialization/PropertyListGraph.h"
#include "platform/foundation/serialization/ScratchPool.h"

namespace fd {

class KeyedArchiveList {
 public:
  using Node = PropertyListGraph::Node;
  using Kind = PropertyListGraph::Kind;

  static Node leaf(const Object* object, Kind kind, bool apart = false) { return {object, 0, 0, kind, apart}; }
  static Node uid(uint64_t number) { return {nullptr, number, 0, PropertyListGraph::UIDKind}; }
  /// A dictionary of `entries` (its keys, then its values, follow) or an array of `count`.
  static Node dictionary(size_t entries) { return {nullptr, 0, static_cast<uint32_t>(2 * entries), PropertyListGraph::DictionaryKind}; }
  static Node array(size_t count) { return {nullptr, 0, static_cast<uint32_t>(count), PropertyListGraph::ArrayKind}; }

  explicit KeyedArchiveList(std::pmr::memory_resource* memory)
      : nodes_(memory), uids_(memory), from_(memory), count_(memory), open_(memory), placedUIDs_(memory) {}

  /// Starts the node of object `uid` (objects come in any order, each once); the nodes added up
  /// to end() are its node as a walk meets them.
  void begin(uint64_t uid) {
    if (uid >= from_.size()) {
      from_.resize(uid + 1, 0);
      count_.resize(uid + 1, 0);
    }
    from_[uid] = nodes_.size();
  }
  void add(const Node& node) {
    nodes_.push_back(node);
    ++laidOut_;
  }
  /// An array of the UIDs `uids`, kept in a table of UIDs rather than as a node each.
  void addUIDs(const uint64_t* uids, size_t count) {
    nodes_.push_back({nullptr, uids_.size(), static_cast<uint32_t>(count), PropertyListGraph::ArrayKind, true});
    uids_.insert(uids_.end(), uids, uids + count);
    laidOut_ += 1 + count;
  }
  void end(uint64_t uid) { count_[uid] = static_cast<uint32_t>(nodes_.size() - from_[uid]); }
  /// Whether object `uid`'s node was kept.
  bool written(uint64_t uid) const { return uid < count_.size() && count_[uid] != 0; }

  /// How far the list went; rollBack() forgets what was kept after it.
  struct Mark {
    size_t nodes, uids, laidOut;
  };
  Mark mark() const { return {nodes_.size(), uids_.size(), laidOut_}; }
  /// Forgets the nodes kept since `mark`, which were those of objects `objects` on.
  void rollBack(const Mark& mark, uint64_t objects) {
    nodes_.resize(mark.nodes);
    uids_.resize(mark.uids);
    laidOut_ = mark.laidOut;
    if (from_.size() > objects) {
      from_.resize(objects);
      count_.resize(objects);
    }
  }

  /// `head` (nodes that lead to the list of objects, the array of `objects` last), then the node of
  /// each object 0 to `objects` - 1, as node numbers (top first) and containers' children; a
  /// leaf met again may be named by the node it was first placed as. `nodes` and `children` are
  /// sized once, for every node kept.
  void layOut(const std::vector<Node>& head, uint64_t objects, std::pmr::vector<Node>& nodes,
              std::pmr::vector<uint32_t>& children);

  /// Forgets every node.
  void empty() {
    laidOut_ = 0;
    detail::emptyKeepingRoom(nodes_);
    detail::emptyKeepingRoom(uids_);
    detail::emptyKeepingRoom(from_);
    detail::emptyKeepingRoom(count_);
    detail::emptyKeepingRoom(open_);
    detail::emptyKeepingRoom(placedUIDs_);
  }

 private:
  struct Open {
    uint32_t node;
    uint32_t filled;
  };
  // An array of UIDs kept in uids_ is marked apart (no container is), its first UID's place
  // in `first`.
  std::pmr::vector<Node> nodes_;
  std::pmr::vector<uint64_t> uids_;
  size_t laidOut_ = 0;                // nodes once the arrays of UIDs are laid out
  std::pmr::vector<uint64_t> from_;   // by UID
  std::pmr::vector<uint32_t> count_;  // by UID
  std::pmr::vector<Open> open_;       // containers laid out whose children are still coming
  std::pmr::vector<uint32_t> placedUIDs_;  // by UID: the node its UID leaf was placed as, plus one
};

}  // namespace fd
