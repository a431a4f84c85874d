#!/usr/bin/env bash
# Every registered template's export from the same twelve 12 MP photos, one lab type per process,
# the way the editor exports: vl_ninegrid template sets the type up for a 390-point editor width
# and a 600-point height limit, fills its slots from the photos (cycled), prepares the export on
# the main thread, renders it on a global queue and saves it. Each type is exported at its default
# width: 4032, or 7680 for the heart mosaic (45). The nine grid (28) is the reference.
# For each type: the output size and megapixels, the wall time (best of ROUNDS, as the tool times
# it: the export to the file on disk), the peak resident memory above the tool's resident memory
# just before the export (the least of the rounds), and both per output megapixel as ratios to the
# nine grid's. FLAG marks a template whose time or memory per megapixel exceeds 1.5 x the nine
# grid's; the last line counts them (target: none).
# Usage: bench/template_exports.sh BUILD_DIR [ROUNDS]   (scripts/bench template_exports)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-3}"
source "$HERE/tools/fixtures.sh"
TOOL="$BUILD/bench/vl_ninegrid"
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 12)
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
"$BUILD/bench/vl_photostool" make-library "$OUT/library" 12 "${FILES[@]}"
mkdir -p "$OUT/index"

mapfile -t TYPES < <("$TOOL" types)
[ "${#TYPES[@]}" -gt 0 ] || { echo "no template types registered" >&2; exit 1; }
width_of() { if [ "$1" = 45 ]; then echo 7680; else echo 4032; fi; }

# measure TYPE: "seconds W H kib" from the best of ROUNDS runs, or "failed".
measure() {
  local type="$1" width best="" size="" kib=""
  width=$(width_of "$type")
  for _ in $(seq 1 "$ROUNDS"); do
    local text
    if ! text=$("$TOOL" template "$OUT/library" "$OUT/index" "$OUT/out-$type.jpg" "$type" "$width" 2>"$OUT/err-$type.txt"); then
      echo "failed"; return
    fi
    local t s a
    t=$(awk '$1 == "seconds" { print $2 }' <<<"$text")
    s=$(awk '$1 == "size" { print $2, $3 }' <<<"$text")
    a=$(awk '$1 == "above" { print $2 }' <<<"$text")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    if [ -z "$kib" ] || [ "$a" -lt "$kib" ]; then kib=$a; fi
    size=$s
  done
  echo "$best $size $kib"
}

echo "commands:"
seen=""
for type in 28 "${TYPES[@]}"; do
  case " $seen " in *" $type "*) continue ;; esac
  seen="$seen $type"
  show_command "type $type" "$TOOL" template "$OUT/library" "$OUT/index" "$OUT/out-$type.jpg" "$type" "$(width_of "$type")"
done

# Warm the file cache and the index once.
"$TOOL" template "$OUT/library" "$OUT/index" "$OUT/warm.jpg" 28 4032 >/dev/null

read -r ref_t ref_w ref_h ref_kib <<<"$(measure 28)"
[ "$ref_t" != failed ] || { echo "the nine grid's export failed: $(cat "$OUT/err-28.txt")" >&2; exit 1; }
ref_mp=$(awk -v w="$ref_w" -v h="$ref_h" 'BEGIN { print w * h / 1e6 }')

printf '%-6s %-12s %7s %9s %10s %9s %9s  %s\n' type size MP seconds "above MiB" "time/MP" "mem/MP" ""
flagged=0
failed=0
for type in $seen; do
  result=$(measure "$type")
  if [ "$result" = failed ]; then
    printf '%-6s FAILED: %s\n' "$type" "$(tail -1 "$OUT/err-$type.txt")"
    failed=$((failed + 1))
    continue
  fi
  read -r t w h kib <<<"$result"
  line=$(awk -v type="$type" -v t="$t" -v w="$w" -v h="$h" -v kib="$kib" \
             -v rt="$ref_t" -v rmp="$ref_mp" -v rkib="$ref_kib" 'BEGIN {
    mp = w * h / 1e6
    tr = (t / mp) / (rt / rmp)
    mr = rkib > 0 ? (kib / mp) / (rkib / rmp) : 0
    flag = (tr > 1.5 || mr > 1.5) ? "FLAG" : ""
    printf "%-6s %-12s %7.2f %9.3f %10.1f %9.2f %9.2f  %s\n", type, w "x" h, mp, t, kib / 1024, tr, mr, flag }')
  echo "$line"
  case "$line" in *FLAG) flagged=$((flagged + 1)) ;; esac
done
echo "ratios per output megapixel are to the nine grid (28): $ref_w x $ref_h in ${ref_t} s, $((ref_kib / 1024)) MiB above idle"
echo "failed: $failed"
echo "flagged: $flagged (target: 0)"
