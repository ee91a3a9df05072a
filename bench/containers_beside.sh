#!/usr/bin/env bash
# containers_removal_beside.sh [BASE] [ROUNDS] [LARGEST]: removing every other key, in insertion
# order, from a mutable set and a mutable dictionary of N strings (foundation_containers_bench's
# BM_EveryOther), timed by this tree and by BASE (a commit; 5837453 by default) in turns for
# ROUNDS rounds (1 by default). BASE runs the sizes up to LARGEST only (40000 by default: a
# container whose removals cost its size takes minutes beyond). BASE's containers are built in
# a scratch work tree with this tree's benchmark source.
set -euo pipefail
base=${1:-5837453}
rounds=${2:-1}
largest=${3:-40000}
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d /tmp/containers-beside-XXXXXX)
trap 'git -C "$top" worktree remove --force "$scratch/base" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

"$top/scripts/build.sh" release foundation_containers_bench >/dev/null
git -C "$top" worktree add --detach "$scratch/base" "$base" >/dev/null 2>&1
cp "$top/bench/foundation_containers_bench.cpp" "$top"/bench/*.h "$scratch/base/bench/"
"$scratch/base/scripts/build.sh" release foundation_containers_bench >/dev/null

sizes=$(printf '%s\n' 10000 20000 40000 100000 1000000 | awk -v m="$largest" '$1 <= m' | paste -sd'|')
now="$top/build/release/bench/foundation_containers_bench"
then_="$scratch/base/build/release/bench/foundation_containers_bench"
for round in $(seq 1 "$rounds"); do
  echo "== round $round: $base (sizes up to $largest)"
  "$then_" --benchmark_filter="BM_EveryOther/.*/($sizes)/" 2>&1 | grep -E 'BM_EveryOther'
  echo "== round $round: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- . || echo ' with changes')"
  "$now" --benchmark_filter='BM_EveryOther' 2>&1 | grep -E 'BM_EveryOther'
done
