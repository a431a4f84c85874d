#!/usr/bin/env bash
# Nine grid (lab type 28) of 9 photos of 12 MP from the library, exported 4032 px wide as JPEG
# quality 90 (4:4:4): our vl_ninegrid against ImageMagick `montage` (with JPEG shrink-on-load
# hints), the libvips pipeline (vipsthumbnail of the 9 in parallel, then `vips arrayjoin`) and the
# floor (the 9 decoded at half scale in parallel, plus one 4032 x 4032 JPEG encoded), side by side
# in one run. Cells have no spacing, so every program makes the same 3 x 3 layout of 1344 px squares.
# Usage: bench/nine_grid_vs_montage.sh BUILD_DIR [ROUNDS]   (scripts/bench nine_grid_vs_montage)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
for tool in montage vipsthumbnail vips; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (imagemagick, libvips-tools)" >&2; exit 1; }
done
TOOL="$BUILD/bench/vl_ninegrid"
SIDE=4032
CELL=$((SIDE / 3))
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 9)
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/index"
"$BUILD/bench/vl_photostool" make-library "$OUT/library" 9 "${FILES[@]}"

ours() { "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours.jpg" "$SIDE" 0; }
floor() { "$TOOL" floor "$OUT/floor.jpg" "$SIDE" "${FILES[@]}"; }
montage_grid() {
  montage -define jpeg:size=$((CELL * 4 / 3))x$CELL "${FILES[@]}" -resize "${CELL}x${CELL}^" -gravity center \
    -extent "${CELL}x${CELL}" -tile 3x3 -geometry +0+0 -quality 90 -sampling-factor 1x1 "$OUT/montage.jpg"
}
vips_thumbs() {
  printf '%s\n' "${FILES[@]}" | xargs -P 9 -I{} vipsthumbnail {} -s "${CELL}x${CELL}" -m centre -o "$OUT/vips/%s.v"
}
vips_join() {
  vips arrayjoin "$(ls "$OUT"/vips/*.v | tr '\n' ' ')" "$OUT/vips.jpg[Q=90,subsample-mode=off]" --across 3
}
vips_grid() { vips_thumbs; vips_join; }

# Peak resident memory in KiB of one command (GNU time), the command's output discarded.
peak_kib() { /usr/bin/time -f %M -o "$OUT/time.txt" "$@" >/dev/null 2>&1; cat "$OUT/time.txt"; }
export -f peak_kib
# The libvips pipeline's peak: its nine thumbnail processes run at once (their peaks add up), then
# the join runs alone. VIPS_LARGEST receives the largest single process's peak.
vips_peak_kib() {
  local thumbs join
  thumbs=$(printf '%s\n' "${FILES[@]}" | xargs -P 9 -I{} bash -c \
    'OUT=$1; /usr/bin/time -f %M -o "$OUT/t.$$" vipsthumbnail "$2" -s '"${CELL}x${CELL}"' -m centre -o "$OUT/vips/%s.v" && cat "$OUT/t.$$"' _ "$OUT" {} \
    | awk '{ s += $1; if ($1 > m) m = $1 } END { print s, m }')
  join=$(peak_kib bash -c "$(declare -f vips_join); OUT='$OUT'; CELL=$CELL; vips_join")
  read -r sum largest <<<"$thumbs"
  echo "$(( sum > join ? sum : join )) $(( largest > join ? largest : join ))"
}

# Warm the file cache and the library index; check sizes and layouts.
ours; floor; montage_grid; vips_grid
for f in ours montage vips floor; do echo "  $f: $(identify -format '%wx%h' "$OUT/$f.jpg")"; done
# (Pixels are not compared: the grid fills its cells round the grid, montage in reading order.)

t_ours=$(best_of "$ROUNDS" ours)
t_floor=$(best_of "$ROUNDS" floor)
t_montage=$(best_of "$ROUNDS" montage_grid)
t_vips=$(best_of "$ROUNDS" vips_grid)
m_ours=$(peak_kib "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours.jpg" "$SIDE" 0)
m_floor=$(peak_kib "$TOOL" floor "$OUT/floor.jpg" "$SIDE" "${FILES[@]}")
m_montage=$(peak_kib bash -c "$(declare -f montage_grid); OUT='$OUT'; CELL=$CELL; FILES=(${FILES[*]}); montage_grid")
read -r m_vips m_vips_largest < <(vips_peak_kib)

echo "nine grid of 9 photos of 12 MP -> ${SIDE} x ${SIDE} JPEG, best of $ROUNDS runs, $(nproc) cores:"
printf '  %-44s %8.3f s %8d MiB\n' "vl_ninegrid export" "$t_ours" $((m_ours / 1024)) \
  "montage (jpeg:size hints)" "$t_montage" $((m_montage / 1024)) \
  "vipsthumbnail x 9 in parallel + vips arrayjoin" "$t_vips" $((m_vips / 1024)) \
  "  (its largest single process)" 0 $((m_vips_largest / 1024)) \
  "floor (9 half-scale decodes + 1 encode)" "$t_floor" $((m_floor / 1024))
awk -v o="$t_ours" -v v="$t_vips" -v f="$t_floor" -v m="$t_montage" -v mo="$m_ours" -v mv="$m_vips" -v ml="$m_vips_largest" 'BEGIN {
  r1 = o / v; r2 = o / (1.5 * f); r3 = mo / (1.5 * mv); r4 = m / o
  printf "wall time / libvips pipeline      = %.2f (required: at most 1.00) %s\n", r1, (r1 <= 1 ? "PASS" : "FAIL")
  printf "wall time / (1.5 x floor)         = %.2f (required: at most 1.00) %s\n", r2, (r2 <= 1 ? "PASS" : "FAIL")
  printf "peak memory / (1.5 x libvips)     = %.2f (required: at most 1.00) %s\n", r3, (r3 <= 1 ? "PASS" : "FAIL")
  r5 = mo / (1.5 * ml)
  printf "  the same against its largest single process = %.2f %s\n", r5, (r5 <= 1 ? "PASS" : "FAIL")
  printf "montage wall time / ours          = %.2f (required: at least 6.00) %s\n", r4, (r4 >= 6 ? "PASS" : "FAIL") }'
