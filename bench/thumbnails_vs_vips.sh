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

# Warm the file cache and check that every program produced its pictures at the same size.
ours; vips_one; vips_each
expect_outputs ours vips vips-each
echo "output sizes: ours $(identify -format '%wx%h' "$OUT/ours/scene01.jpg"), vipsthumbnail $(identify -format '%wx%h' "$OUT/vips/scene01.jpg")"

t_ours=$(best_of "$ROUNDS" ours)
t_one=$(best_of "$ROUNDS" vips_one)
t_each=$(best_of "$ROUNDS" vips_each)
t_vips=$(awk -v a="$t_one" -v b="$t_each" 'BEGIN { print (a < b ? a : b) }')
echo "16 photos of 12 MP -> ${SIZE} px, JPEG quality $QUALITY, best of $ROUNDS runs, $JOBS cores:"
printf '  %-40s %8.3f s\n' "vl_imagetool thumbnail" "$t_ours" "vipsthumbnail (one process)" "$t_one" \
  "vipsthumbnail (one process per file)" "$t_each"
print_ratio vipsthumbnail "$t_vips" "$t_ours"
