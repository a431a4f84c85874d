#!/usr/bin/env bash
# Decode 16 photos of 12 MP whole, add a 120 px white border and encode them at JPEG quality 92 on
# all cores: our vl_imagetool against `vips embed` on the same files, side by side in one run.
# Usage: bench/border_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench border_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
command -v vips >/dev/null || { echo "vips is missing (libvips-tools)" >&2; exit 1; }
TOOL="$BUILD/bench/vl_imagetool"
BORDER=120
QUALITY=92
JOBS="$(nproc)"
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 16)
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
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
for d in ours vips; do
  n=$(ls "$OUT/$d" | wc -l)
  [ "$n" -eq 16 ] || { echo "$d wrote $n of 16 pictures" >&2; exit 1; }
done
echo "output sizes: ours $(identify -format '%wx%h' "$OUT/ours/photo01.jpg"), vips $(identify -format '%wx%h' "$OUT/vips/photo01.jpg")"

t_ours=$(best_of "$ROUNDS" ours)
t_vips=$(best_of "$ROUNDS" vips_all)
echo "16 photos of 12 MP, ${BORDER} px border, JPEG quality $QUALITY, best of $ROUNDS runs, $JOBS cores:"
printf '  %-40s %8.3f s\n' "vl_imagetool border" "$t_ours" "vips embed (one process per file)" "$t_vips"
awk -v o="$t_ours" -v v="$t_vips" 'BEGIN {
  r = v / o
  printf "ratio vips / ours = %.2f (required: at least 1.00) %s\n", r, (r >= 1 ? "PASS" : "FAIL") }'
