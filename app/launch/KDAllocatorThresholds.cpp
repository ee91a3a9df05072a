#include "app/launch/KDAllocatorThresholds.h"

#include <malloc.h>

namespace app {

void holdAllocatorThresholds() {
  // Picture answers and their decodes are large blocks that live briefly, on many threads. The
  // allocator's default raises its threshold for mapping a block of its own each time such a
  // block is freed, after which blocks of that size come from the threads' heaps and stay with
  // the process once freed: a tour with a 20 MB picture everywhere then peaked at 1.85 GB,
  // against 0.9 GB with the threshold held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Holding that threshold also holds the free space a heap keeps at its top at 128 KB, where
  // the default would have raised it with the other to twice as much. Text shaped again and
  // again on the main thread (the labels of a list measure their titles on every layout) then
  // gave its buffers' pages back and faulted them in anew each time: titles of 20,000 combining
  // marks stalled the supplement tab three times as long. Twice the mapping threshold, as the
  // default pairs them, keeps those pages and no picture-sized block.
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
}

}  // namespace app
