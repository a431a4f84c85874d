#!/usr/bin/env bash
# Cutting one 12 MP photo (4032 x 3024, camera metadata with GPS) from the library into a 3 x 3
# grid of 1344 x 1008 JPEG pieces at quality 90, 4:4:4, side by side in one run:
#   ours     vl_cut cut: the cutting editor's road from the library asset (data request, one full
#            decode, the cut job, the nine pieces encoded and written in parallel with the photo's
#            metadata), timed to the last file closed; `--library` adds the library change (shown,
#            no target);
#   magick   convert in.jpg -crop 3x3@ +repage -quality 90 -sampling-factor 1x1 p_%d.jpg;
#   libvips  nine `vips extract_area` processes in parallel, Q=90 without chroma subsampling;
#   floor    vl_cut floor: one full decode plus the nine piece encodes in parallel.
# Checked before timing: every piece of ours has the peers' pixel size, the photo's Make, Model and
# GPS (exiftool) and a PSNR of at least 40 dB against libvips' piece. Peak memory is each process's
# getrusage maximum (GNU time); the libvips figure adds up its nine processes, which run at once.
# Usage: bench/cut_vs_crop.sh BUILD_DIR [ROUNDS]   (scripts/bench cut_vs_crop)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="$(cd "$1" && pwd)"
ROUNDS="${2:-7}"
source "$HERE/tools/fixtures.sh"
for tool in convert vips exiftool compare identify; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (imagemagick, libvips-tools, libimage-exiftool-perl)" >&2; exit 1; }
done
TOOL="$BUILD/bench/vl_cut"
mapfile -t FILES < <(make_photo_fixtures "$BUILD/bench-fixtures" 1)
IN="${FILES[0]}"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
export XDG_CONFIG_HOME="$OUT/xdg/config" XDG_DATA_HOME="$OUT/xdg/data" XDG_CACHE_HOME="$OUT/xdg/cache" XDG_RUNTIME_DIR="$OUT/xdg/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$OUT/ours" "$OUT/magick" "$OUT/vips" "$OUT/floor"
chmod 700 "$XDG_RUNTIME_DIR"
"$BUILD/bench/vl_photostool" make-library "$OUT/library" 1 "$IN"
read -r W H < <(identify -format '%w %h\n' "$IN")
PW=$((W / 3)); PH=$((H / 3))

ours() { "$TOOL" cut "$OUT/library" "$OUT/index" "$OUT/ours"; }
ours_library() { "$TOOL" cut "$OUT/library" "$OUT/index" "$OUT/ours" --library; }
magick_crop() { convert "$IN" -crop 3x3@ +repage -quality 90 -sampling-factor 1x1 "$OUT/magick/p_%d.jpg"; }
# Each line's index, left and top go to one sh (as $0, $1, $2), which runs one extract_area.
vips_areas() {
  for i in 0 1 2 3 4 5 6 7 8; do echo "$i $(( (i % 3) * PW )) $(( (i / 3) * PH ))"; done |
    xargs -P 9 -L 1 sh -c 'exec vips extract_area "'"$IN"'" "'"$OUT"'/vips/p_$0.jpg[Q=90,subsample-mode=off]" "$1" "$2" '"$PW $PH"
}
our_floor() { "$TOOL" floor "$IN" "$OUT/floor"; }

# Warm the file cache and the library index, then check every piece.
ours; magick_crop; vips_areas; our_floor
for i in 0 1 2 3 4 5 6 7 8; do
  o="$OUT/ours/piece_$i.jpg"; v="$OUT/vips/p_$i.jpg"; m="$OUT/magick/p_$i.jpg"
  so=$(identify -format '%wx%h' "$o"); sv=$(identify -format '%wx%h' "$v"); sm=$(identify -format '%wx%h' "$m")
  [ "$so" = "$sv" ] && [ "$so" = "$sm" ] || { echo "piece $i: ours $so, libvips $sv, magick $sm" >&2; exit 1; }
  meta=$(exiftool -s3 -Make -Model -GPSLatitude "$o")
  [ "$(echo "$meta" | sed -n 1p)" = "Vistaloom" ] && [ "$(echo "$meta" | sed -n 2p)" = "Bench Camera" ] &&
    [ -n "$(echo "$meta" | sed -n 3p)" ] || { echo "piece $i lacks the photo's metadata: $meta" >&2; exit 1; }
  # Our pieces are Display P3 with their profile; the peers keep the photo's sRGB values. Compared in
  # sRGB, through our embedded profile.
  vips icc_transform "$o" "$OUT/srgb_$i.png" srgb --embedded --intent relative
  psnr=$(compare -metric PSNR "$OUT/srgb_$i.png" "$v" null: 2>&1 || true)
  awk -v p="${psnr%% *}" 'BEGIN { exit !(p == "inf" || p + 0 >= 40) }' || { echo "piece $i: PSNR $psnr dB against libvips" >&2; exit 1; }
  echo "  piece $i: $so, $(echo "$meta" | tr '\n' '/'), PSNR ${psnr%% *} dB against libvips"
