#!/usr/bin/env bash
# writers_beside.sh [BASES] [ROUNDS] [ARG...]: property_list_bench's writer rows (each writer at
# 10, 100 and 1,000 nested entries, in a child process whose allocator was never tuned beside
# one with the thresholds raised) run by this tree and by each of BASES (commits,
# comma-separated; e43f8db by default) in turns for ROUNDS rounds (1 by default), each pinned to
# one core (BENCH_CORE, the last by default; any list taskset takes), with the ARGs given to all
# (--writer_rounds=N sets the rounds of children within one run, 5 by default). Each base's
# benchmark is built in a scratch work tree of its own with this tree's benchmark source, so all
# run the very same shapes. The rows start with "Writer ".
# With --memory_rows_only among the ARGs, writers_memory_bench's rows run instead (what threads
# that wrote hold while they wait and once they exit, eight threads writing at once, archive
# peaks, and writing a document again; its --only=TEXT picks rows), beside dd0dd40 and 0578790
# by default, and a table ends the output: each row's first two figures on each commit (the
# median of the rounds; "refused" or "failed" when any round was), and whether each commit after
# the first two bases (any further base is judged too) meets the row's target: Idle rows beside
# the first base (both figures, added while waiting and after exiting, within 1.25x + 16 MB),
# Together beside the first (a document no longer), Archive peak beside the first (within
# 1.1x), Again rows beside the second base when there is one, the first otherwise (writing
# again within 1.1x).
set -euo pipefail
memory=no
for arg in "$@"; do
  if [ "$arg" = --memory_rows_only ]; then memory=yes; fi
done
defaultBase=e43f8db
program=property_list_bench
if [ $memory = yes ]; then
  defaultBase=dd0dd40,0578790
  program=writers_memory_bench
fi
# BASES and ROUNDS may be left out when ARGs follow.
bases=$defaultBase
rounds=1
if [ $# -gt 0 ] && [[ $1 != --* ]]; then bases=$1; shift; fi
if [ $# -gt 0 ] && [[ $1 != --* ]]; then rounds=$1; shift; fi
top=$(cd "$(dirname "$0")/.." && pwd)
IFS=, read -r -a baseList <<< "$bases"
scratch=$(mktemp -d /tmp/writers-beside-XXXXXX)
# shellcheck source=bench/beside_trees.sh
source "$top/bench/beside_trees.sh"
trap 'besideCleanup "$scratch" "${baseList[@]}"' EXIT
besideTrees "$scratch" "$program" "$program.cpp" none "${baseList[@]}"

core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
if [ $memory = no ]; then
  run() {
    taskset -c "$core" "$1" --writer_rows_only "${@:2}" 2>&1 || echo "(the benchmark program ended with status $?)"
  }
  besideRounds "$scratch" property_list_bench "$rounds" "$bases" "$@"
  exit 0
fi

run() {
  local arg
  local -a args=()
  for arg in "${@:2}"; do
    if [ "$arg" != --memory_rows_only ]; then args+=("$arg"); fi
  done
  taskset -c "$core" "$1" "${args[@]}" 2>&1 || echo "(the benchmark program ended with status $?)"
}
besideRounds "$scratch" "$program" "$rounds" "$bases" "$@" | tee "$scratch/output"
echo
echo "== Medians of $rounds round(s). Figures: Idle, MB added while waiting (after exiting); Together, us of"\
  "processor time a document (us wall a document a thread); Archive peak, MB added at the peak (seconds);"\
  "Again, us a write after the first (us, the first)"
awk -v nbases="${#baseList[@]}" -f "$top/bench/beside_rows.awk" -f /dev/stdin "$scratch/output" <<'AWK'
  /^(Idle|Together|Archive peak|Again) / {
    at = index($0, ":")
    if (!at) next
    keep(substr($0, 1, at - 1), substr($0, at + 1))
  }
  END {
    printf "%-52s", "row (first figure, second)"
    for (c = 1; c <= ncommits; c++) printf " | %-30s", commits[c]
    printf "\n"
    for (l = 1; l <= nlabels; l++) {
      label = labels[l]
      reference = (label ~ /^Again/ && nbases > 1) ? 2 : 1
      printf "%-52s", label
      for (c = 1; c <= ncommits; c++) {
        commit = commits[c]
        base = commits[reference]
        if ((label, commit) in note) {
          cell = note[label, commit]
        } else if ((label, commit, 1) in value) {
          first = median(value[label, commit, 1])
          second = ((label, commit, 2) in value) ? median(value[label, commit, 2]) : 0
          cell = sprintf("%.1f (%.1f)", first, second)
          if (c > (nbases > 1 ? 2 : 1) && (label, base, 1) in value && !((label, base) in note)) {
            was = median(value[label, base, 1])
            wasSecond = ((label, base, 2) in value) ? median(value[label, base, 2]) : 0
            if (label ~ /^Idle/) within = first <= 1.25 * was + 16 && second <= 1.25 * wasSecond + 16
            else if (label ~ /^Together/) within = first <= was
            else within = first <= 1.1 * was
            cell = cell (within ? " within" : " BEYOND")
          }
        } else {
          cell = "-"
        }
        printf " | %-30s", cell
      }
      printf "\n"
    }
  }
AWK
