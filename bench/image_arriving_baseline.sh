#!/usr/bin/env bash
# image_arriving_baseline.sh [ROUNDS] [--only=png|gif|dithered] [NAME=]TREE... : a 40.4 MB interlaced PNG and
# large GIFs arriving in pieces (image_arriving_bench) over this tree's platform libraries and those of other checkouts (the
# baseline commit first; a tree not checked out with git is best named), in one run, the builds taking turns, ROUNDS rounds (3 by default);
# each run is a process of its own, so that its peak memory is its own. The benchmark reaches
# the image source through interfaces all of them share; every one is built Release.
set -euo pipefail
rounds=3
if [[ ${1:-} =~ ^[0-9]+$ ]]; then rounds=$1; shift; fi
options=()
if [[ ${1:-} == --only=* ]]; then options+=("$1"); shift; fi
[ $# -gt 0 ] || { echo "usage: image_arriving_baseline.sh [ROUNDS] [--only=png|gif|dithered] [NAME=]TREE..." >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/build.sh" release image_arriving_bench >/dev/null
program="$top/build/release/bench/image_arriving_bench"
if readelf -d "$program" | grep -q '(RPATH)'; then
  echo "the benchmark is linked with RPATH, which would take its own libraries first" >&2
  exit 1
fi

sides=()
for given in "$@"; do
  name=
  [[ $given == *=* ]] && name=${given%%=*}
  tree=$(cd "${given#*=}" && pwd)
  (cd "$tree" && scripts/build.sh release platform_graphics platform_typeset >/dev/null)
  # The benchmark loads the tree's libraries from this folder ahead of its run path.
  libraries="$tree/build/release/platform"
  if LD_LIBRARY_PATH="$libraries" ldd "$program" | grep -q "$top/build"; then
    echo "the build of $tree lacks libraries the benchmark loads:" >&2
    LD_LIBRARY_PATH="$libraries" ldd "$program" | grep "$top/build" >&2
    exit 1
  fi
  [ -n "$name" ] || name=$(git -C "$tree" rev-parse --short HEAD 2>/dev/null || basename "$tree")
  sides+=("--baseline=$name=$libraries")
done

"$program" "${sides[@]}" --rounds="$rounds" "${options[@]}"
