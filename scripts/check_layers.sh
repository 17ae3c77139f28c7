#!/usr/bin/env bash
# Checks that every folder under src/ includes only the folders its row of
# the layer table in docs/ARCHITECTURE.md allows. The table is read as it
# stands: a folder may include itself, the folders named in its "uses"
# column and, transitively, what those use; "all of the above" names every
# folder in the rows above, "all" every folder. Entries that are no folder
# of the table (the C++ library, ncursesw, cairo ...) are not checked.
#
# Fails naming file, line and include for each include that goes where the
# table does not allow, for a folder under src/ that has no row and for a
# row whose folder is not under src/.
# Usage: scripts/check_layers.sh [ROOT]   (ROOT: the tree, default this one)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"
table=docs/ARCHITECTURE.md
[[ -f $table ]] || { echo "check_layers: $table is missing" >&2; exit 2; }
[[ -d src ]] || { echo "check_layers: src/ is missing" >&2; exit 2; }

folders=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | LC_ALL=C sort)
files=$(find src -mindepth 2 -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) |
        LC_ALL=C sort)

# shellcheck disable=SC2086  # the file names are split on purpose
awk -v folders="$folders" -v table="$table" '
function trim(s) { gsub(/^[ \t`]+|[ \t`\/]+$/, "", s); return s }
BEGIN {
  nsrc = split(folders, f, "\n")
  for (i = 1; i <= nsrc; i++) if (f[i] != "") on_disk[f[i]] = 1
  # The rows of the table under "## Layers": | `folder/` | what | uses |
  rows = 0; in_layers = 0
  while ((getline line < table) > 0) {
    if (line ~ /^## /) { in_layers = (line ~ /^## Layers/); continue }
    if (!in_layers || line !~ /^\|[ \t]*`/) continue
    n = split(line, col, "|")
    name = trim(col[2])
    rows++; order[rows] = name; row_of[name] = rows; uses_text[name] = col[n - 1]
  }
  close(table)
  if (rows == 0) { print "check_layers: no layer table in " table > "/dev/stderr"; exit 2 }
  # What each row names directly.
  for (r = 1; r <= rows; r++) {
    name = order[r]
    m = split(uses_text[name], entry, ",")
    for (k = 1; k <= m; k++) {
      e = trim(entry[k])
      if (e == "all") { for (q = 1; q <= rows; q++) allow[name, order[q]] = 1 }
      else if (e == "all of the above") { for (q = 1; q < r; q++) allow[name, order[q]] = 1 }
      else if (e in row_of) allow[name, e] = 1
    }
    allow[name, name] = 1
  }
  # A layer used allows what it uses in turn.
  do {
    changed = 0
    for (a = 1; a <= rows; a++) for (b = 1; b <= rows; b++) for (c = 1; c <= rows; c++)
      if ((order[a], order[b]) in allow && (order[b], order[c]) in allow && !((order[a], order[c]) in allow)) {
        allow[order[a], order[c]] = 1; changed = 1
      }
  } while (changed)
  bad = 0
  for (name in on_disk) if (!(name in row_of)) {
    print "src/" name "/: no row in the layer table of " table; bad++
  }
  for (r = 1; r <= rows; r++) if (!(order[r] in on_disk)) {
    print table ": the layer table names " order[r] "/, which is not under src/"; bad++
  }
}
{
  if (!match($0, /^[ \t]*#[ \t]*include[ \t]*["<][^">]*[">]/)) next
  inc = substr($0, RSTART, RLENGTH)
  sub(/^[^"<]*["<]/, "", inc); sub(/[">]$/, "", inc)
  slash = index(inc, "/")
  if (slash == 0) next
  target = substr(inc, 1, slash - 1)
  if (!(target in on_disk) && !(target in row_of)) next
  split(FILENAME, part, "/"); from = part[2]
  if (!(from in row_of) || (from, target) in allow) next
  allowed = ""
  for (r = 1; r <= rows; r++) if ((from, order[r]) in allow && order[r] != from) allowed = allowed (allowed == "" ? "" : ", ") order[r]
  if (allowed == "") allowed = "no other folder"
  print FILENAME ":" FNR ": #include \"" inc "\": " from "/ may not use " target "/ (it uses " allowed ")"
  bad++
}
END { if (bad) { print "check_layers: " bad " fault(s) against the layer table in " table; exit 1 } }
' $files </dev/null
