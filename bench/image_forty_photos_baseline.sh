#!/usr/bin/env bash
# image_forty_photos_baseline.sh [ROUNDS] [--png | --progressive | --cancelling] [NAME=]TREE... :
# forty 4000 x 3000 photos asked for at once (or a gallery of progressive photos cancelled before
# five more are asked for) through both web-image pipelines (image_forty_photos_bench), this tree's build
# beside the same benchmark built in other checkouts (the baseline commit first; a tree not
# checked out with git is best named), in one run, the builds taking turns, ROUNDS rounds (5 by
# default). A checkout older than the benchmark gets its source, the helper it runs its
# children with and its build rule copied in, uncommitted. Every build is Release; each run is
# a process of its own.
set -euo pipefail
rounds=5
if [[ ${1:-} =~ ^[0-9]+$ ]]; then rounds=$1; shift; fi
extra=()
case "${1:-}" in --png | --progressive | --cancelling) extra+=("$1"); shift ;; esac
[ $# -gt 0 ] || { echo "usage: image_forty_photos_baseline.sh [ROUNDS] [--png | --progressive | --cancelling] [NAME=]TREE..." >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
source="$top/bench/image_forty_photos_bench.cpp"

"$top/scripts/build.sh" release image_forty_photos_bench >/dev/null
sides=()
for given in "$@"; do
  name=
  [[ $given == *=* ]] && name=${given%%=*}
  tree=$(cd "${given#*=}" && pwd)
  for file in "$source" "$top/bench/ChildProgram.h"; do
    cmp -s "$file" "$tree/bench/$(basename "$file")" || cp "$file" "$tree/bench/"
  done
  if ! grep -q image_forty_photos_bench "$tree/bench/CMakeLists.txt"; then
    sed -n '/^# Forty 4000 x 3000 photos/,/^endif()/p' "$top/bench/CMakeLists.txt" >>"$tree/bench/CMakeLists.txt"
  fi
  (cd "$tree" && scripts/build.sh release image_forty_photos_bench >/dev/null)
  [ -n "$name" ] || name=$(git -C "$tree" rev-parse --short HEAD 2>/dev/null || basename "$tree")
  sides+=("--baseline=$name=$tree/build/release/bench/image_forty_photos_bench")
done

"$top/build/release/bench/image_forty_photos_bench" "${sides[@]}" --rounds="$rounds" "${extra[@]}"
