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
set -euo pipefail
bases=${1:-e43f8db}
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
besideRounds "$scratch" container_copies_bench "$rounds" "$bases" "$@"
