#!/usr/bin/env bash
# A photo grid's first screen: the newest 60 photos of a 10,000-photo library (12 MP JPEGs) as
# thumbnails a quarter of the screen wide (390 pt at scale 3 -> 293 px, aspect fill: 391 x 293),
# through the photo library's image manager (vl_photostool: index lookup, reduced-size decoding,
# upright pixels in memory) against libvips' vipsthumbnail making the same 60 thumbnails, side by
# side in one run. Both are timed as whole processes; vipsthumbnail writes the raw vips format,
# the cheapest output it has.
# Usage: bench/photos_thumbnails_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench photos_thumbnails_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (libvips-tools)" >&2; exit 1; }
TOOL="$BUILD/bench/vl_photostool"
PHOTOS=10000
COUNT=60
SIDE=293
JOBS="$(nproc)"
FIXTURES="$BUILD/bench-fixtures"
LIBRARY="$FIXTURES/photos-library-10k"
INDEX="$FIXTURES/photos-library-10k-index"

# 16 distinct 12 MP photos, linked 10,000 times into the library's folders (no extra disk space).
mapfile -t SOURCES < <(make_photo_fixtures "$FIXTURES" 16)
if [ ! -f "$LIBRARY/.complete" ]; then
  echo "making the $PHOTOS-photo library in $LIBRARY" >&2
  "$TOOL" make-library "$LIBRARY" "$PHOTOS" "${SOURCES[@]}"
  touch "$LIBRARY/.complete"
fi
# Indexes the library (when its index is new) and names the first screen's photos.
mapfile -t FILES < <("$TOOL" first-screen "$LIBRARY" "$INDEX" "$COUNT" "$SIDE" --list)
[ "${#FILES[@]}" -eq "$COUNT" ] || { echo "the library gave ${#FILES[@]} of $COUNT photos" >&2; exit 1; }
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/vips-each"

ours() { "$TOOL" first-screen "$LIBRARY" "$INDEX" "$COUNT" "$SIDE"; }
vips_one() { vipsthumbnail -s "x$SIDE" -o "$OUT/vips/%s.v" "${FILES[@]}"; }
vips_each() {
  printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -n 1 vipsthumbnail -s "x$SIDE" -o "$OUT/vips-each/%s.v"
}

echo "commands:"
show_command "ours" "$TOOL" first-screen "$LIBRARY" "$INDEX" "$COUNT" "$SIDE"
show_command "vips (one)" vipsthumbnail -s "x$SIDE" -o "$OUT/vips/%s.v" "FILE x $COUNT"
show_command "vips (each)" "xargs -P $JOBS -n 1 vipsthumbnail -s x$SIDE -o $OUT/vips-each/%s.v FILE"

# Warm the file cache and check that both make pictures of the same size.
ours_line="$(ours)"
vips_one; vips_each
echo "ours: $ours_line"
first="$(ls -d "$OUT"/vips/*.v | head -1)"
echo "vipsthumbnail: $(vipsheader -f width "$first")x$(vipsheader -f height "$first")"

t_ours=$(best_of "$ROUNDS" ours)
t_one=$(best_of "$ROUNDS" vips_one)
t_each=$(best_of "$ROUNDS" vips_each)
t_vips=$(awk -v a="$t_one" -v b="$t_each" 'BEGIN { print (a < b ? a : b) }')
echo "first screen of $COUNT thumbnails (${SIDE} px, aspect fill) from a $PHOTOS-photo library of 12 MP JPEGs,"
echo "best of $ROUNDS runs, $JOBS cores, whole processes:"
printf '  %-40s %8.3f s\n' "vl_photostool first-screen" "$t_ours" "vipsthumbnail (one process)" "$t_one" \
  "vipsthumbnail (one process per file)" "$t_each"
echo "the faster vipsthumbnail invocation: $(awk -v a="$t_one" -v b="$t_each" 'BEGIN { print (a < b ? "one process for all files" : "one process per file") }')"
awk -v o="$t_ours" -v v="$t_vips" 'BEGIN {
  r = v / o
  printf "ratio vipsthumbnail / ours = %.2f (required: at least 1.00) %s\n", r, (r >= 1 ? "PASS" : "FAIL") }'