done

echo "commands:"
show_command "ours" "$TOOL" cut "$OUT/library" "$OUT/index" "$OUT/ours"
show_command "ours+library" "$TOOL" cut "$OUT/library" "$OUT/index" "$OUT/ours" --library
show_command "magick" convert "$IN" -crop 3x3@ +repage -quality 90 -sampling-factor 1x1 "$OUT/magick/p_%d.jpg"
show_command "libvips" "9 at once: vips extract_area $IN $OUT/vips/p_I.jpg[Q=90,subsample-mode=off] X Y $PW $PH"
show_command "floor" "$TOOL" floor "$IN" "$OUT/floor"

t_ours=$(best_of "$ROUNDS" ours)
t_library=$(best_of "$ROUNDS" ours_library)
t_magick=$(best_of "$ROUNDS" magick_crop)
t_vips=$(best_of "$ROUNDS" vips_areas)
t_floor=$(best_of "$ROUNDS" our_floor)
m_ours=$(peak_kib "$OUT/t.ours" "$TOOL" cut "$OUT/library" "$OUT/index" "$OUT/ours")
m_magick=$(peak_kib "$OUT/t.magick" convert "$IN" -crop 3x3@ +repage -quality 90 -sampling-factor 1x1 "$OUT/magick/p_%d.jpg")
m_floor=$(peak_kib "$OUT/t.floor" "$TOOL" floor "$IN" "$OUT/floor")
# The nine libvips processes run at once: their peaks add up; also the largest one.
vm=$(for i in 0 1 2 3 4 5 6 7 8; do echo "$i $(( (i % 3) * PW )) $(( (i / 3) * PH ))"; done |
  xargs -P 9 -L 1 sh -c 'exec /usr/bin/time -f %M -o "'"$OUT"'/vips/rss_$0" vips extract_area "'"$IN"'" "'"$OUT"'/vips/p_$0.jpg[Q=90,subsample-mode=off]" "$1" "$2" '"$PW $PH" &&
  for i in 0 1 2 3 4 5 6 7 8; do tail -1 "$OUT/vips/rss_$i"; done | awk '{ s += $1; if ($1 > m) m = $1 } END { print s, m }')
read -r m_vips m_vips_largest <<<"$vm"
lib_line=$("$TOOL" cut "$OUT/library" "$OUT/index" "$OUT/ours" --library | sed -n 's/^library seconds //p')

echo "3 x 3 cut of one 12 MP photo into JPEG pieces (quality 90, 4:4:4), best of $ROUNDS runs, $(nproc) cores:"
printf '  %-46s %8.3f s %8d MiB\n' "vl_cut cut (asset -> 9 files with metadata)" "$t_ours" $((m_ours / 1024)) \
  "  with the library change (--library)" "$t_library" 0 \
  "convert -crop 3x3@" "$t_magick" $((m_magick / 1024)) \
  "9 x vips extract_area in parallel (sum)" "$t_vips" $((m_vips / 1024)) \
  "  (its largest single process)" 0 $((m_vips_largest / 1024)) \
  "floor: vl_cut floor (1 decode + 9 encodes)" "$t_floor" $((m_floor / 1024))
echo "  the library change alone, last run: ${lib_line:-?} s (no target)"
awk -v o="$t_ours" -v v="$t_vips" -v f="$t_floor" -v m="$t_magick" -v mo="$m_ours" -v mm="$m_magick" -v mv="$m_vips" 'BEGIN {
  r1 = o / v; r2 = o / f; r3 = m / o; r4 = mo / mm; r5 = mo / mv
  printf "wall time / libvips               = %.2f (required: at most 0.80) %s\n", r1, (r1 <= 0.8 ? "PASS" : "FAIL")
  printf "wall time / floor                 = %.2f (required: at most 2.00) %s\n", r2, (r2 <= 2 ? "PASS" : "FAIL")
  printf "ImageMagick wall time / ours      = %.2f (required: at least 4.00) %s\n", r3, (r3 >= 4 ? "PASS" : "FAIL")
  printf "peak memory / ImageMagick         = %.2f (required: at most 0.75) %s\n", r4, (r4 <= 0.75 ? "PASS" : "FAIL")
  printf "peak memory / libvips (nine, sum) = %.2f (required: at most 0.40) %s\n", r5, (r5 <= 0.4 ? "PASS" : "FAIL") }'
