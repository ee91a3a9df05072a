#pragma once
// How many keys each stretch of a key table's positions holds, kept while the table has holes,
// so that a reader finds the i-th key without counting every position before it: 64 positions
// to a block, 8 blocks to a group, 8 groups to a span. The writer keeps it in step at a
// constant cost for each key appended or removed; a reader finds the i-th key in a walk over
// the spans, then over at most 8 groups, 8 blocks and 64 positions (none where the block has no
// hole).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/Types.h"

namespace fd::detail {

class LiveTally {
 public:
  static constexpr size_t kBlock = 64;
  static constexpr size_t kGroup = 8 * kBlock;
  static constexpr size_t kSpan = 8 * kGroup;

  /// Where a reader finds the tallies.
  struct View {
    const uint8_t* blocks;
    const uint16_t* groups;
    const uint32_t* spans;
  };

  bool kept() const { return kept_; }
  View view() const { return {blocks_.data(), groups_.data(), spans_.data()}; }
  /// Starts counting a table of `extent` positions, every one holding a key.
  void start(size_t extent);
  void removed(size_t position) {
    --blocks_[position / kBlock];
    --groups_[position / kGroup];
    --spans_[position / kSpan];
  }
  /// A key appended at `position`, the table's extent before it.
  void appended(size_t position) {
    if (position % kBlock == 0) blocks_.push_back(0);
    if (position % kGroup == 0) groups_.push_back(0);
    if (position % kSpan == 0) spans_.push_back(0);
    ++blocks_[position / kBlock];
    ++groups_[position / kGroup];
    ++spans_[position / kSpan];
  }
  /// The table cut back to `extent` positions, those past it holes.
  void truncate(size_t extent) {
    blocks_.resize((extent + kBlock - 1) / kBlock);
    groups_.resize((extent + kGroup - 1) / kGroup);
    spans_.resize((extent + kSpan - 1) / kSpan);
  }
  void stop() {
    if (!kept_) return;
    kept_ = false;
    std::vector<uint8_t>().swap(blocks_);
    std::vector<uint16_t>().swap(groups_);
    std::vector<uint32_t>().swap(spans_);
  }

  /// The position of the `i`-th non-null of `base` (below the count the tallies hold), given the
  /// tallies of its nulls.
  static size_t find(const Id* base, const View& tallies, size_t i);

 private:
  std::vector<uint8_t> blocks_;   // keys in each block
  std::vector<uint16_t> groups_;  // keys in each group
  std::vector<uint32_t> spans_;   // keys in each span
  bool kept_ = false;
};

}  // namespace fd::detail
