#!/usr/bin/env bash
# Nine grid (lab type 28) of 9 photos of 12 MP from the library, exported 4032 px wide as JPEG
# quality 90 (4:4:4): our vl_ninegrid against ImageMagick `montage` (with `-define jpeg:size=` at
# the size a 1344 px aspect-fill cell needs, so that its decoder really shrinks), the libvips
# pipeline (vipsthumbnail of the 9 in parallel, then `vips arrayjoin`) and the floor (libjpeg-turbo's
# djpeg decoding the 9 at half scale in parallel, then one cjpeg of the 4032 x 4032 output with the
# same 4:4:4 sampling), side by side in one run. Cells have no spacing, so every program makes the
# same 3 x 3 layout of 1344 px squares. Peak memory is each process's getrusage maximum (GNU time).
# Usage: bench/nine_grid_vs_montage.sh BUILD_DIR [ROUNDS]   (scripts/bench nine_grid_vs_montage)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
for tool in montage vipsthumbnail vips djpeg cjpeg; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (imagemagick, libvips-tools, libjpeg-turbo-progs)" >&2; exit 1; }
done
TOOL="$BUILD/bench/vl_ninegrid"
SIDE=4032
CELL=$((SIDE / 3))
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 9)
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/index" "$OUT/floor"
"$BUILD/bench/vl_photostool" make-library "$OUT/library" 9 "${FILES[@]}"

ours() { "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours.jpg" "$SIDE" 0; }
our_floor() { "$TOOL" floor "$OUT/our-floor.jpg" "$SIDE" "${FILES[@]}"; }
# The floor: the nine half-scale decodes at once, then the one encode of the output's pixels.
floor_decodes() {
  printf '%s\n' "${FILES[@]}" | xargs -P 9 -I{} djpeg -scale 1/2 -ppm -outfile "$OUT/floor/{}.ppm" {}
}
floor_encode() { cjpeg -quality 90 -sample 1x1 -outfile "$OUT/floor.jpg" "$OUT/grid.ppm"; }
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


# Warm the file cache and the library index; check sizes and layouts. The floor's encoder reads our
# output's pixels (decoded once, untimed), so that it sees the same photographic content.
mkdir -p "$OUT/floor$(dirname "${FILES[0]}")"
ours; our_floor; montage_grid; vips_grid; floor_decodes
djpeg -ppm -outfile "$OUT/grid.ppm" "$OUT/ours.jpg"
floor_encode
for f in ours montage vips floor; do echo "  $f: $(identify -format '%wx%h' "$OUT/$f.jpg")"; done
# (Pixels are not compared: the grid fills its cells round the grid, montage in reading order.)
echo "commands:"
show_command "ours" "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours.jpg" "$SIDE" 0
show_command "montage" montage -define jpeg:size=$((CELL * 4 / 3))x$CELL "FILE x 9" -resize "${CELL}x${CELL}^" -gravity center \
  -extent "${CELL}x${CELL}" -tile 3x3 -geometry +0+0 -quality 90 -sampling-factor 1x1 "$OUT/montage.jpg"
show_command "libvips" "xargs -P 9 vipsthumbnail FILE -s ${CELL}x${CELL} -m centre -o $OUT/vips/%s.v; vips arrayjoin 'the 9 .v' $OUT/vips.jpg[Q=90,subsample-mode=off] --across 3"
show_command "floor" "xargs -P 9 djpeg -scale 1/2 -ppm -outfile OUT.ppm FILE; cjpeg -quality 90 -sample 1x1 -outfile $OUT/floor.jpg $OUT/grid.ppm"

