# What the beside scripts (copies_beside.sh, writers_beside.sh) share to read their rounds: each
# "== round N: COMMIT" line starts a commit's rows, and keep(label, rest) notes a row's first two
# figures for the commit (or that the round was refused or failed). The script's own program
# names the rows and prints the table from commits[], labels[], value[] and note[].
function median(list,   n, v, i, j, t) {
  n = split(list, v, " ")
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function keep(label, rest,   found) {
  if (!(label in known)) { known[label] = 1; labels[++nlabels] = label }
  # A round refused or failed shows as such, whatever the other rounds gave.
  if (rest ~ /refused/) { note[label, commit] = "refused"; return }
  if (rest ~ /failed/) { note[label, commit] = "failed"; return }
  found = 0
  while (found < 2 && match(rest, /[0-9]+(\.[0-9]+)?/)) {
    found++
    value[label, commit, found] = value[label, commit, found] " " substr(rest, RSTART, RLENGTH)
    rest = substr(rest, RSTART + RLENGTH)
  }
}
/^== round / { commit = $0; sub(/^== round [0-9]+: /, "", commit)
               if (!(commit in seen)) { seen[commit] = 1; commits[++ncommits] = commit }
               next }
