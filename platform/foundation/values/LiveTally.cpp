#include "platform/foundation/values/LiveTally.h"

namespace fd::detail {

namespace {

// Fills `tallies` with `whole` for each full stretch and what is left for the last.
template <class T> void fill(std::vector<T>& tallies, size_t extent, size_t stretch) {
  tallies.assign((extent + stretch - 1) / stretch, static_cast<T>(stretch));
  if (size_t tail = extent % stretch) tallies.back() = static_cast<T>(tail);
}

}  // namespace

void LiveTally::start(size_t extent) {
  kept_ = true;
  fill(blocks_, extent, kBlock);
  fill(groups_, extent, kGroup);
  fill(spans_, extent, kSpan);
}

size_t LiveTally::find(const Id* base, const View& tallies, size_t i) {
  size_t span = 0;
  while (i >= tallies.spans[span]) i -= tallies.spans[span++];
  // A stretch with no hole (only the last can hold fewer places than it spans) is indexed
  // directly: after a few removals nearly all are.
  size_t group = span * (kSpan / kGroup);
  if (tallies.spans[span] == kSpan) {
    group += i / kGroup;
    i %= kGroup;
  } else {
    while (i >= tallies.groups[group]) i -= tallies.groups[group++];
  }
  size_t block = group * (kGroup / kBlock);
  if (tallies.groups[group] == kGroup) {
    block += i / kBlock;
    i %= kBlock;
  } else {
    while (i >= tallies.blocks[block]) i -= tallies.blocks[block++];
  }
  if (tallies.blocks[block] == kBlock) return block * kBlock + i;
  for (size_t p = block * kBlock;; ++p) {
    if (!base[p]) continue;
    if (i == 0) return p;
    --i;
  }
}

}  // namespace fd::detail
