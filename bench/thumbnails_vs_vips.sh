#!/usr/bin/env bash
# Decode, reduce to 1080 px and encode (JPEG quality 90) 16 photos of 12 MP on all cores: our
# vl_imagetool against libvips' vipsthumbnail on the same files, side by side in one run.
# Usage: bench/thumbnails_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench thumbnails_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROUNDS="${2:-5}"
SIZE=1080
QUALITY=90
source "$HERE/tools/fixtures.sh"
bench_setup "$(cd "$1" && pwd)" vipsthumbnail
mkdir -p "$OUT/ours" "$OUT/vips" "$OUT/vips-each"

ours() { "$TOOL" thumbnail "$SIZE" "0.$QUALITY" "$OUT/ours" "${FILES[@]}"; }
# vipsthumbnail in one process (its own thread pool), and one process per file on every core;
# the faster of the two is the comparison.
vips_one() { vipsthumbnail -s "$SIZE" -o "$OUT/vips/%s.jpg[Q=$QUALITY]" "${FILES[@]}"; }
vips_each() {
  printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -n 1 vipsthumbnail -s "$SIZE" -o "$OUT/vips-each/%s.jpg[Q=$QUALITY]"
}

echo "commands:"
show_command "ours" "$TOOL" thumbnail "$SIZE" "0.$QUALITY" "$OUT/ours" "FILE x ${#FILES[@]}"
show_command "vips (one)" vipsthumbnail -s "$SIZE" -o "$OUT/vips/%s.jpg[Q=$QUALITY]" "FILE x ${#FILES[@]}"
show_command "vips (each)" "xargs -P $JOBS -n 1 vipsthumbnail -s $SIZE -o $OUT/vips-each/%s.jpg[Q=$QUALITY] FILE"

# Warm the file cache and check that every program produced its pictures at the same size.
ours; vips_one; vips_each
expect_outputs ours vips vips-each
echo "output sizes: ours $(identify -format '%wx%h' "$OUT/ours/scene01.jpg"), vipsthumbnail $(identify -format '%wx%h' "$OUT/vips/scene01.jpg")"

t_ours=$(best_of "$ROUNDS" ours)
t_one=$(best_of "$ROUNDS" vips_one)
t_each=$(best_of "$ROUNDS" vips_each)
t_vips=$(awk -v a="$t_one" -v b="$t_each" 'BEGIN { print (a < b ? a : b) }')
faster=$(awk -v a="$t_one" -v b="$t_each" 'BEGIN { print (a < b ? "one process for all files" : "one process per file") }')
m_ours=$(peak_kib "$OUT/rss.ours" "$TOOL" thumbnail "$SIZE" "0.$QUALITY" "$OUT/ours" "${FILES[@]}")
m_one=$(peak_kib "$OUT/rss.one" vipsthumbnail -s "$SIZE" -o "$OUT/vips/%s.jpg[Q=$QUALITY]" "${FILES[@]}")
echo "16 photos of 12 MP -> ${SIZE} px, JPEG quality $QUALITY, best of $ROUNDS runs, $JOBS cores:"
printf '  %-40s %8.3f s %6d MiB\n' "vl_imagetool thumbnail" "$t_ours" $((m_ours / 1024)) \
  "vipsthumbnail (one process)" "$t_one" $((m_one / 1024))
printf '  %-40s %8.3f s\n' "vipsthumbnail (one process per file)" "$t_each"
echo "the faster vipsthumbnail invocation: $faster"
awk -v v="$t_vips" -v o="$t_ours" 'BEGIN {
  r = v / o
  printf "ratio vipsthumbnail (faster invocation) / ours = %.2f (required: at least 2.50) %s\n", r, (r >= 2.5 ? "PASS" : "FAIL") }'
