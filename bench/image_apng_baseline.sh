#!/usr/bin/env bash
# image_apng_baseline.sh BASELINE_TREE [ROUNDS] : the animated-PNG benchmark of the second
# pipeline (image_apng_pipeline2_bench) over the libraries of another checkout (the baseline
# commit) and over this tree's, in one run, alternating which goes first, ROUNDS rounds (2 by
# default); each run is a process of its own, so that its peak memory is its own. The benchmark
# reaches the pipeline through interfaces both commits share; both are built Release.
set -euo pipefail
baseline=${1:?usage: image_apng_baseline.sh BASELINE_TREE [ROUNDS]}
rounds=${2:-2}
top=$(cd "$(dirname "$0")/.." && pwd)
baseline=$(cd "$baseline" && pwd)

"$top/scripts/build.sh" release image_apng_pipeline2_bench >/dev/null
(cd "$baseline" && scripts/build.sh release image >/dev/null)
program="$top/build/release/bench/image_apng_pipeline2_bench"
[ -x "$program" ] || program=$(find "$top/build/release" -name image_apng_pipeline2_bench -type f -perm -u+x | head -1)

# Every folder of the baseline's build that holds one of its libraries, searched before the
# program's own (it is linked with a run path, which the loader looks in after these).
libraries=$(find "$baseline/build/release" -name 'lib*.so' -printf '%h\n' | sort -u | paste -sd:)
if readelf -d "$program" | grep -q '(RPATH)'; then
  echo "the benchmark is linked with RPATH, which would take its own libraries first" >&2
  exit 1
fi

if LD_LIBRARY_PATH="$libraries" ldd "$program" | grep -q "$top/build"; then
  echo "the baseline's build lacks libraries the benchmark loads:" >&2
  LD_LIBRARY_PATH="$libraries" ldd "$program" | grep "$top/build" >&2
  exit 1
fi

run() {  # run LABEL [LIBRARY PATH]
  local label=$1 path=${2:-}
  echo "== $label"
  if [ -n "$path" ]; then
    LD_LIBRARY_PATH="$path" "$program" --benchmark_format=console 2>&1 | grep -E '^  |SKIPPED|ERROR' || true
  else
    "$program" --benchmark_format=console 2>&1 | grep -E '^  |SKIPPED|ERROR' || true
  fi
}

for ((round = 1; round <= rounds; round++)); do
  echo "round $round"
  if ((round % 2)); then
    run "baseline ($(git -C "$baseline" rev-parse --short HEAD))" "$libraries"
    run "this tree ($(git -C "$top" rev-parse --short HEAD))"
  else
    run "this tree ($(git -C "$top" rev-parse --short HEAD))"
    run "baseline ($(git -C "$baseline" rev-parse --short HEAD))" "$libraries"
  fi
done
