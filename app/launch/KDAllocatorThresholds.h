#pragma once
// The allocator's thresholds the program runs with, set once at its start before any thread
// is made (they apply to the whole process).

namespace app {

/// Blocks of 1 MB or more get mappings of their own, handed back as they are freed, and a
/// heap keeps up to 2 MB free at its top rather than handing pages back and faulting them in
/// again.
void holdAllocatorThresholds();

}  // namespace app
