#include "platform/foundation/values/LiveTally.h"

namespace fd::detail {

void LiveTally::start(size_t extent) {
  kept_ = true;
  blocks_.assign((extent + kBlock - 1) / kBlock, static_cast<uint8_t>(kBlock));
  spans_.assign((extent + kSpan - 1) / kSpan, static_cast<uint32_t>(kSpan));
  // The last block and span hold only the positions up to the extent.
  if (size_t tail = extent % kBlock) blocks_.back() = static_cast<uint8_t>(tail);
  if (size_t tail = extent % kSpan) spans_.back() = static_cast<uint32_t>(tail);
}

size_t LiveTally::find(const Id* base, const uint8_t* blocks, const uint32_t* spans, size_t i) {
  size_t span = 0;
  while (i >= spans[span]) i -= spans[span++];
  // A span or block with no hole (only one short of the end can hold fewer places) is indexed
  // directly: after a few removals nearly all are.
  size_t block = span * (kSpan / kBlock);
  if (spans[span] == kSpan) {
    block += i / kBlock;
    i %= kBlock;
  } else {
    while (i >= blocks[block]) i -= blocks[block++];
  }
  if (blocks[block] == kBlock) return block * kBlock + i;
  for (size_t p = block * kBlock;; ++p) {
    if (!base[p]) continue;
    if (i == 0) return p;
    --i;
  }
}

}  // namespace fd::detail
