#!/usr/bin/env bash
# The catalogue's first screen with live thumbnails on phone-390 (vl_catalogue), against libvips'
# vipsthumbnail making the same pictures: each visible slot's demo photo at its on-screen pixel
# size (the six nine-grid thumbnails: 38 slots of 153 px, (155 - 2) / 3 points at scale 3, from
# the 720 px demo JPEGs), in one process. Also a synthetic full catalogue: the nine grid's factory
# under every lab type, about 110 resident thumbnails. Side by side in one run; prints the ratios.
# Usage: bench/catalogue_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench catalogue_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail is missing (libvips-tools)" >&2; exit 1; }
TOOL="$BUILD/bench/vl_catalogue"
DEMO="$BUILD/resources/images"
[ -s "$DEMO/demo-9.jpg" ] || { echo "no demo photos in $DEMO (plasma-workspace-wallpapers, ImageMagick)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen VISTALOOM_RESOURCES="$ROOT/resources"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export XDG_CONFIG_HOME="$OUT/config" XDG_DATA_HOME="$OUT/data" XDG_CACHE_HOME="$OUT/cache"

# Slot k of a nine-grid thumbnail shows demo photo k + 1: 4, 5, 6, 6, 8 and 9 slots.
FILES=()
for n in 4 5 6 6 8 9; do
  for k in $(seq 1 "$n"); do FILES+=("$DEMO/demo-$k.jpg"); done
done
[ "${#FILES[@]}" -eq 38 ] || { echo "expected 38 slot pictures" >&2; exit 1; }
SIDE=153
vips() { vipsthumbnail -s "$SIDE" -o "$OUT/%s.v" "${FILES[@]}"; }

field() { sed -n "s/^$1: \([0-9.]*\).*/\1/p"; }
# The best of ROUNDS runs of the tool in a mode: "SECONDS PEAK_KIB [SETUP_MS]".
tool_best() {
  local best_t="" best_m="" best_s=""
  for _ in $(seq 1 "$ROUNDS"); do
    local out t m s
    out="$("$TOOL" "$@" 2>/dev/null)"
    t=$(field "first frame" <<<"$out"); m=$(field "peak" <<<"$out"); s=$(field "setupLabView" <<<"$out")
    if [ -z "$best_t" ] || awk -v a="$t" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
    if [ -n "$s" ] && { [ -z "$best_s" ] || awk -v a="$s" -v b="$best_s" 'BEGIN { exit !(a < b) }'; }; then best_s=$s; fi
  done
  echo "$best_t $best_m $best_s"
}

echo "commands:"
show_command "ours" "$TOOL" real
show_command "synthetic" "$TOOL" synthetic 100
show_command "empty" "$TOOL" empty
show_command "vips" vipsthumbnail -s "$SIDE" -o "$OUT/%s.v" "FILE x 38"

vips   # warm the file cache
read -r t_real m_real _ < <(tool_best real)
read -r t_syn m_syn s_syn < <(tool_best synthetic 100)
read -r _ m_empty _ < <(tool_best empty)
t_vips=$(best_of "$ROUNDS" vips)
m_vips=$(peak_kib "$OUT/time.txt" vipsthumbnail -s "$SIDE" -o "$OUT/%s.v" "${FILES[@]}")

echo "the catalogue's first screen on phone-390, best of $ROUNDS runs:"
printf '  %-44s %8.3f s  %8d KiB peak\n' "vl_catalogue real (to the first full frame)" "$t_real" "$m_real" \
  "vl_catalogue synthetic (every type)" "$t_syn" "$m_syn"
printf '  %-44s %8s    %8d KiB peak\n' "vl_catalogue empty (an empty window)" "" "$m_empty"
printf '  %-44s %8.3f s  %8d KiB peak\n' "vipsthumbnail (38 slot pictures, one process)" "$t_vips" "$m_vips"
printf '  %-44s %8.3f ms\n' "one setupLabView pass, synthetic" "$s_syn"
awk -v tr="$t_real" -v ts="$t_syn" -v tv="$t_vips" -v mr="$m_real" -v ms="$m_syn" -v me="$m_empty" -v mv="$m_vips" \
    -v s="$s_syn" 'function verdict(ok) { return ok ? "PASS" : "FAIL" }
BEGIN {
  gr = mr - me; gs = ms - me
  r1 = tr / tv;        printf "ratio first frame / vipsthumbnail time = %.2f (required: at most 0.50) %s\n", r1, verdict(r1 <= 0.5)
  r2 = gr / mv;        printf "ratio memory growth / vipsthumbnail peak = %.2f (required: at most 1.00) %s\n", r2, verdict(r2 <= 1)
  r3 = ts / tr;        printf "ratio synthetic / real first frame = %.2f (required: at most 2.00) %s\n", r3, verdict(r3 <= 2)
  r4 = gr > 0 ? gs / gr : 0; printf "ratio synthetic / real memory growth = %.2f (required: at most 1.50) %s\n", r4, verdict(r4 <= 1.5)
  r5 = s / (1000 / 120); printf "ratio setupLabView pass / half a 60 Hz frame = %.2f (required: below 1.00) %s\n", r5, verdict(r5 < 1)
}'
