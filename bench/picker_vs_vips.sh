#!/usr/bin/env bash
# The full-screen photo picker (the Grid editor's form) over the 10,000-photo library of
# photos_thumbnails_vs_vips.sh, in one process, offscreen, in real time, on phone-390 at scale 3
# (vl_pickerbench: four columns of 97.5 pt, thumbnails asked at 195 x 195 px), against
# vipsthumbnail making the same thumbnails (-s x195), best of one process and one process per
# file in parallel. Prints the measurements and their ratios:
#   - first screen: presenting to the first frame with every visible thumbnail, at most 1 x vips;
#   - scrolling at 1,000 pt/s through 1,300 assets: 99 % of frames within 16.7 ms, none over 33.3 ms;
#   - catch-up after the scroll: at most 1 x vips for that many thumbnails;
#   - peak memory growth scrolling twice as far: at most 1.1 x that of the first run.
# Usage: bench/picker_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench picker_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-3}"
source "$HERE/tools/fixtures.sh"
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (libvips-tools)" >&2; exit 1; }
PHOTOS_TOOL="$BUILD/bench/vl_photostool"
TOOL="$BUILD/bench/vl_pickerbench"
PHOTOS=10000
JOBS="$(nproc)"
FIXTURES="$BUILD/bench-fixtures"
LIBRARY="$FIXTURES/photos-library-10k"
INDEX="$FIXTURES/photos-library-10k-index"
export QT_QPA_PLATFORM=offscreen

mapfile -t SOURCES < <(make_photo_fixtures "$FIXTURES" 16)
if [ ! -f "$LIBRARY/.complete" ]; then
  echo "making the $PHOTOS-photo library in $LIBRARY" >&2
  "$PHOTOS_TOOL" make-library "$LIBRARY" "$PHOTOS" "${SOURCES[@]}"
  touch "$LIBRARY/.complete"
fi
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

echo "commands:"
show_command "ours" "$TOOL" run "$LIBRARY" "$INDEX"
show_command "vips (one)" vipsthumbnail -s x195 -o "$OUT/vips/%s.v" "FILE x N"
show_command "vips (each)" "xargs -P $JOBS -n 1 vipsthumbnail -s x195 -o $OUT/vips-each/%s.v FILE"

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
# The best of ROUNDS runs of ours (by first screen), with the last run's other numbers.
best_first=""
for _ in $(seq 1 "$ROUNDS"); do
  "$TOOL" run "$LIBRARY" "$INDEX" 1300 > "$OUT/run.txt"
  f="$(value first-screen "$OUT/run.txt")"
  if [ -z "$best_first" ] || awk -v a="$f" -v b="$best_first" 'BEGIN { exit !(a < b) }'; then best_first="$f"; fi
done
"$TOOL" run "$LIBRARY" "$INDEX" 2600 > "$OUT/far.txt"
cat "$OUT/run.txt"
visible="$(value visible "$OUT/run.txt")"
catchup_cells="$(value catch-up-cells "$OUT/run.txt")"

# The peer: the same first-screen thumbnails, and as many for the catch-up.
vips_time() {
  local count="$1"
  mapfile -t FILES < <("$TOOL" first-files "$LIBRARY" "$INDEX" "$count")
  rm -rf "$OUT/vips" "$OUT/vips-each"; mkdir -p "$OUT/vips" "$OUT/vips-each"
  vips_one() { vipsthumbnail -s x195 -o "$OUT/vips/%s.v" "${FILES[@]}"; }
  vips_each() { printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -n 1 vipsthumbnail -s x195 -o "$OUT/vips-each/%s.v"; }
  vips_one; vips_each
  local one each
  one=$(best_of "$ROUNDS" vips_one)
  each=$(best_of "$ROUNDS" vips_each)
  awk -v a="$one" -v b="$each" 'BEGIN { print (a < b ? a : b) }'
}
v_first="$(vips_time "$visible")"
v_catch="$(vips_time "$catchup_cells")"

echo "results (best of $ROUNDS, $JOBS cores):"
printf '  %-44s %8.3f s\n' "first screen ($visible cells), ours" "$best_first" "vipsthumbnail, $visible thumbnails" "$v_first"
printf '  %-44s %8.3f s\n' "catch-up ($catchup_cells cells), ours" "$(value catch-up "$OUT/run.txt")" \
  "vipsthumbnail, $catchup_cells thumbnails" "$v_catch"
print_ratio "vipsthumbnail (first screen)" "$v_first" "$best_first"
print_ratio "vipsthumbnail (catch-up)" "$v_catch" "$(value catch-up "$OUT/run.txt")"
awk -v n="$(value frames "$OUT/run.txt")" -v o1="$(value over-one "$OUT/run.txt")" -v o2="$(value over-two "$OUT/run.txt")" \
    -v p="$(value p99-ms "$OUT/run.txt")" 'BEGIN {
  within = n > 0 ? (n - o1) / n : 0
  printf "scrolling: %d frames, %.1f %% within 16.7 ms (required: 99 %%) %s, %d over 33.3 ms (required: 0) %s, p99 %.2f ms\n",
    n, within * 100, (within >= 0.99 ? "PASS" : "FAIL"), o2, (o2 == 0 ? "PASS" : "FAIL"), p }'
awk -v a="$(value rss-growth-kib "$OUT/run.txt")" -v b="$(value rss-growth-kib "$OUT/far.txt")" 'BEGIN {
  r = a > 0 ? b / a : 0
  printf "memory: peak growth %d KiB over 1,300 assets, %d KiB over 2,600; ratio %.2f (required: at most 1.10) %s\n",
    a, b, r, (r <= 1.1 ? "PASS" : "FAIL") }'
