#!/usr/bin/env bash
# archive_reading_beside.sh [BASE] [ROUNDS] [TEXT]: the reading figures of archive_decode_bench
# (those whose label holds TEXT), read by this tree's reader and by BASE's (a commit; a05a995 by
# default) from the same archive files, written by this tree, in turns for ROUNDS rounds (2 by
# default). BASE's reader is built in a scratch work tree with this tree's benchmark source.
set -euo pipefail
base=${1:-a05a995}
rounds=${2:-2}
only=${3:-}
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d /tmp/archive-beside-XXXXXX)
trap 'git -C "$top" worktree remove --force "$scratch/base" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

"$top/scripts/build.sh" release archive_decode_bench >/dev/null
git -C "$top" worktree add --detach "$scratch/base" "$base" >/dev/null 2>&1
cp "$top/bench/archive_decode_bench.cpp" "$top"/bench/*.h "$scratch/base/bench/"
cp "$top"/tests/support/*.h "$scratch/base/tests/support/"
"$scratch/base/scripts/build.sh" release archive_decode_bench >/dev/null

mkdir "$scratch/archives"
figures=(--reading_figures${only:+=$only} --archive_dir="$scratch/archives")
now="$top/build/release/bench/archive_decode_bench"
then_="$scratch/base/build/release/bench/archive_decode_bench"
"$now" "${figures[@]}" >/dev/null  # writes the archives
for round in $(seq 1 "$rounds"); do
  echo "== round $round: $base"
  "$then_" "${figures[@]}"
  echo "== round $round: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- . || echo ' with changes')"
  "$now" "${figures[@]}"
done
