#!/usr/bin/env bash
# containers_beside.sh [BASES] [ROUNDS] [FILTER] [ARG...]: foundation_containers_bench's benchmarks
# that FILTER names (by default the removal of every other key from a set and a dictionary of
# 10,000 to 40,000 strings), run by this tree and by each of BASES (commits, comma-separated, as
# 4af56be,905989d; 905989d by default) in turns for ROUNDS rounds (1 by default), each pinned to
# one core, with the ARGs given to all. Each base's containers are built in a scratch work tree
# of its own with this tree's benchmark source, so all run the very same shapes. The shapes of
# several readers at once (BM_ConcurrentReaders, BM_ParkedReaders) run their threads in child
# processes on five other cores, the same for every tree, as do the four threads of the history
# rows (CONCURRENT_CORES, as taskset takes them, chooses others; BENCH_CORE moves the one-core
# runs). A base whose removals cost the
# container's size takes minutes past 40,000 keys; filters for each family:
#   'BM_StopEarlyAfterRemoval/.*/10000/'   readers that stop early, 10^4 keys (10^5: /100000/)
#   'BM_ReadAfterRemoval/'                 readers after none, one or half removed
#   'BM_ConcurrentReaders/'                four readers and a writer (--concurrent_seconds=S)
#   'BM_ParkedReaders/'                    readers let go together (--parked_rounds, --parked_seconds)
#   'BM_History/.*/none/'                  readers of a container with none removed, beside a fresh twin
#                                          ('BM_History/' all six histories; '/(1000|100000)/' no 10^6)
#   'BM_StopEarlyAfterRemoval/dictionary.*/random' a dictionary's enumeration stopped at once
# The closing lines of the history rows start with "History ", their table rows with "BM_History/".
set -euo pipefail
bases=${1:-905989d}
rounds=${2:-1}
filter=${3:-'BM_EveryOther/.*/(10000|20000|40000)/'}
shift $(( $# < 3 ? $# : 3 ))
top=$(cd "$(dirname "$0")/.." && pwd)
IFS=, read -r -a baseList <<< "$bases"
scratch=$(mktemp -d /tmp/containers-beside-XXXXXX)
# shellcheck source=bench/beside_trees.sh
source "$top/bench/beside_trees.sh"
trap 'besideCleanup "$scratch" "${baseList[@]}"' EXIT
besideTrees "$scratch" foundation_containers_bench foundation_containers_bench.cpp rows "${baseList[@]}"

cpus=$(nproc)
core=${BENCH_CORE:-$(( cpus - 1 ))}
if [ -n "${CONCURRENT_CORES:-}" ]; then
  cores=$CONCURRENT_CORES
elif (( cpus >= 7 )); then
  cores="$(( cpus - 6 ))-$(( cpus - 2 ))"
else
  cores="0-$(( cpus - 1 ))"
fi
run() {
  local binary=$1
  shift
  taskset -c "$core" "$binary" --benchmark_filter="$filter" --concurrent_cores="$cores" "$@" 2>&1 |
    { grep -vE '^(-|Benchmark|Run on|CPU|  L[123]|Load|\*\*\*)' || true; } ||
    echo "(the benchmark program ended with status $?)"
}
besideRounds "$scratch" foundation_containers_bench "$rounds" "$bases" "$@"
