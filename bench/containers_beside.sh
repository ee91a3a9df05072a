#!/usr/bin/env bash
# containers_beside.sh [BASE] [ROUNDS] [FILTER] [ARG...]: foundation_containers_bench's benchmarks
# that FILTER names (by default the removal of every other key from a set and a dictionary of
# 10,000 to 40,000 strings), run by this tree and by BASE (a commit; 905989d by default) in turns
# for ROUNDS rounds (1 by default), each pinned to one core, with the ARGs given to both. BASE's
# containers are built in a scratch work tree with this tree's benchmark source, so both run the
# very same shapes. A BASE whose removals cost the container's size takes minutes past 40,000.
set -euo pipefail
base=${1:-905989d}
rounds=${2:-1}
filter=${3:-'BM_EveryOther/.*/(10000|20000|40000)/'}
shift $(( $# < 3 ? $# : 3 ))
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d /tmp/containers-beside-XXXXXX)
trap 'git -C "$top" worktree remove --force "$scratch/base" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

"$top/scripts/build.sh" release foundation_containers_bench >/dev/null
git -C "$top" worktree add --detach "$scratch/base" "$base" >/dev/null 2>&1
cp "$top/bench/foundation_containers_bench.cpp" "$top"/bench/*.h "$scratch/base/bench/"
"$scratch/base/scripts/build.sh" release foundation_containers_bench >/dev/null

now="$top/build/release/bench/foundation_containers_bench"
then_="$scratch/base/build/release/bench/foundation_containers_bench"
core=$(( $(nproc) - 1 ))
for round in $(seq 1 "$rounds"); do
  echo "== round $round: $base"
  taskset -c "$core" "$then_" --benchmark_filter="$filter" "$@" 2>&1 | grep -vE '^(-|Benchmark|Run on|CPU|  L[123]|Load|\*\*\*)'
  echo "== round $round: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- . || echo ' with changes')"
  taskset -c "$core" "$now" --benchmark_filter="$filter" "$@" 2>&1 | grep -vE '^(-|Benchmark|Run on|CPU|  L[123]|Load|\*\*\*)'
done