t_ours=$(best_of "$ROUNDS" ours)
t_decodes=$(best_of "$ROUNDS" floor_decodes)
t_encode=$(best_of "$ROUNDS" floor_encode)
t_floor=$(awk -v a="$t_decodes" -v b="$t_encode" 'BEGIN { printf "%.3f", a + b }')
t_our_floor=$(best_of "$ROUNDS" our_floor)
t_montage=$(best_of "$ROUNDS" montage_grid)
t_vips=$(best_of "$ROUNDS" vips_grid)
m_ours=$(peak_kib "$OUT/t.ours" "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours.jpg" "$SIDE" 0)
m_our_floor=$(peak_kib "$OUT/t.ofloor" "$TOOL" floor "$OUT/our-floor.jpg" "$SIDE" "${FILES[@]}")
m_encode=$(peak_kib "$OUT/t.enc" cjpeg -quality 90 -sample 1x1 -outfile "$OUT/floor.jpg" "$OUT/grid.ppm")
m_montage=$(peak_kib "$OUT/t.montage" montage -define jpeg:size=$((CELL * 4 / 3))x$CELL "${FILES[@]}" -resize "${CELL}x${CELL}^" \
  -gravity center -extent "${CELL}x${CELL}" -tile 3x3 -geometry +0+0 -quality 90 -sampling-factor 1x1 "$OUT/montage.jpg")
# The libvips pipeline's peak: its nine thumbnail processes run at once (their peaks add up), then
# the join runs alone; also the largest single process.
rm -f "$OUT"/vips/*
thumbs=$(printf '%s\n' "${FILES[@]}" | xargs -P 9 -I{} sh -c \
  'exec /usr/bin/time -f %M -o "$1.rss" vipsthumbnail "$1" -s '"${CELL}x${CELL}"' -m centre -o "$2/%s.v"' _ {} "$OUT/vips" \
  && for f in "${FILES[@]}"; do tail -1 "$f.rss"; rm -f "$f.rss"; done | awk '{ s += $1; if ($1 > m) m = $1 } END { print s, m }')
read -r vsum vlargest <<<"$thumbs"
m_join=$(peak_kib "$OUT/t.join" vips arrayjoin "$(ls "$OUT"/vips/*.v | tr '\n' ' ')" "$OUT/vips.jpg[Q=90,subsample-mode=off]" --across 3)
m_vips=$(( vsum > m_join ? vsum : m_join )); m_vips_largest=$(( vlargest > m_join ? vlargest : m_join ))

echo "nine grid of 9 photos of 12 MP -> ${SIDE} x ${SIDE} JPEG, best of $ROUNDS runs, $(nproc) cores:"
printf '  %-48s %8.3f s %8d MiB\n' "vl_ninegrid export" "$t_ours" $((m_ours / 1024)) \
  "montage (jpeg:size hints)" "$t_montage" $((m_montage / 1024)) \
  "vipsthumbnail x 9 in parallel + vips arrayjoin" "$t_vips" $((m_vips / 1024)) \
  "  (its largest single process)" 0 $((m_vips_largest / 1024)) \
  "floor: 9 djpeg -scale 1/2 at once + 1 cjpeg" "$t_floor" $((m_encode / 1024)) \
  "  (its decodes / its encode)" "$t_decodes" 0 \
  "  " "$t_encode" 0 \
  "our codecs' floor (vl_ninegrid floor)" "$t_our_floor" $((m_our_floor / 1024))
awk -v o="$t_ours" -v v="$t_vips" -v f="$t_floor" -v m="$t_montage" -v mo="$m_ours" -v mv="$m_vips" -v ml="$m_vips_largest" 'BEGIN {
  r1 = o / (1.3 * f); r2 = mo / ml; r3 = m / o; r4 = o / v
  printf "wall time / (1.3 x floor)         = %.2f (required: at most 1.00) %s\n", r1, (r1 <= 1 ? "PASS" : "FAIL")
  printf "peak memory / libvips largest     = %.2f (required: at most 1.00) %s\n", r2, (r2 <= 1 ? "PASS" : "FAIL")
  printf "montage wall time / ours          = %.2f (required: at least 8.00) %s\n", r3, (r3 >= 8 ? "PASS" : "FAIL")
  printf "wall time / libvips pipeline      = %.2f\n", r4
  printf "wall time / floor                 = %.2f\n", o / f
  printf "peak memory / libvips (all nine at once) = %.2f\n", mo / mv }'
