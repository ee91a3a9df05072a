#pragma once
// A copy kept, then a change: what the changed container holds and what the change costs, each row
// in a child process of this program whose allocator was never tuned.
// (a) 100,000 small sets and dictionaries (5, 9 and 17 entries filled one by one, 10 in a
// dictionary made with capacity 64, 17 left from 34 by removing the newest), each copied, the copy
// kept, then one key added or one removed: the heap the copies and changes add, a container, and
// the time a container (the median of five passes of 20,000, all kept).
// (b) 10^5 keys with 50% or 90% removed newest first, oldest first or at random, then 40 cycles of
// a copy (the last ten kept), a key added and one removed: the heap the container and its copies
// hold at the end, and the median cycle's time.
// (c) 10^3 to 10^6 keys with 0, 5, 12, 13, 30 or 49% removed at random, then 16 cycles (8 at 10^6)
// of a copy and a change to the original (a key added and one removed, one added, one removed), or
// of a mutable copy taken and changed (a key added and one removed): the time a cycle, the median
// over as many containers as hold 200,000 keys (five at least; at 10^6, one, the median cycle).
// (d) The same containers after a copy (kept) and one change, a key added or one removed, walked:
// the time a walk, the median of seven runs of walks.
// Times are the thread's processor time, the kernel's part for page faults included; (b) and (c)
// also say the faults a cycle. Only what every tree since the containers' tables were shared offers
// is called, so that copies_beside.sh can run these rows on an older one.
#include <string>

namespace copies {

/// Runs the row `rowText` names in this process (the child's part) and prints its figures.
int runCopyThenChangeChild(const std::string& rowText);
/// Runs each row whose label `filter` (an extended regular expression) finds, each in a child
/// process, and prints a closing line for each ("Copies (a) ...: figures").
void runCopyThenChangeRows(const std::string& filter);

}  // namespace copies
