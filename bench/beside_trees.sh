# Sourced by the *_beside.sh scripts. besideTrees SCRATCH PROGRAM SOURCE ROWS BASE...: builds PROGRAM
# in this tree and, for each BASE (a commit), in a scratch work tree of its own under SCRATCH with
# this tree's benchmark source (SOURCE and the headers), so that all run the very same shapes.
# With ROWS "rows", the program also reads the thread-safe dictionary and is built with each file
# of rows (rows/*.cpp): a base whose benchmarks' CMakeLists does not say so is told.
# besideRounds SCRATCH PROGRAM ROUNDS BASES ARG...: ROUNDS rounds, each running the caller's
# `run BINARY ARG...` on every base's PROGRAM (BASES comma-separated, as built by besideTrees) and
# then on this tree's, each after a line naming its commit.
# besideCleanup SCRATCH BASE... removes the work trees.
besideTrees() {
  local scratch=$1 program=$2 source=$3 rows=$4
  shift 4
  local top i=0 tree
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$top/scripts/build.sh" release "$program" >/dev/null
  for base in "$@"; do
    tree="$scratch/base$i"
    i=$((i + 1))
    git -C "$top" worktree add --detach "$tree" "$base" >/dev/null 2>&1
    cp "$top/bench/$source" "$top"/bench/*.h "$tree/bench/"
    if [ "$rows" = rows ]; then
      mkdir -p "$tree/bench/rows"
      cp "$top"/bench/rows/*.cpp "$tree/bench/rows/"
    fi
    if [ "$rows" = rows ] && ! grep -q "$program" "$tree/bench/CMakeLists.txt"; then
      printf 'if(TARGET %s)\n  target_link_libraries(%s PRIVATE base)\nendif()\n' "$program" "$program" \
        >>"$tree/bench/CMakeLists.txt"
    fi
    if [ "$rows" = rows ]; then
      for file in "$top"/bench/rows/*.cpp; do
        file=rows/$(basename "$file")
        if ! grep -q "$file" "$tree/bench/CMakeLists.txt"; then
          printf 'if(TARGET %s)\n  target_sources(%s PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/%s)\nendif()\n' \
            "$program" "$program" "$file" >>"$tree/bench/CMakeLists.txt"
        fi
      done
    fi
    "$tree/scripts/build.sh" release "$program" >/dev/null
  done
}

besideRounds() {
  local scratch=$1 program=$2 rounds=$3 bases=$4 top round i
  shift 4
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local -a list
  IFS=, read -r -a list <<< "$bases"
  for round in $(seq 1 "$rounds"); do
    for i in "${!list[@]}"; do
      echo "== round $round: ${list[$i]}"
      run "$scratch/base$i/build/release/bench/$program" "$@"
    done
    echo "== round $round: $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD -- . || echo ' with changes')"
    run "$top/build/release/bench/$program" "$@"
  done
}

besideCleanup() {
  local scratch=$1 top i=0
  shift
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  for _ in "$@"; do
    git -C "$top" worktree remove --force "$scratch/base$i" >/dev/null 2>&1 || true
    i=$((i + 1))
  done
  rm -rf "$scratch"
}
