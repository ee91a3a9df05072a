#!/usr/bin/env bash
# writers_beside.sh [BASES] [ROUNDS] [ARG...]: property_list_bench's writer rows (each writer at
# 10, 100 and 1,000 nested entries, in a child process whose allocator was never tuned beside
# one with the thresholds raised) run by this tree and by each of BASES (commits,
# comma-separated; e43f8db by default) in turns for ROUNDS rounds (1 by default), each pinned to
# one core (BENCH_CORE, the last by default), with the ARGs given to all (--writer_rounds=N sets
# the rounds of children within one run, 5 by default). Each base's benchmark is built in a
# scratch work tree of its own with this tree's benchmark source, so all run the very same
# shapes. The rows start with "Writer ".
set -euo pipefail
bases=${1:-e43f8db}
rounds=${2:-1}
shift $(( $# < 2 ? $# : 2 ))
top=$(cd "$(dirname "$0")/.." && pwd)
IFS=, read -r -a baseList <<< "$bases"
scratch=$(mktemp -d /tmp/writers-beside-XXXXXX)
# shellcheck source=bench/beside_trees.sh
source "$top/bench/beside_trees.sh"
trap 'besideCleanup "$scratch" "${baseList[@]}"' EXIT
besideTrees "$scratch" property_list_bench property_list_bench.cpp none "${baseList[@]}"

core=${BENCH_CORE:-$(( $(nproc) - 1 ))}
run() {
  taskset -c "$core" "$1" --writer_rows_only "${@:2}" 2>&1 || echo "(the benchmark program ended with status $?)"
}
besideRounds "$scratch" property_list_bench "$rounds" "$bases" "$@"
