/*
 * Checks a binary property list with one iterative depth-first walk from its top object, before
 * anything is built from it. ShapeWalk keeps an explicit stack of open containers. For each object
 * it also keeps a state and the height, copied-node count and copied-byte count of its subtree.
 * Once an object is done, those numbers are stored and added again into every later parent that
 * references it. Each reference therefore costs constant work, while the totals still count a
 * shared object once per reference. Reaching an object that is still open means a container holds
 * itself.
 */
#include "platform/foundation/serialization/BinaryPropertyListShape.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/foundation/serialization/PropertyListLimits.h"

namespace fd {

bool binaryPlistStringHoldsZero(const BinaryPlistLayout& layout, const BinaryPlistObject& o) {
  const uint8_t* p = layout.bytesAt(o.body);
  // ASCII strings hold one byte per character, so any zero byte counts; UTF-16 units are two
  // big-endian bytes, and a unit is zero only when both bytes are.
  if (o.kind == BinaryPlistObject::AsciiString) return std::memchr(p, 0, o.count) != nullptr;
  for (uint64_t u = 0; u < o.count; ++u)
    if (p[2 * u] == 0 && p[2 * u + 1] == 0) return true;
  return false;
}

namespace {

class ShapeWalk {
 public:
  ShapeWalk(BinaryPlistLayout& layout, const BinaryPlistShapeBounds& bounds)
      : layout_(layout),
        bounds_(bounds),
        state_(layout.objectCount(), New),
        height_(layout.objectCount(), 0),
        nodes_(layout.objectCount(), 0),
        bytes_(layout.objectCount(), 0) {}

  std::string run() {
    if (!reach(layout_.topObject(), false)) return problem_;
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.next < f.object.refCount()) {
        // A dictionary's first `count` references are its keys and the rest its values; only keys
        // get the key checks.
        const bool asKey = f.object.kind == BinaryPlistObject::Dictionary && f.next < f.object.count;
        // `next` is advanced before reach(), which may push a frame and move the storage `f`
        // refers to; `f` is not touched after that call.
        const uint64_t child = layout_.ref(f.object, f.next++);
        if (!reach(child, asKey)) return problem_;
        continue;
      }
      // Copied before pop_back() destroys the frame, then stored so that later references fold
      // these totals without walking the container again.
      const Frame done = f;
      stack_.pop_back();
      state_[done.index] = Done;
      height_[done.index] = done.height;
      nodes_[done.index] = done.nodes;
      bytes_[done.index] = done.bytes;
      if (!fold(done.height, done.nodes, done.bytes)) return problem_;
    }
    return {};
  }

 private:
  // The low two bits hold New, Open or Done; KeyChecked is a separate bit kept through every state
  // change, so an object used as a key many times is checked once.
  enum State : uint8_t { New = 0, Open = 1, Done = 2, KeyChecked = 4 };
  struct Frame {
    uint64_t index;
    BinaryPlistObject object;
    uint64_t next;
    uint32_t height;  // of the children seen so far, plus one
    uint64_t nodes;   // of the tree copied out, and bytes of contents copied in it
    uint64_t bytes;
  };

  bool fail(std::string why) {
    problem_ = std::move(why);
    return false;
  }
  bool tooDeep() { return fail("Too many nested arrays or dictionaries"); }

  // The object `index`, referenced from the top of the stack (or the top object itself):
  // a leaf or a finished container is folded into its parent, a new container is entered.
  bool reach(uint64_t index, bool asKey) {
    if (index >= layout_.objectCount()) return fail("Malformed binary property list: reference out of range");
    const unsigned depth = static_cast<unsigned>(stack_.size());
    const uint8_t state = state_[index] & 3;
    if (state == Open) return fail("Malformed binary property list: a container holds itself");
    BinaryPlistObject object;
    // A done object is loaded again only when it is first reached as a key, for example a string
    // met earlier as an array element.
    if (state == New || (asKey && !(state_[index] & KeyChecked))) {
      if (!layout_.object(index, object)) return fail(layout_.problem());
      if (asKey) {
        if (!object.isString()) return fail("Dictionary key is not a string");
        if (binaryPlistStringHoldsZero(layout_, object)) return fail("Dictionary key holds a zero character");
        state_[index] |= KeyChecked;
      }
    }
    if (state == Done) {
      // A finished subtree reached at depth d puts its deepest part at d plus its height, so the
      // limit is checked without walking it again: a container of leaves has height 1, and one
      // holding that container has height 2.
      if (depth + height_[index] > bounds_.maxDepth) return tooDeep();
      return fold(height_[index], nodes_[index], bytes_[index]);
    }
    if (depth > bounds_.maxDepth) return tooDeep();
    if (object.isContainer()) {
      state_[index] = static_cast<uint8_t>((state_[index] & KeyChecked) | Open);
      // The new frame counts the container itself as one copied node; its height and bytes grow
      // only as its children fold in.
      stack_.push_back({index, object, 0, 0, 1, 0});
      return true;
    }
    state_[index] = static_cast<uint8_t>((state_[index] & KeyChecked) | Done);
    const bool copiedObject = bounds_.copiedLeaves == BinaryPlistShapeBounds::StringsAndData &&
                              (object.isString() || object.kind == BinaryPlistObject::Data);
    nodes_[index] = copiedObject ? 1 : 0;
    const bool copied = object.kind == BinaryPlistObject::Data ? bounds_.copiesData
                                                               : object.isString() && bounds_.copiesStrings;
    bytes_[index] = copied ? object.payloadBytes() : 0;
    return fold(0, nodes_[index], bytes_[index]);
  }

  bool fold(uint32_t height, uint64_t nodes, uint64_t bytes) {
    // With the stack empty these are the whole list's totals; otherwise the parent's running
    // totals are tested, so a limit trips as soon as a partial tree passes it.
    uint64_t totalNodes = nodes, totalBytes = bytes;
    if (!stack_.empty()) {
      Frame& parent = stack_.back();
      parent.height = std::max(parent.height, height + 1);
      totalNodes = parent.nodes = plist_limits::saturatingAdd(parent.nodes, nodes);
      totalBytes = parent.bytes = plist_limits::saturatingAdd(parent.bytes, bytes);
    }
    if (totalNodes > bounds_.maxNodes)
      return fail("Property list shares its objects so often that copying them would make more than " +
                  std::to_string(bounds_.maxNodes) + " objects");
    if (totalBytes > bounds_.maxCopiedBytes)
      return fail("Property list shares its objects so often that copying them would take more than " +
                  std::to_string(bounds_.maxCopiedBytes) + " bytes");
    return true;
  }

  BinaryPlistLayout& layout_;
  const BinaryPlistShapeBounds& bounds_;
  std::vector<uint8_t> state_;
  std::vector<uint32_t> height_;
  std::vector<uint64_t> nodes_;
  std::vector<uint64_t> bytes_;
  std::vector<Frame> stack_;
  std::string problem_;
};

}  // namespace

std::string checkBinaryPlistShape(BinaryPlistLayout& layout, const BinaryPlistShapeBounds& bounds) {
  return ShapeWalk(layout, bounds).run();
}

}  // namespace fd
