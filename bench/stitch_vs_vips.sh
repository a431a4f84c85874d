#!/usr/bin/env bash
# The stitch (lab type 6) of ten 12 MP photos from the library, stacked downwards 3024 px across and
# saved as JPEG at our quality (90, 4:4:4): ours (vl_stitch: prepare on the main thread, render and
# encode on a global queue, the metadata written, the file saved) against, at the same size:
#   - the libvips pipeline: `vipsthumbnail` of the ten to 3024 px wide in parallel, then
#     `vips arrayjoin --across 1` (the thumbnails are kept as uncompressed TIFF: libvips 8.14's
#     arrayjoin crashes joining its own .v files one across);
#   - ImageMagick `convert FILE... -resize 3024x -append`.
# The photos are the fixtures turned upright (3024 x 4032, turned losslessly by jpegtran), as a
# phone's portrait photos are: ten of them make the 3024 x 40320 px stitch, and an eleventh takes
# it over the editor's pixel cap (131,072,000 px), so that export is scaled down to the cap.
# Debian's ImageMagick policy refuses sides over 16K px and images over 128 MP, so ImageMagick runs
# with a policy file of our own (MAGICK_CONFIGURE_PATH) whose limits are raised.
# Peak memory is each process's getrusage maximum (GNU time); the libvips pipeline's is the larger
# of its ten thumbnail processes together and its join.
# Targets: wall time at most the libvips pipeline's; peak memory at most 1.2 x one output bitmap
# (4 bytes a pixel); the eleven-photo export at the pixel cap. The ratios are printed last.
# Usage: bench/stitch_vs_vips.sh BUILD_DIR [ROUNDS]   (scripts/bench stitch_vs_vips)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-3}"
COUNT=10
SIDE=3024
CAP=131072000
source "$HERE/tools/fixtures.sh"
for tool in convert identify vipsthumbnail vips jpegtran; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (imagemagick, libvips-tools, libjpeg-turbo-progs)" >&2; exit 1; }
done
TOOL="$BUILD/bench/vl_stitch"
mapfile -t LANDSCAPE < <(make_photo_fixtures "$BUILD/bench-fixtures" $((COUNT + 1)))
UPRIGHT="$BUILD/bench-fixtures/upright"
mkdir -p "$UPRIGHT"
FILES=()
for f in "${LANDSCAPE[@]}"; do
  u="$UPRIGHT/$(basename "$f")"
  [ -s "$u" ] || { jpegtran -copy all -perfect -rotate 90 -outfile "$u.tmp" "$f" && mv "$u.tmp" "$u"; }
  FILES+=("$u")
done
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mkdir -p "$OUT/vips" "$OUT/magick" "$OUT/index"
cat >"$OUT/magick/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="width" value="128KP"/>
  <policy domain="resource" name="height" value="128KP"/>
  <policy domain="resource" name="area" value="16GP"/>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="64GiB"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH="$OUT/magick"
"$BUILD/bench/vl_photostool" make-library "$OUT/library" $((COUNT + 1)) "${FILES[@]}"
# The peers take the library's first ten files by name, as the tool does.
mapfile -t LIBFILES < <(find "$OUT/library" -name 'IMG_*.jpg' -printf '%f %p\n' | sort | cut -d' ' -f2 | head -n "$COUNT")

