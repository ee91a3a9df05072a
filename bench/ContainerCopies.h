#pragma once
// Copies after removals. A mutable set, dictionary or thread-safe dictionary of 10^3, 10^5 or
// 10^6 strings with 26%, 30% or 49% of them removed, at random or in runs, against a twin filled
// afresh with the keys left in their order, in the same process: a copy should cost what the
// twin's copy costs, whatever the history. The rows: copy() (and mutableCopy()) taken again and
// again with nothing changed between, each let go as the next is taken; the heap that 100 copies
// alive at once hold beside their original; and a copy followed by one change to the original (a
// key added, or one removed), the first change after a copy, on containers made for it; and, at
// 10^5 and 10^6 with none, 10% or 30% removed at random, a copy followed by a key added and one
// removed, again and again, each cycle's change finding the few holes the cycles before left. Thread
// CPU time, the two sides taking turns at going first, medians of five runs (three at 10^6);
// every copy's count, keys and values, and the changed original's count, checked against the
// keys left. BM_Copies/<kind>/<reading>/<shape>/<N>. Only what every tree since the containers'
// tables were shared offers is called, so that copies_beside.sh can run these rows on an older one.
namespace copies {

/// Registers the rows with the benchmark library: 'BM_Copies/' runs them all,
/// 'BM_Copies/.*/(1000|100000)/' leaves out 10^6.
void registerRows();
/// The closing lines: each row that ran (or could not be measured) against its goal.
void printRows();

}  // namespace copies
