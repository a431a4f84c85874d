#!/usr/bin/env bash
# Decode 16 photos of 12 MP whole, add a 120 px white border and encode them at JPEG quality 92 on
# all cores: our vl_imagetool against `vips embed` on the same files, side by side in one run.
# Usage: bench/border_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench border_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROUNDS="${2:-5}"
BORDER=120
QUALITY=92
source "$HERE/tools/fixtures.sh"
bench_setup "$(cd "$1" && pwd)" vips vipsheader
mkdir -p "$OUT/ours" "$OUT/vips"

ours() { "$TOOL" border "$BORDER" "0.$QUALITY" "$OUT/ours" "${FILES[@]}"; }
embed_one() {
  local f="$1" w h
  read -r w h < <(vipsheader -f width "$f" | tr '\n' ' '; vipsheader -f height "$f")
  vips embed "$f" "$OUT/vips/$(basename "$f" .jpg).jpg[Q=$QUALITY]" "$BORDER" "$BORDER" \
    $((w + 2 * BORDER)) $((h + 2 * BORDER)) --extend white
}
export -f embed_one
export OUT BORDER QUALITY
# vips has no batch mode for embed: one process per file, on every core.
vips_all() { printf '%s\n' "${FILES[@]}" | xargs -P "$JOBS" -I{} bash -c 'embed_one "$1"' _ {}; }

ours; vips_all
expect_outputs ours vips
echo "output sizes: ours $(identify -format '%wx%h' "$OUT/ours/scene01.jpg"), vips $(identify -format '%wx%h' "$OUT/vips/scene01.jpg")"

t_ours=$(best_of "$ROUNDS" ours)
t_vips=$(best_of "$ROUNDS" vips_all)
echo "16 photos of 12 MP, ${BORDER} px border, JPEG quality $QUALITY, best of $ROUNDS runs, $JOBS cores:"
printf '  %-40s %8.3f s\n' "vl_imagetool border" "$t_ours" "vips embed (one process per file)" "$t_vips"
print_ratio vips "$t_vips" "$t_ours"
