#pragma once
// The distinct objects of a value about to be written as a property list, found in one walk
// without recursion and each checked once, however many references reach it.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/serialization/PropertyListSerialization.h"

namespace fd {

class PropertyListGraph {
 public:
  enum Kind : uint8_t { StringKind, NumberKind, DataKind, DateKind, UIDKind, ArrayKind, DictionaryKind };
  struct Node {
    Id object;
    Kind kind;
    std::vector<uint32_t> children;  // node numbers; a dictionary's keys, then its values
  };

  /// False, with problem() set, when `top` holds what `format` cannot: objects of other
  /// classes, non-string keys, keys with a zero character, a container that holds itself,
  /// nesting past the depth limit, or (in XML) characters XML cannot hold and dates outside
  /// the years 0001 to 9999.
  bool build(const Id& top, PropertyListFormat format);

  /// Top first, each object once (identical objects are one node).
  const std::vector<Node>& nodes() const { return nodes_; }
  /// Writing the value out as a tree, where each reference repeats what it reaches: the
  /// nodes and the bytes of contents (strings in UTF-16 units) it holds, saturating.
  uint64_t treeNodes() const { return treeNodes_.empty() ? 0 : treeNodes_[0]; }
  uint64_t treeBytes() const { return treeBytes_.empty() ? 0 : treeBytes_[0]; }
  /// Objects, references and bytes of contents, each object counted once.
  uint64_t graphSize() const { return graphSize_; }
  const std::string& problem() const { return problem_; }

 private:
  struct Frame {
    uint32_t node;
    std::vector<Id> pending;  // children still to reach, in order
    size_t next = 0;
    uint32_t height = 0;
    uint64_t nodes = 1;
    uint64_t bytes = 0;
  };

  bool reach(const Id& object);
  void fold(uint32_t height, uint64_t nodes, uint64_t bytes);
  bool fail(std::string why);
  bool invalid(const std::string& what);

  PropertyListFormat format_ = PropertyListXMLFormat;
  std::vector<Node> nodes_;
  std::vector<uint8_t> open_;
  std::vector<uint32_t> height_;
  std::vector<uint64_t> treeNodes_;
  std::vector<uint64_t> treeBytes_;
  uint64_t graphSize_ = 0;
  std::vector<Frame> stack_;
  std::unordered_map<const Object*, uint32_t> numbers_;
  std::string problem_;
};

}  // namespace fd
