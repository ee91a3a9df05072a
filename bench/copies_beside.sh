#!/usr/bin/env bash
# copies_beside.sh [BASES] [ROUNDS] [FILTER] [ARG...]: the copy rows of foundation_containers_bench
# (container_copies_bench: a copy of a set or dictionary after removals against the same keys made
# afresh, its time, what 100 copies hold, a change after it) that FILTER names (by default all but
# 10^6: 'BM_Copies/.*/(1000|100000)/'), run by this tree and by each of BASES (commits,
# comma-separated; e43f8db by default) in turns for ROUNDS rounds (1 by default), pinned to one core
# (BENCH_CORE, the last by default), with the ARGs given to all. Each base is built in a scratch work
# tree of its own with this tree's benchmark source, so all run the very same shapes. The programs
# run with the allocator as the environment leaves it (untuned unless GLIBC_TUNABLES says
# otherwise). The closing lines of each run start with "Copies ".
# With --copy_change_rows[=REGEX] among the ARGs, the rows of a change after a copy
# (CopyThenChange.h) run instead, those whose label REGEX finds (an extended regular expression:
# '\((a|b)\)' the small containers and the cycles after removals, ' 10\^6' the largest; all by
# default), each in a child process whose allocator was never tuned, FILTER unused; BASES then
# defaults to 0578790,e43f8db, and a table ends the output: each row's medians over the rounds on
# each commit, and whether each commit after the first two meets the row's goal: (a) bytes within
# 1.1x and time within 1.15x of the first base's, (b) memory held within 1.1x of the first base's
# plus 1 MB and time within 1.15x, (c) within 1.15x of the faster of the first two bases, (d) within
# 1.5x of the faster; with the largest spread of the row's rounds on any commit ((largest -
# smallest) / median).
set -euo pipefail
changeRows=no
for arg in "$@"; do
  if [[ $arg == --copy_change_rows* ]]; then changeRows=yes; fi
done
defaultBases=e43f8db
if [ $changeRows = yes ]; then defaultBases=0578790,e43f8db; fi
bases=${1:-$defaultBases}
rounds=${2:-1}
filter=${3:-'BM_Copies/.*/(1000|100000)/'}
shift $(( $# < 3 ? $# : 3 ))
top=$(cd "$(dirname "$0")/.." && pwd)
IFS=, read -r -a baseList <<< "$bases"
scratch=$(mktemp -d /tmp/copies-beside-XXXXXX)
# shellcheck source=bench/beside_trees.sh
source "$top/bench/beside_trees.sh"
trap 'besideCleanup "$scratch" "${baseList[@]}"' EXIT
besideTrees "$scratch" container_copies_bench container_copies_bench.cpp rows "${baseList[@]}"

core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
run() {
  taskset -c "$core" "$1" --benchmark_filter="$filter" "${@:2}" 2>&1 | { grep -E '^Copies ' || true; } ||
    echo "(the benchmark program ended with status $?)"
}
if [ $changeRows = no ]; then
  besideRounds "$scratch" container_copies_bench "$rounds" "$bases" "$@"
  exit 0
fi
besideRounds "$scratch" container_copies_bench "$rounds" "$bases" "$@" | tee "$scratch/output"
echo
echo "== Medians of $rounds round(s) a commit; (a) bytes a container and us a container, (b) MB held and us a"\
  "cycle, (c) us a cycle, (d) us a walk; each commit after the first two against the goal"
awk -f "$top/bench/beside_rows.awk" -f /dev/stdin "$scratch/output" <<'AWK'
  # The spread of the rounds of a row on one commit: (largest - smallest) / median.
  function spread(list,   n, v, i, lo, hi, m) {
    n = split(list, v, " ")
    lo = hi = v[1] + 0
    for (i = 2; i <= n; i++) { if (v[i] + 0 < lo) lo = v[i] + 0; if (v[i] + 0 > hi) hi = v[i] + 0 }
    m = median(list)
    return m > 0 ? (hi - lo) / m : 0
  }
  /^Copies \([abcd]\) / {
    at = index($0, ":")
    if (!at) next
    keep(substr($0, 8, at - 8), substr($0, at + 1))
  }
  END {
    first = commits[1]; second = commits[2]
    printf "%-46s", "row"
    for (c = 1; c <= ncommits; c++) printf " | %-17s", commits[c]
    printf " | goal, and each commit after the first two\n"
    for (l = 1; l <= nlabels; l++) {
      label = labels[l]
      family = substr(label, 2, 1)
      figures = family == "a" || family == "b" ? 2 : 1
      printf "%-46s", label
      worst = 0
      for (c = 1; c <= ncommits; c++) {
        commit = commits[c]
        if ((label, commit) in note) { cell = note[label, commit] }
        else if ((label, commit, 1) in value) {
          m1[c] = median(value[label, commit, 1])
          s = spread(value[label, commit, 1]); if (s > worst) worst = s
          if (figures == 2) {
            m2[c] = median(value[label, commit, 2])
            s = spread(value[label, commit, 2]); if (s > worst) worst = s
            cell = sprintf(family == "a" ? "%.0f B %.3g us" : "%.2f MB %.4g us", m1[c], m2[c])
          } else cell = sprintf("%.4g us", m1[c])
        } else cell = "-"
        printf " | %-17s", cell
      }
      # The references: the first base for (a) and (b), the faster of the first two for (c) and (d).
      ok = ((label, first, 1) in value) && !((label, first) in note)
      if (family == "c" || family == "d") ok = ok && ((label, second, 1) in value) && !((label, second) in note)
      if (!ok) { printf " | no reference\n"; continue }
      if (family == "a") goal = "bytes 1.1x, time 1.15x " first
      else if (family == "b") goal = "held 1.1x + 1 MB, time 1.15x " first
      else goal = (family == "c" ? "1.15x" : "1.5x") " the faster"
      printf " | %s:", goal
      for (c = 3; c <= ncommits; c++) {
        commit = commits[c]
        if ((label, commit) in note || !((label, commit, 1) in value)) { printf " %s -", commit; continue }
        if (family == "a") {
          r1 = m1[c] / m1[1]; r2 = m2[c] / m2[1]
          met = r1 <= 1.1 && r2 <= 1.15
          printf " %s %.2fx %.2fx %s", commit, r1, r2, met ? "met" : "SHORT"
        } else if (family == "b") {
          r1 = m1[c] / m1[1]; r2 = m2[c] / m2[1]
          met = m1[c] <= 1.1 * m1[1] + 1 && r2 <= 1.15
          printf " %s %.2fx %.2fx %s", commit, r1, r2, met ? "met" : "SHORT"
        } else {
          ref = m1[1] < m1[2] ? m1[1] : m1[2]
          r1 = m1[c] / ref
          met = r1 <= (family == "c" ? 1.15 : 1.5)
          printf " %s %.2fx %s", commit, r1, met ? "met" : "SHORT"
        }
      }
      printf " (spread %.0f%%)\n", 100 * worst
    }
  }
AWK