# ours N: one export of the first N photos; its "key value" lines go to $OUT/ours-N.txt.
ours() { "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours-$1.jpg" "$1" >"$OUT/ours-$1.txt" 2>"$OUT/ours-$1.err"; }
ours_key() { awk -v k="$2" '$1 == k { $1 = ""; sub(/^ /, ""); print }' "$OUT/ours-$1.txt"; }
vips_thumbs() {
  rm -f "$OUT"/vips/*
  printf '%s\n' "${LIBFILES[@]}" | xargs -P "$COUNT" -I{} vipsthumbnail {} -s "${SIDE}x" -o "$OUT/vips/%s.tif"
}
vips_list() { for f in "${LIBFILES[@]}"; do printf '%s ' "$OUT/vips/$(basename "${f%.jpg}").tif"; done; }
vips_join() { vips arrayjoin "$(vips_list)" "$OUT/vips.jpg[Q=90,subsample-mode=off]" --across 1; }
vips_stitch() { vips_thumbs; vips_join; }
magick_stitch() { convert "${LIBFILES[@]}" -resize "${SIDE}x" -append -quality 90 -sampling-factor 1x1 "$OUT/magick.jpg"; }

# Warm the file cache and the library index; check the sizes.
ours "$COUNT" || { cat "$OUT/ours-$COUNT.err" >&2; exit 1; }
ours $((COUNT + 1)) || { cat "$OUT/ours-$((COUNT + 1)).err" >&2; exit 1; }
vips_stitch
magick_stitch
for f in "ours-$COUNT.jpg" "ours-$((COUNT + 1)).jpg" vips.jpg magick.jpg; do
  echo "  $f: $(identify -format '%wx%h' "$OUT/$f")"
done

echo "commands:"
show_command "ours" "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours-N.jpg" "$COUNT|$((COUNT + 1))"
show_command "libvips" "xargs -P $COUNT vipsthumbnail FILE -s ${SIDE}x -o $OUT/vips/%s.tif; vips arrayjoin 'the $COUNT .tif' $OUT/vips.jpg[Q=90,subsample-mode=off] --across 1"
show_command "ImageMagick" "MAGICK_CONFIGURE_PATH=$OUT/magick convert 'the $COUNT files' -resize ${SIDE}x -append -quality 90 -sampling-factor 1x1 $OUT/magick.jpg"

t_ours=1e9
for _ in $(seq 1 "$ROUNDS"); do
  ours "$COUNT"; t=$(ours_key "$COUNT" seconds); t_ours=$(awk -v a="$t" -v b="$t_ours" 'BEGIN { print (a < b ? a : b) }')
done
t_proc=$(best_of "$ROUNDS" ours "$COUNT")
t_vips=$(best_of "$ROUNDS" vips_stitch)
t_magick=$(best_of "$ROUNDS" magick_stitch)
m_ours=$(peak_kib "$OUT/t.ours" "$TOOL" export "$OUT/library" "$OUT/index" "$OUT/ours-$COUNT.jpg" "$COUNT")
m_magick=$(peak_kib "$OUT/t.magick" convert "${LIBFILES[@]}" -resize "${SIDE}x" -append -quality 90 -sampling-factor 1x1 "$OUT/magick.jpg")
rm -f "$OUT"/vips/*
thumbs=$(printf '%s\n' "${LIBFILES[@]}" | xargs -P "$COUNT" -I{} sh -c \
  'exec /usr/bin/time -f %M -o "$2/$(basename "$1").rss" vipsthumbnail "$1" -s '"${SIDE}x"' -o "$2/%s.tif"' _ {} "$OUT/vips" \
  && cat "$OUT"/vips/*.rss | awk '{ s += $1; if ($1 > m) m = $1 } END { print s, m }')
rm -f "$OUT"/vips/*.rss
read -r vsum vlargest <<<"$thumbs"
m_join=$(peak_kib "$OUT/t.join" vips arrayjoin "$(vips_list)" "$OUT/vips.jpg[Q=90,subsample-mode=off]" --across 1)
m_vips=$(( vsum > m_join ? vsum : m_join ))
ours "$COUNT"
read -r W H <<<"$(ours_key "$COUNT" size)"
bytes=$(ours_key "$COUNT" bitmap-bytes)
decodes=$(ours_key "$COUNT" decodes)
above=$(ours_key "$COUNT" above)
ours $((COUNT + 1))
read -r W11 H11 <<<"$(ours_key $((COUNT + 1)) size)"
read -r NW11 NH11 <<<"$(ours_key $((COUNT + 1)) natural)"
read -r FW11 FH11 <<<"$(identify -format '%w %h' "$OUT/ours-$((COUNT + 1)).jpg")"
read -r FW FH <<<"$(identify -format '%w %h' "$OUT/ours-$COUNT.jpg")"

echo "stitch of $COUNT photos of 12 MP (3024 x 4032) -> ${W} x ${H} JPEG, best of $ROUNDS runs, $(nproc) cores:"
printf '  %-50s %8.3f s %8d MiB\n' \
  "vl_stitch (prepare to the file on disk)" "$t_ours" $((m_ours / 1024)) \
  "  (vl_stitch's whole process; above idle)" "$t_proc" $((above / 1024)) \
  "vipsthumbnail x $COUNT in parallel + vips arrayjoin" "$t_vips" $((m_vips / 1024)) \
  "ImageMagick convert -resize -append" "$t_magick" $((m_magick / 1024))
echo "  one output bitmap: $((bytes / 1048576)) MiB; photos decoded: $decodes (of $COUNT)"
echo "  files: ours ${FW} x ${FH}; with an eleventh photo ${FW11} x ${FH11} (natural ${NW11} x ${NH11}, cap $CAP px)"
awk -v o="$t_proc" -v v="$t_vips" -v i="$t_magick" -v mo="$m_ours" -v b="$bytes" -v d="$decodes" -v n="$COUNT" \
    -v w="$W11" -v h="$H11" -v fw="$FW11" -v fh="$FH11" -v nw="$NW11" -v nh="$NH11" -v cap="$CAP" \
    -v W="$W" -v H="$H" -v FW="$FW" -v FH="$FH" 'BEGIN {
  rt = o / v; rm = mo * 1024 / b; rc = w * h / cap
  capped = (nw * nh > cap && w * h <= cap && rc >= 0.995 && fw == w && fh == h && FW == W && FH == H)
  printf "ours / libvips pipeline, wall time  = %.2f (required: at most 1.00) %s\n", rt, (rt <= 1 ? "PASS" : "FAIL")
  printf "peak memory / one output bitmap     = %.2f (required: at most 1.20) %s\n", rm, (rm <= 1.2 ? "PASS" : "FAIL")
  printf "eleven photos: pixels / pixel cap   = %.4f (natural %.4f; required: at most 1, the file as reported) %s\n", rc, nw * nh / cap, (capped ? "PASS" : "FAIL")
  printf "decodes per photo                   = %.2f\n", d / n
  printf "ImageMagick / ours, wall time       = %.2f\n", i / o }'
