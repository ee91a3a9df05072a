#pragma once
// The distinct objects of a value about to be written as a property list, found in one walk
// without recursion and each checked once, however many references reach it. The graph keeps
// the value and every object it found alive, even if a thread-safe container in it changes.
// Its tables are kept by the process between documents (Scratch).
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/serialization/PropertyListSerialization.h"
#include "platform/foundation/serialization/ScratchPool.h"
#include "platform/foundation/values/ContainerLock.h"
#include "platform/foundation/values/Listing.h"

namespace fd {

class PropertyListGraph {
 public:
  enum Kind : uint8_t {
    StringKind,
    NumberKind,
    DataKind,
    DateKind,
    UIDKind,
    ArrayKind,
    DictionaryKind,
    DecimalNumberKind,  // written as a real
  };
  struct Node {
    const Object* object;  // null for a UID written from its number alone
    uint64_t first;  // where its children start in children(): a dictionary's keys, then its values;
                     // a UID without an object: its number
    uint32_t count;  // children
    Kind kind;
    bool apart = false;  // a leaf written once for itself, never merged with an equal one
  };

  /// False, with problem() set, when `top` holds what `format` cannot: objects of other
  /// classes, non-string keys, keys with a zero character, a container that holds itself,
  /// nesting past the depth limit, or (in XML) characters XML cannot hold and dates outside
  /// the years 0001 to 9999. Call once. Only the binary format numbers the objects (nodes());
  /// XML repeats what each reference reaches and is written from the objects themselves, so a
  /// graph built for it checks and measures them and holds no nodes.
  bool build(const Id& top, PropertyListFormat format);

  /// The value built for.
  const Id& top() const { return top_; }
  /// The kind of an object the graph holds.
  Kind kindOf(const Object& object) const;
  /// What a container the graph holds held when it was walked (a dictionary's keys, or with
  /// `values` its values): a thread-safe container's copy taken then, which may differ from what
  /// it holds now, or the container's own elements. Valid while the graph lives.
  Listing contents(const Object& container, bool values) const;

  /// Top first, each object once (identical objects are one node); binary format only.
  std::span<const Node> nodes() const { return nodes_; }
  /// The node numbers a container's children are.
  const uint32_t* children(const Node& node) const { return children_.data() + node.first; }
  /// Every container's children, one after another.
  std::span<const uint32_t> childTable() const { return children_; }
  /// Writing the value out as a tree, where each reference repeats what it reaches: the
  /// nodes and the bytes of contents (strings in UTF-16 units) it holds, saturating.
  uint64_t treeNodes() const { return measures_.empty() ? 0 : measures_[0].nodes; }  // the top's
  uint64_t treeBytes() const { return measures_.empty() ? 0 : measures_[0].bytes; }
  /// Objects, references and bytes of contents, each object counted once.
  uint64_t graphSize() const { return graphSize_; }
  const std::string& problem() const { return problem_; }

 private:
  // What the tree under a node holds; `open` while the walk is inside it.
  struct Measure {
    uint64_t nodes = 1;
    uint64_t bytes = 0;
    uint32_t height = 0;
    bool open = false;
  };
  static constexpr uint32_t kNoMeasure = UINT32_MAX;
  // A container being walked: its children come from `first` (a dictionary's keys, or an
  // array's elements), then `second` (a dictionary's values). `measure`: where its tree's
  // measure goes when it is looked up again, or kNoMeasure.
  struct Frame {
    Frame(const Object* o, uint32_t n, uint32_t m, Listing a, Listing b)
        : object(o), node(n), measure(m), first(std::move(a)), second(std::move(b)),
          total(first.size() + second.size()), at(first.begin()) {}
    /// Moves `at`, at child `next`, on to the next child (into `second` past `first`).
    void advance() {
      if (next + 1 < total) {
        if (next + 1 == first.size()) at = second.begin();
        else ++at;
      }
      ++next;
    }
    const Object* object;
    uint32_t node;
    uint32_t measure;
    Listing first;
    Listing second;
    size_t total;
    size_t next = 0;  // the child `at` reads
    Listing::const_iterator at;
    Measure tree;
  };
  struct Slot {
    const Object* object = nullptr;
    uint32_t node = 0;
    uint32_t measure = 0;  // in measures_
  };

  /// `shared`: the object may be held by more than the reference it was reached by.
  bool reach(const Object* object, uint64_t slot, bool shared);
  /// reach() of an array or dictionary: its listings checked and opened as a frame.
  bool open(const Object* object, uint64_t slot, Slot* found, int8_t kind);
  /// Numbers the object reached (with `refs` references from it), remembers the measure of one
  /// that may be reached again, and counts it in the graph's size.
  bool enter(const Object* object, uint64_t slot, Slot* found, int8_t kind, size_t refs, const Measure& measure);
  void close();
  /// Asks for a child a few ahead of the one being reached, and for its slot.
  void lookAhead(const Id& later);
  void fold(const Measure& child);
  // The object's Kind, or -1 for a class no property list holds; told apart once per class.
  int8_t classify(const Object& object);
  // The slot holding `object`, or the empty one where it would go.
  Slot& slotOf(const Object* object);
  void remember(Slot& empty, const Object* object, uint32_t node, uint32_t measure);
  bool fail(std::string why);
  bool invalid(const std::string& what);

  struct Tables {
    explicit Tables(std::pmr::memory_resource* memory)
        : nodes(memory), children(memory), measures(memory), stack(memory), slots(memory), spareSlots(memory) {}
    std::pmr::vector<Node> nodes;
    std::pmr::vector<uint32_t> children;
    std::pmr::vector<Measure> measures;
    std::pmr::vector<Frame> stack;
    std::pmr::vector<Slot> slots, spareSlots;
    void empty() {
      detail::emptyKeepingRoom(nodes);
      detail::emptyKeepingRoom(children);
      detail::emptyKeepingRoom(measures);
      detail::emptyKeepingRoom(stack);
      detail::emptyKeepingRoom(slots);
      detail::emptyKeepingRoom(spareSlots);
    }
  };
  detail::Scratch<Tables> tables_;

  Id top_;
  PropertyListFormat format_ = PropertyListXMLFormat;
  bool numbered_ = false;
  std::pmr::vector<Node>& nodes_ = tables_->nodes;
  std::pmr::vector<uint32_t>& children_ = tables_->children;
  std::pmr::vector<Measure>& measures_ = tables_->measures;  // of the objects held more than once, the top first
  uint64_t graphSize_ = 0;
  std::pmr::vector<Frame>& stack_ = tables_->stack;
  // What the thread-safe containers held when walked (their keys or elements, then their values).
  std::unordered_map<const Object*, std::pair<Listing, Listing>> copies_;
  // Node numbers by identity: open addressing, at most half full; the table before it last grew.
  std::pmr::vector<Slot>& slots_ = tables_->slots;
  std::pmr::vector<Slot>& spareSlots_ = tables_->spareSlots;
  size_t used_ = 0;
  // The kinds of the classes met so far, so each class is told apart once.
  std::vector<std::pair<const std::type_info*, int8_t>> kinds_;
  std::string problem_;
};

}  // namespace fd
