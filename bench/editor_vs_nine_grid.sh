#!/usr/bin/env bash
# The template editor's whole road for the nine grid against the nine grid's own export, on 9
# photos of 12 MP, side by side in one run:
#   ours:      vl_editor opens the editor for lab type 28 on phone-390 in the offscreen harness,
#              picks the 9 photos (each pick fills the grid live), closes the popup, taps Next and
#              Album; timed from the first pick to the asset's file on disk;
#   nine grid: vl_ninegrid export at 4032 px, timed from the fetched assets to the file on disk.
# Both tools print their time ("seconds S"); the best of ROUNDS counts. Each round of ours starts on
# a fresh copy of the library, so that its new asset never becomes one of the nine photos. Target:
# ours at most 1.3 x the nine grid's export. Peak memory is each process's getrusage maximum.
# Usage: bench/editor_vs_nine_grid.sh BUILD_DIR [ROUNDS]   (scripts/bench editor_vs_nine_grid)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
EDITOR="$BUILD/bench/vl_editor"
GRID="$BUILD/bench/vl_ninegrid"
SIDE=4032
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 9)
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
"$BUILD/bench/vl_photostool" make-library "$OUT/library" 9 "${FILES[@]}"
mkdir -p "$OUT/grid-index"

# A fresh copy of the library and its index for each run of the editor.
fresh_library() {
  rm -rf "$OUT/run"
  mkdir -p "$OUT/run/index"
  cp -r "$OUT/library" "$OUT/run/library"
}
ours() { fresh_library; "$EDITOR" run "$OUT/run/library" "$OUT/run/index"; }
grid() { "$GRID" export "$OUT/library" "$OUT/grid-index" "$OUT/grid.jpg" "$SIDE" 0; }
# best_printed N FUNCTION: the smallest "seconds S" the function prints in N runs.
best_printed() {
  local n="$1" f="$2" best=""
  for _ in $(seq 1 "$n"); do
    local t
    t=$("$f" 2>/dev/null | awk '$1 == "seconds" { print $2 }')
    [ -n "$t" ] || { echo "$f printed no time" >&2; exit 1; }
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# Warm the file cache and the grid's index; check both outputs.
ours >"$OUT/ours.txt"
grid >/dev/null
asset=$(awk '$1 == "asset" { print $2 }' "$OUT/ours.txt")
echo "  ours: $(identify -format '%wx%h' "$asset")"
echo "  nine grid: $(identify -format '%wx%h' "$OUT/grid.jpg")"
echo "commands:"
show_command "ours" "$EDITOR" run "$OUT/run/library" "$OUT/run/index"
show_command "nine grid" "$GRID" export "$OUT/library" "$OUT/grid-index" "$OUT/grid.jpg" "$SIDE" 0

t_ours=$(best_printed "$ROUNDS" ours)
t_grid=$(best_printed "$ROUNDS" grid)
fresh_library
m_ours=$(peak_kib "$OUT/t.ours" "$EDITOR" run "$OUT/run/library" "$OUT/run/index")
m_grid=$(peak_kib "$OUT/t.grid" "$GRID" export "$OUT/library" "$OUT/grid-index" "$OUT/grid.jpg" "$SIDE" 0)
echo "best of $ROUNDS (seconds):"
echo "  ours (first pick to the asset on disk): $t_ours"
echo "  nine grid export (assets to the file):  $t_grid"
echo "peak memory (MiB): ours $((m_ours / 1024)), nine grid $((m_grid / 1024))"
awk -v o="$t_ours" -v g="$t_grid" 'BEGIN {
  r = o / g
  printf "ratio ours / nine grid = %.2f (required: at most 1.30) %s\n", r, (r <= 1.3 ? "PASS" : "FAIL") }'
