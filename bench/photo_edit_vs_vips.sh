#!/usr/bin/env bash
# The photo-editing plug-in's Done on one 4272 x 3264 photo, from the command line to the files
# written: vistaloom-photo-edit --finish (decode at the scale the 3024 x 2267 mock-up needs, blur,
# render, JPEG 0.95, result and adjustment sidecars) against what a user would otherwise run for the
# same picture in a device-sized window over its own blurred copy:
#   - the floor: djpeg -scale 1/2 | cjpeg -quality 95 (decode and encode only, no composition);
#   - a vipsthumbnail / vips chain: the shrunk background, its Gaussian blur, the screen-sized
#     picture, inserted and written at Q 95;
#   - one ImageMagick command with a jpeg:size hint doing the same; it blurs an eighth-size copy
#     (sigma 2.5) and enlarges it, as its users do: a full-size sigma-20 blur takes over a minute.
# Peak memory is each process's maximum resident size (GNU time); for the vips chain, its largest.
# Usage: bench/photo_edit_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench photo_edit_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-5}"
source "$HERE/tools/fixtures.sh"
for t in djpeg cjpeg vipsthumbnail vips convert; do
  command -v "$t" >/dev/null || { echo "$t is missing" >&2; exit 1; }
done
PROGRAM="$BUILD/extensions/photo-edit/vistaloom-photo-edit"
[ -x "$PROGRAM" ] || { echo "$PROGRAM is not built" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export XDG_RUNTIME_DIR="$OUT/runtime" XDG_CACHE_HOME="$OUT/cache" XDG_CONFIG_HOME="$OUT/config" XDG_DATA_HOME="$OUT/data"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The fixture: a 4272 x 3264 camera-like photo (made once per build folder).
FIXTURES="$BUILD/bench-fixtures"
PHOTO="$FIXTURES/photo-edit-4272x3264.jpg"
if [ ! -s "$PHOTO" ]; then
  scene=$(make_photo_fixtures "$FIXTURES" 1 | head -1)
  convert "$scene" -resize 4272x3264! -quality 92 -sampling-factor 2x2 "$PHOTO.tmp.jpg" && mv "$PHOTO.tmp.jpg" "$PHOTO"
fi
cp "$PHOTO" "$OUT/photo.jpg"
SRC="$OUT/photo.jpg"

# Each run writes a new name (the program refuses an output that exists); best_of runs in a
# subshell, so the name comes from the clock, not from a counter.
ours() { "$PROGRAM" --finish --output "$OUT/ours-$(now_ns).jpg" "$SRC"; }
floor() { djpeg -scale 1/2 "$SRC" | cjpeg -quality 95 >"$OUT/floor.jpg"; }
# The canvas 3024 x 2268, the phone's screen about 1040 x 2000 in its middle.
VIPS_STEPS=(
  "vipsthumbnail $SRC --size 3024x2268 --smartcrop centre -o $OUT/bg.v"
  "vips gaussblur $OUT/bg.v $OUT/blur.v 20"
  "vipsthumbnail $SRC --size 1040x2000 --smartcrop centre -o $OUT/screen.v"
  "vips insert $OUT/blur.v $OUT/screen.v $OUT/vips.jpg[Q=95] 992 134"
)
vips_chain() { for s in "${VIPS_STEPS[@]}"; do $s; done; }
IM_COMMAND=(convert -define jpeg:size=3024x2268 "$SRC"
  \( -clone 0 -resize 378x284^ -gravity center -extent 378x284 -gaussian-blur 0x2.5 -resize 3024x2268! \)
  \( -clone 0 -resize 1040x2000^ -gravity center -extent 1040x2000 \)
  -delete 0 -gravity center -composite -quality 95 "$OUT/im.jpg")
imagemagick() { "${IM_COMMAND[@]}"; }

echo "commands:"
show_command "ours" "$PROGRAM --finish --output OUT.jpg $SRC"
show_command "floor" "djpeg -scale 1/2 $SRC | cjpeg -quality 95 > $OUT/floor.jpg"
for s in "${VIPS_STEPS[@]}"; do show_command "vips chain" "$s"; done
show_command "imagemagick" "${IM_COMMAND[*]}"

"$PROGRAM" --finish --output "$OUT/ours-1.jpg" "$SRC" >/dev/null; floor; vips_chain; imagemagick
echo "outputs: ours $(identify -format '%wx%h' "$OUT/ours-1.jpg"), floor $(identify -format '%wx%h' "$OUT/floor.jpg"), vips $(identify -format '%wx%h' "$OUT/vips.jpg"), imagemagick $(identify -format '%wx%h' "$OUT/im.jpg")"
ls "$OUT"/ours-1.adjustment.json "$OUT"/ours-1.adjustment.data >/dev/null

t_ours=$(best_of "$ROUNDS" ours)
t_floor=$(best_of "$ROUNDS" floor)
t_vips=$(best_of "$ROUNDS" vips_chain)
t_im=$(best_of "$ROUNDS" imagemagick)
m_ours=$(peak_kib "$OUT/rss.ours" "$PROGRAM" --finish --output "$OUT/ours-peak.jpg" "$SRC")
[ -s "$OUT/ours-peak.jpg" ] || { echo "the measured run wrote nothing" >&2; exit 1; }
m_vips=0
for s in "${VIPS_STEPS[@]}"; do
  m=$(peak_kib "$OUT/rss.vips" $s)
  [ "$m" -gt "$m_vips" ] && m_vips=$m
done
m_im=$(peak_kib "$OUT/rss.im" "${IM_COMMAND[@]}")
# The floor's two processes, one after the other through a file: the larger peak.
m_floor=$(peak_kib "$OUT/rss.floor" djpeg -scale 1/2 -outfile "$OUT/half.ppm" "$SRC")
m=$(peak_kib "$OUT/rss.floor2" cjpeg -quality 95 -outfile "$OUT/floor2.jpg" "$OUT/half.ppm")
[ "$m" -gt "$m_floor" ] && m_floor=$m

echo "one 4272 x 3264 photo into a 3024 px mock-up, best of $ROUNDS runs:"
printf '  %-34s %8.3f s %8d MiB\n' "vistaloom-photo-edit --finish" "$t_ours" $((m_ours / 1024)) \
  "floor (djpeg 1/2 | cjpeg 95)" "$t_floor" $((m_floor / 1024)) \
  "vipsthumbnail / vips chain" "$t_vips" $((m_vips / 1024)) \
  "ImageMagick (jpeg:size hint)" "$t_im" $((m_im / 1024))
awk -v o="$t_ours" -v f="$t_floor" -v v="$t_vips" -v i="$t_im" -v mo="$m_ours" -v mv="$m_vips" 'BEGIN {
  faster = (v < i ? v : i)
  r1 = o / (2 * f);  printf "wall time / (2 x floor)            = %.2f (required: at most 1.00) %s\n", r1, (r1 <= 1 ? "PASS" : "FAIL")
  r2 = faster / o;   printf "faster peer / ours                 = %.2f (required: at least 4.00) %s\n", r2, (r2 >= 4 ? "PASS" : "FAIL")
  r3 = mo / (1.2 * mv); printf "peak RSS / (1.2 x vips chain)      = %.2f (required: at most 1.00) %s\n", r3, (r3 <= 1 ? "PASS" : "FAIL") }'
